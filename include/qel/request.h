// The caller-owned blocks that the core's calls take, and the core's record of a request in flight.
#pragma once

#include "qel/message.h"
#include "qel/semaphores.h"

namespace qel {

struct TemplateOptions;

// Names a resource for the core. `name` points at `text` or at a name kept elsewhere, so a copy of the
// block must be pointed at its own text again.
struct ResourceBlock {
  Far<DirectoryEntry> entry;  // filled by the core
  Far<char> name;
  TerminatedName text;

  void set(std::string_view resource_name) {
    entry = nullptr;
    text = TerminatedName::terminated(significant(resource_name));
    name = text.data();
  }
  std::string_view view() const { return name_at(name); }
};
QEL_ASSERT_SIZE(ResourceBlock, 26);

// The request parameter block: the first argument of every block-form call.
struct ParameterBlock {
  Far<ResourceBlock> caller;
  Far<ResourceBlock> target;
  U16 answer_wanted;
  I32 timeout;
  U16 priority;
  U16 result;
  U16 reason;
  Bytes<2> reserved_20;
  Field<MessageType> type;  // of the message received
  U32 length;               // of the data received
  U32 sequence;
  Bytes<4> reserved_32;
  U16 status_requested;  // 1 once the SQL status request has used this block
  Bytes<4> reserved_38;
  Far<TemplateOptions> work_area;  // describes the data, for a partner of another representation
  // Some callers pass a block that ends here: touch the rest only where a call says so.
  U16 answer_in_transfer_form;
  Bytes<10> reserved_48;
};
QEL_ASSERT_SIZE(ParameterBlock, 58);
QEL_ASSERT_OFFSET(ParameterBlock, timeout, 10);
QEL_ASSERT_OFFSET(ParameterBlock, result, 16);
QEL_ASSERT_OFFSET(ParameterBlock, type, 22);
QEL_ASSERT_OFFSET(ParameterBlock, sequence, 28);
QEL_ASSERT_OFFSET(ParameterBlock, status_requested, 36);
QEL_ASSERT_OFFSET(ParameterBlock, work_area, 42);

// A parameter block together with the two resource blocks that it points at. One per thread.
struct Call : ParameterBlock {
  Call(std::string_view caller_name, std::string_view target_name, Timeout wait = forever) {
    caller_block.set(caller_name);
    target_block.set(target_name);
    caller = &caller_block;
    target = &target_block;
    answer_wanted = 1;
    timeout = wait;
    priority = ordinary_priority;
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  ResourceBlock caller_block;
  ResourceBlock target_block;
};

enum class InteractionFlag : std::uint8_t { asynchronous = 0x01, cancelled = 0x02, answered = 0x04 };

// The interaction control block: one request in flight, guarded by the lock of the requester's entry.
struct ICB {
  Far<ICB> next;
  Flags<InteractionFlag> flags;
  Bytes<3> reserved_5;
  Event pending;              // cleared when the answer arrives or the request is cancelled
  Far<MessageHeader> answer;  // the requester's, once `answered` is set
  Field<MessageType> type;
  U32 sequence;
  U16 reason;
  U16 result;
  U32 expected_size;
  Far<void> record;  // the caller's, for an answer that is collected later
};
QEL_ASSERT_SIZE(ICB, 34);
QEL_ASSERT_OFFSET(ICB, pending, 8);
QEL_ASSERT_OFFSET(ICB, sequence, 18);
QEL_ASSERT_OFFSET(ICB, record, 30);

// For QEL_START_REQ and QEL_STOP_REQ. Without data a program gets its configured start data.
struct StartBlock {
  U16 reason;
  U16 ack_wanted;
  Field<StartCause> cause;
  U16 length;
  Far<const void> data;
};
QEL_ASSERT_SIZE(StartBlock, 12);

// For QEL_START_ACK and QEL_STOP_ACK, and the data of the messages that they send.
struct AckBlock {
  Bytes<4> reserved_0;
  U16 result;
  U16 reason;
  Bytes<4> reserved_8;
};
QEL_ASSERT_SIZE(AckBlock, 12);
QEL_ASSERT_OFFSET(AckBlock, result, 4);

struct SendBlock {
  U32 length;
  Far<const void> data;
};
QEL_ASSERT_SIZE(SendBlock, 8);

struct SendReceiveBlock {
  U32 length;
  Far<const void> data;
  U32 buffer_size;
  Far<void> buffer;
  U16 answer_result;  // the server's own code
};
QEL_ASSERT_SIZE(SendReceiveBlock, 18);

struct ReplyBlock {
  U16 result;
  U32 length;
  Far<const void> data;
};
QEL_ASSERT_SIZE(ReplyBlock, 10);

// What QEL_RECEIVE does with a message that is longer than the buffer; it gives rc::buffer_too_small.
enum class ReceiveMode : std::uint16_t {
  keep = 0,     // copy what fits and leave the message first on the queue
  cut = 1,      // copy what fits and drop the rest
  discard = 2,  // copy nothing
  kept = 3,     // as `cut`: for the receive that follows `keep`
};

struct ReceiveBlock {
  U32 buffer_size;
  Far<void> buffer;
  Far<TerminatedName> sender;  // receives the sender's name, blank-filled and zero-ended; may be null
  Field<ReceiveMode> mode;
  Bytes<10> reserved_14;
  U16 disk_queue_record;  // returned with rc::from_disk_queue
};
QEL_ASSERT_SIZE(ReceiveBlock, 26);

// For QEL_WHO_AM_I: the room at the caller block's name pointer.
struct WhoAmIBlock {
  U16 name_size = sizeof(TerminatedName);
  U16 reserved_2;
};

}  // namespace qel
