// The MMS library: associations between application entities, on TCP.
//
// An application entity is named "NODE.ANYTHING". The part before the dot is looked up in the node's `[mms]`
// table, which says where that node's entities listen, as "host:port" or as a port alone on this machine's
// loopback address. Activating an entity whose node is not listed is refused. A caller must come from the
// host that the table lists for the node in its own name.
//
// Every call may be made from any thread. What arrives on an association is read ahead on a thread of the
// library, whether or not a receive is posted, so two transfers in pieces may cross. Each posted receive ends
// with one event of `_em_wait`: the pieces that have arrived up to one flagged last, a release that the
// partner asks for, the partner gone without one, or an error. After a release or an abort from either side,
// the receive that is posted, or else the next one, ends with Code::association_ended, and a receive after
// that fails with it; one that this side aborted fails at once.
#pragma once

#include "qel/far.h"

namespace qel::mms {

enum class Code : std::uint16_t {
  ok = 0,
  bad_parameter = 1001,
  unknown_entity = 1002,
  unknown_association = 1003,
  association_ended = 1005,
  entity_refused = 1006,  // its node is not listed, or it is active already
  busy = 1007,
  transfer_busy = 1008,
  unreachable = 1011,      // nobody listens for the called entity
  releasing = 1021,        // a release has been asked for
  listening_ended = 1023,  // the entity has been reset or deactivated
  receive_posted = 1025,   // a receive is posted on the association already
  too_long = 1029,
  provider_abort = 1030,  // never returned: what a transport logs for an event of kind aborted_by_provider
  refused = 1035,         // the called side has refused the association
  no_event = 1102,
};

using EntityHandle = std::uint32_t;
using AssociationId = std::uint32_t;

// The longest piece of a transfer, and the longest full name of an entity.
inline constexpr std::size_t longest_piece = 65'535;
inline constexpr std::size_t longest_name = 32;
using EntityName = Text<longest_name + 1>;

enum class EventKind : std::uint16_t {
  indication = 0,  // a call for an entity, handed out by `_pc_listen`
  data = 1,
  release_asked = 2,
  // 3, an abort by the partner, is not reported as an event: it ends the receive with association_ended.
  aborted_by_provider = 4,  // the partner went without a release
};

// One piece of a transfer as it arrived.
struct DataUnit {
  Far<const std::byte> data;
  U32 length;
  U8 last;
};
QEL_ASSERT_SIZE(DataUnit, 9);

// What the caller of a receive gives, and gets back in the event that ends it. The library reads none of it.
struct ReceiveBlock {
  Far<void> association_record;
  Far<void> link;
  U32 association;
  Bytes<10> reserved;
};
QEL_ASSERT_SIZE(ReceiveBlock, 22);

// A block that the library hands out, and that `_pc_dfdcb` frees: an indication or an event.
struct DataControlBlock {
  Field<EventKind> kind;
  U16 subkind;
  Field<Code> error;  // of an event whose receive has failed
  Far<ReceiveBlock> receive;
  U32 association;
  EntityName calling;
  EntityName called;
  U16 unit_count;
  Far<const DataUnit> units;
};
QEL_ASSERT_SIZE(DataControlBlock, 86);

struct ListenBlock {
  U32 entity;
  Far<DataControlBlock> indication;  // set when the listen succeeds
  Bytes<18> reserved;
};
QEL_ASSERT_SIZE(ListenBlock, 26);

Code _pc_aeactivation(std::string_view name, EntityHandle& entity) noexcept;
// Ends the entity's pending listens and refuses the calls that wait for one.
Code _pc_aereset(EntityHandle entity) noexcept;
Code _pc_aedeactivation(EntityHandle entity) noexcept;

// Waits for a call to the entity; the indication names the association, the calling and the called entity.
Code _pc_listen(ListenBlock& block) noexcept;
// Waits until the called side answers. `calling` must be an active entity.
Code _pc_connect(std::string_view calling, std::string_view called, AssociationId& association) noexcept;
Code _pc_answer(AssociationId association, bool accepted) noexcept;

// Posts the association's next receive; `_em_wait` gives the event that ends it.
Code _pc_ireceive(AssociationId association, ReceiveBlock& block) noexcept;
Code _pc_pdtransfer(AssociationId association, const void* data, std::size_t length, bool last) noexcept;

Code _pc_rrequest(AssociationId association) noexcept;
Code _pc_rrsp(AssociationId association) noexcept;
Code _pc_abort(AssociationId association) noexcept;

Code _pc_dfdcb(DataControlBlock* block) noexcept;
// The next event, waiting at most `milliseconds`; Code::no_event when none came.
Code _em_wait(int milliseconds, DataControlBlock*& event) noexcept;

}  // namespace qel::mms
