// From an LMUT or DSRP to a transfer: the checks, the library table, the request to the server and the
// answers.
#include <algorithm>
#include <cstring>

#include "distribution/qeldsrdr/requester.h"
#include "distribution/support/receiving.h"
#include "qel/distribution/msg.h"

namespace qel::distribution {
namespace {

constexpr Result going_on = rc::ok;  // a status of 0: answered already, or nothing more to do

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

bool levels_match(const MoveRequest& move, const TableRecord& record) {
  return equal_ignoring_case(move.level_1.raw(), record.level_1.raw()) &&
         equal_ignoring_case(move.level_2.raw(), record.level_2.raw()) &&
         equal_ignoring_case(move.level_3.raw(), record.level_3.raw());
}

bool field_is_empty(std::string_view field) { return field.front() == '\0' || significant(field).empty(); }

template <class Record>
ByteSpan bytes_of(Record& record) {
  return {reinterpret_cast<std::byte*>(&record), sizeof record};
}

ResourceBlock block_named(std::string_view name) {
  ResourceBlock block;
  block.set(name);
  return block;
}

}  // namespace

bool Requester::read_record(std::byte* record, RecordKind kind, std::string_view member, bool hold) {
  auto& target = *reinterpret_cast<TableRecord*>(record);
  target.node = own_node_;
  target.member = MemberName(member);
  target.kind = static_cast<char>(kind);
  std::array<std::byte, table_key_length> key;
  std::memcpy(key.data(), record + table_key_offset, key.size());
  TREAD(context_, table_.block, table_.handle, {record, sizeof(TableRecord)}, key, hold, persistently);
  if (context_.failed()) return false;
  end_text_fields(target);
  return true;
}

void Requester::DRPRPP(Message& message) {
  const Traced traced(context_, TraceId::DRPRPP);
  const ByteSpan data = message->data();
  // Shorter than its kind, it is no request that could be answered.
  if (!CLM_NORMALIZE(data)) return;
  const bool move = code_of(*message) == code::move;
  std::vector<std::byte> request(data.begin(), data.begin() + *length_of(code_of(*message)));
  if (move) {
    end_text_fields(*reinterpret_cast<MoveRequest*>(request.data()));
  } else {
    end_text_fields(*reinterpret_cast<FileRequest*>(request.data()));
  }
  if (context_.failed() || context_.run_state != RunState::running) {
    context_.clear_failure();
    return DRSERR(msg::requester_not_ready, request);
  }
  if (move && !table_.open) return DRSERR(msg::table_not_open, request);
  if (!move && field_is_empty(reinterpret_cast<FileRequest*>(request.data())->target.raw())) {
    return DRSERR(msg::target_not_placed, request);
  }
  Result status = msg::done;
  if (move) DRPRIN(request, status);
  Transfer* transfer = DRPRUL(request, status);
  if (transfer) DRPRUT(*transfer, status);
  DRPRPA(transfer, status);
  if (transfer) DRPRSP(*transfer, status);
  LMALRT(context_);
  if (status != msg::done && status != going_on && transfer) DRABORT(status, transfer, false);
  if (table_.open) TRELEAS(context_, table_.block, table_.handle, {}, once);
  context_.clear_failure();
}

void Requester::DRPRIN(std::vector<std::byte>& request, Result& status) {
  const Traced traced(context_, TraceId::DRPRIN);
  if (context_.failed() || status != msg::done) return;
  const auto& move = *reinterpret_cast<const MoveRequest*>(request.data());
  const bool update = move.header.function == "UPDT";
  record_.emplace();
  std::memset(static_cast<void*>(&*record_), ' ', sizeof(TableRecord));
  if (!read_record(reinterpret_cast<std::byte*>(&*record_),
                   update ? RecordKind::definition : RecordKind::transfer, move.member.raw(), true)) {
    context_.clear_failure();
    record_.reset();
    status = update ? msg::no_member_definition : msg::no_update_in_progress;
    return DRSERR(status, request);
  }
  if (update && field_is_empty(record_->file.raw())) {
    status = msg::target_not_placed;
    record_.reset();
    DRSERR(status, request);
  }
}

Transfer* Requester::DRPRUL(std::vector<std::byte>& request, Result& status) {
  const Traced traced(context_, TraceId::DRPRUL);
  if (context_.failed() || status != msg::done) return nullptr;
  const auto& header = *reinterpret_cast<const RequestHeader*>(request.data());
  const bool move = header.code == code::move;
  const std::string_view target =
      move ? record_->file.raw() : reinterpret_cast<const FileRequest*>(request.data())->target.raw();
  bool added = false;
  Transfer* transfer = &transfers_.find_or_add(target, added);
  const auto same_update = [&] {
    return reinterpret_cast<const MoveRequest*>(request.data())->update_number == record_->update_number;
  };
  if (move && header.function == "PREQ") {
    if (added && !same_update()) {
      DRSERR(msg::request_number_differs, request);
      transfers_.remove(*transfer);
      status = going_on;
    } else if (!added && transfer->is_move()) {
      DRSERR(msg::update_running, request);
      status = going_on;
    } else if (!added && same_update()) {
      DRABORT(msg::replaced, transfer, true);
    } else if (!added) {
      DRSERR(msg::request_number_differs, request);
      status = going_on;
    }
  } else if (move && header.function == "UPDT") {
    if (!added) DRABORT(msg::replaced, transfer, true);
    if (levels_match(*reinterpret_cast<const MoveRequest*>(request.data()), *record_))
      status = msg::levels_match;
  } else if (!move && header.function == "FREQ") {
    if (!added) {
      DRSERR(msg::file_in_transfer, request);
      status = going_on;
    }
  } else {
    status = going_on;
    if (added) DRABORT(msg::ended_by_stop, transfer, false);
  }
  if (status == going_on) return nullptr;
  transfers_.fill(*transfer, std::move(request), move ? std::move(record_) : std::nullopt);
  record_.reset();
  return transfer;
}

void Requester::DRPRUT(Transfer& transfer, Result& status) {
  const Traced traced(context_, TraceId::DRPRUT);
  if (context_.failed() || status != msg::done) return;
  TransferRequest& outgoing = transfer.outgoing;
  std::memset(static_cast<void*>(&outgoing), ' ', sizeof outgoing);
  outgoing.header.length = sizeof outgoing;
  outgoing.header.transfer = transfer.number;
  outgoing.largest_message = static_cast<std::uint16_t>(buffer_size_);
  outgoing.answer_to = ResourceName(context_.own.view());
  if (!transfer.is_move()) {
    const FileRequest& request = transfer.file_request();
    outgoing.header.code = code::file_transfer;
    outgoing.header.kind = RequestKind::file;
    outgoing.header.file = request.source;
    outgoing.block_timeout = request.block_timeout != 0 ? request.block_timeout.get() : default_timeout_;
    return;
  }
  MoveRequest& request = transfer.move();
  TableRecord& record = *transfer.record;
  outgoing.header.code = code::member_request;
  outgoing.header.kind = RequestKind::member;
  outgoing.header.file = FileField(record.member.raw());
  outgoing.block_timeout = default_timeout_;
  if (request.header.function != "UPDT") return;
  record.update_number = request.header.request_number;
  TWRITE(context_, table_.block, table_.handle, bytes_of(record), persistently);
  if (context_.failed()) {
    context_.clear_failure();
    status = msg::definition_not_rewritten;
    return;
  }
  TableRecord update = record;
  update.kind = static_cast<char>(RecordKind::transfer);
  update.level_1 = request.level_1;
  update.level_2 = request.level_2;
  update.level_3 = request.level_3;
  update.date = Text<8>();
  update.time = Text<8>();
  update.update_number = request.header.request_number;
  update.notify = request.header.reply_to;
  LMADDMN(context_, table_.block, table_.handle, bytes_of(update));
  // The transfer goes on without it; block 0 then finds no kind T record.
  context_.clear_failure();
}

void Requester::DRPRPA(Transfer*& transfer, Result& status) {
  const Traced traced(context_, TraceId::DRPRPA);
  if (context_.failed() || status != msg::done || !transfer || !transfer->is_move() ||
      transfer->function != "UPDT" || transfer->notify.blank()) {
    return;
  }
  const TableRecord& record = *transfer->record;
  const std::int16_t number = transfer->header().request_number;
  struct {
    AlertBlock block;
    AlertInsert inserts[3];
  } alert{};
  alert.block.identifier = record.message_identifier;
  alert.block.insert_count = 3;
  alert.inserts[0] = {record.member.data(), {"cs", MemberName::size()}};
  alert.inserts[1] = {&number, {"ss", sizeof number}};
  alert.inserts[2] = {context_.own.text.data(), {"az", sizeof(TerminatedName)}};
  ResourceBlock notified = block_named(transfer->notify.view());
  TALERT(context_, notified, alert.block, once);
  if (context_.failed()) {
    context_.clear_failure();
    status = msg::notification_not_raised;
    return;
  }
  answer_accepted(*transfer, status);
  if (status != msg::done) return;
  transfers_.remove(*transfer);
  transfer = nullptr;
  status = going_on;
}

void Requester::answer_accepted(Transfer& transfer, Result& status) {
  MoveRequest answer = transfer.move();
  answer.header.function = "UACK";
  answer.header.result = static_cast<std::int16_t>(status);
  answer.header.reply_to = ResourceName(context_.own.view());
  ResourceBlock sender = block_named(transfer.move().header.reply_to.view());
  TSEND(context_, sender, bytes_of(answer), false, persistently);
  if (context_.failed()) status = msg::request_not_sent;
}

void Requester::DRPRSP(Transfer& transfer, Result& status) {
  const Traced traced(context_, TraceId::DRPRSP);
  if (context_.failed() || status != msg::done) return;
  TSEND(context_, transfer.server, bytes_of(transfer.outgoing), false, persistently);
  if (context_.failed()) {
    status = msg::request_not_sent;
    return;
  }
  if (transfer.is_move() && transfer.function == "UPDT") answer_accepted(transfer, status);
}

void Requester::DRSERR(Result result, std::span<std::byte> request) {
  const Traced traced(context_, TraceId::DRSERR);
  if (context_.failed() || request.size() < sizeof(RequestHeader)) return;
  const auto& header = *reinterpret_cast<const RequestHeader*>(request.data());
  std::string_view answer_function;
  std::size_t length = 0;
  if (header.code == code::move && header.function == "PREQ") {
    answer_function = "PACK";
    length = sizeof(MoveRequest);
  } else if (header.code == code::move && header.function == "UPDT") {
    answer_function = "TACK";
    length = sizeof(MoveRequest);
  } else if (header.code == code::file_request && header.function == "FREQ") {
    answer_function = "FACK";
    length = sizeof(FileRequest);
  }
  if (answer_function.empty() || request.size() < length) return;
  std::vector<std::byte> answer(request.begin(), request.begin() + length);
  auto& answered = *reinterpret_cast<RequestHeader*>(answer.data());
  ResourceBlock sender = block_named(answered.reply_to.view());
  answered.function = Text<4>(answer_function);
  answered.result = static_cast<std::int16_t>(result);
  answered.reply_to = ResourceName(context_.own.view());
  TSEND(context_, sender, answer, true, persistently);
}

void Requester::DRABORT(Result status, Transfer*& transfer, bool keep) {
  const Traced traced(context_, TraceId::DRABORT);
  DRSERR(status, transfer->request);
  LMALRT(context_);
  if (transfer->is_move() && transfer->function == "PREQ" && transfer->record) {
    const TableRecord& record = *transfer->record;
    MoveRequest told;
    std::memset(static_cast<void*>(&told), ' ', sizeof told);
    told.header.code = code::move;
    told.header.length = sizeof told;
    told.header.request_number = record.update_number;
    told.header.function = "TACK";
    told.header.result = static_cast<std::int16_t>(status);
    told.header.reply_to = ResourceName(context_.own.view());
    told.member = record.member;
    told.file = record.file;
    told.level_1 = record.level_1;
    told.level_2 = record.level_2;
    told.level_3 = record.level_3;
    told.update_number = 0;
    ResourceBlock sender = block_named(record.notify.view());
    TSEND(context_, sender, bytes_of(told), true, persistently);
  }
  transfer->request.clear();
  transfer->record.reset();
  if (transfer->file) DFCLOS(context_, transfer->file);
  context_.clear_failure();
  transfer->file.reset();
  if (!transfer->temporary.empty()) DFDELETE(context_, transfer->temporary, once);
  transfer->temporary.clear();
  context_.clear_failure();
  if (keep) {
    transfer->state = TransferState::new_entry;
    return;
  }
  transfers_.remove(*transfer);
  transfer = nullptr;
}

}  // namespace qel::distribution
