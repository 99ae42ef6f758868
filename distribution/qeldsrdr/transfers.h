// The requester's transfers in flight, newest first: one for each target file, from the moment its request
// is taken until the last block is in place, or the transfer fails, is replaced or times out. Only the
// requester's one thread uses them.
#pragma once

#include <list>
#include <vector>

#include "distribution/support/clm_messages.h"
#include "distribution/support/files.h"
#include "qel/request.h"

namespace qel::distribution {

enum class TransferState : std::int16_t {
  new_entry = 0,
  member_accepted = 1,  // an update, whose block 0 comes first
  receiving = 2,        // a file request, or an update after its block 0
  file_open = 3,
};

inline constexpr Timeout transfer_timeout = 1'200'000;

struct Transfer {
  std::vector<std::byte> request;  // the LMUT or DSRP as it came
  Text<4> function;
  FileField target;  // the key, " /T" written as " -T"; a stream's options may be appended
  std::size_t key_length = 0;
  ResourceName notify;
  std::optional<TableRecord> record;
  ResourceBlock server;
  TransferRequest outgoing;  // the LMDR or DSDR to the server
  TransferState state = TransferState::new_entry;
  std::string temporary;
  std::optional<OpenFile> file;
  std::int16_t number = 0;
  std::uint16_t expected = 0;
  Timeout waited = 0;
  Timeout timeout = transfer_timeout;

  bool has_request() const { return !request.empty(); }
  const RequestHeader& header() const { return *reinterpret_cast<const RequestHeader*>(request.data()); }
  RequestHeader& header() { return *reinterpret_cast<RequestHeader*>(request.data()); }
  bool is_move() const { return has_request() && header().code == code::move; }
  MoveRequest& move() { return *reinterpret_cast<MoveRequest*>(request.data()); }
  FileRequest& file_request() { return *reinterpret_cast<FileRequest*>(request.data()); }
};

class TransferList {
 public:
  // Numbers differ from one start of the requester to the next, so that a stream that a server began for
  // an earlier run cannot complete a transfer of this one.
  TransferList();

  bool empty() const { return transfers_.empty(); }

  // LMTLFNU: the transfer of a block, with its stream's options taken into the target field.
  Transfer* find_for_block(const TransferHeader& block);
  // LMTLFNA: the transfer of the target file, which case does not tell apart; a new one when there is none.
  Transfer& find_or_add(std::string_view target, bool& added);
  // LMTLDEL and the freeing of what it holds.
  void remove(Transfer& transfer);
  // LMTLFIL: the transfer takes the request and the record.
  void fill(Transfer& transfer, std::vector<std::byte> request, std::optional<TableRecord> record);

  // Each transfer, which `visit` may remove.
  template <class Visit>
  void for_each(Visit&& visit) {
    for (auto at = transfers_.begin(); at != transfers_.end();) {
      Transfer& transfer = *at++;
      visit(transfer);
    }
  }

 private:
  std::list<Transfer> transfers_;
  std::uint16_t counter_;
};

// The key of a target field: its text with " /T" written as " -T".
FileField target_key(const FileField& field);

}  // namespace qel::distribution
