// The blocks of a transfer: each is checked against its transfer, answered, and written to the temporary
// file, which after the last one replaces the target in one step.
#include <cstring>

#include "distribution/qeldsrdr/requester.h"
#include "distribution/support/receiving.h"
#include "qel/common.h"
#include "qel/distribution/msg.h"

namespace qel::distribution {
namespace {

template <class Record>
ByteSpan bytes_of(Record& record) {
  return {reinterpret_cast<std::byte*>(&record), sizeof record};
}

bool goes_on(Result block_status) { return block_status == msg::done || block_status == msg::more_blocks; }

}  // namespace

void Requester::reply_to_block(const MessageHeader& block, Result result) {
  ResourceBlock sender;
  sender.set(block.MSGSRC.view());
  context_.block.sequence = block.sequence;
  TREPLY(context_, sender, result, {}, persistently);
}

void Requester::DRDATSTR(Message& message) {
  const Traced traced(context_, TraceId::DRDATSTR);
  if (context_.failed()) return;
  const ByteSpan data = message->data();
  const bool wants_answer = message->MSGTYPE == MessageType::request;
  // What a block too short to be one still tells: the transfer that it names.
  TransferHeader named{};
  std::memcpy(&named, data.data(), std::min(data.size(), sizeof named));
  const bool whole = CLM_NORMALIZE(data);
  if (whole) end_text_fields(*reinterpret_cast<TransferHeader*>(data.data()));
  if (whole) std::memcpy(&named, data.data(), sizeof named);
  Transfer* transfer =
      data.size() >= offsetof(TransferHeader, kind) ? transfers_.find_for_block(named) : nullptr;
  if (!transfer) {
    if (wants_answer) reply_to_block(*message, msg::ended_by_stop);
    LMALRT(context_);
    return;
  }

  Result status = rc::ok;
  const auto* block = whole ? reinterpret_cast<const BlockHeader*>(data.data()) : nullptr;
  // The server's own failure ends the transfer before anything else is looked at, and changes nothing.
  if (!block) {
    status = msg::out_of_sequence;
  } else if (block->status == 0) {
    status = msg::requester_not_ready;
  } else if (!goes_on(block->status)) {
    status = block->status;
  } else if (block->number != transfer->expected) {
    status = msg::out_of_sequence;
  }
  const ByteView content = whole ? ByteView(data).subspan(sizeof(BlockHeader)) : ByteView();
  const bool text = block && is_text_transfer(block->header.file.raw());
  bool completed = false;

  if (status == rc::ok && transfer->state == TransferState::member_accepted) {
    // Block 0: the member's levels as the server holds them.
    if (block->header.code != code::member_block || !transfer->is_move()) {
      status = msg::out_of_sequence;
    } else if (!transfer->record) {
      status = msg::levels_without_record;
    } else if (content.size() < levels_length) {
      status = msg::out_of_sequence;
    } else if (!update_from_levels(*transfer, content.first(levels_length))) {
      status = msg::levels_not_recorded;
    } else {
      transfer->expected = 1;
      transfer->state = TransferState::receiving;
      if (wants_answer) {
        reply_to_block(*message, msg::more_blocks);
        if (context_.failed()) {
          LMALRT(context_);
          status = msg::block_answer_not_sent;
        }
      }
    }
  } else if (status == rc::ok) {
    if (transfer->state == TransferState::receiving) {
      transfer->state = TransferState::file_open;
      transfer->temporary = DTEMPF(context_, transfer->target.raw());
      TOPENF(context_, text ? "w" : "wb", transfer->temporary, transfer->file, once);
      if (context_.failed()) {
        context_.clear_failure();
        status = msg::temporary_not_opened;
      }
    }
    if (status == rc::ok && transfer->state != TransferState::file_open) status = msg::out_of_sequence;
    if (status == rc::ok && wants_answer) {
      reply_to_block(*message, msg::more_blocks);
      if (context_.failed()) {
        LMALRT(context_);
        status = msg::block_answer_not_sent;
      }
    }
    if (status == rc::ok) {
      ++transfer->expected;
      DFWRIT(context_, *transfer->file, content, text);
      if (context_.failed()) {
        context_.clear_failure();
        status = msg::temporary_not_written;
      } else if (block->status == msg::done) {
        completed = true;
        DRPOP(transfer, msg::done);
      }
    }
  }

  if (completed) return;
  if (status != rc::ok && status != msg::done && status != msg::block_answer_not_sent &&
      status != msg::temporary_not_written && wants_answer) {
    reply_to_block(*message, status);
  }
  LMALRT(context_);
  if (status != rc::ok && status != msg::done) DRABORT(status, transfer, false);
}

bool Requester::update_from_levels(Transfer& transfer, ByteView levels) {
  TableRecord& record = *transfer.record;
  const std::string member(record.member.raw());
  if (!read_record(bytes_of(record).data(), RecordKind::transfer, member, true)) {
    context_.clear_failure();
    return false;
  }
  std::memcpy(&record.level_1, levels.data(), levels_length);
  _COTDTE(nullptr, 0, record.date.data(), record.time.data());
  std::memcpy(&transfer.move().level_1, levels.data(), levels_length);
  TWRITE(context_, table_.block, table_.handle, bytes_of(record), persistently);
  if (context_.failed()) {
    context_.clear_failure();
    return false;
  }
  return true;
}

void Requester::DRPOP(Transfer*& transfer, Result status) {
  const Traced traced(context_, TraceId::DRPOP);
  DFCLOS(context_, transfer->file);
  transfer->file.reset();
  if (context_.failed()) {
    context_.clear_failure();
    status = msg::temporary_not_closed;
  }
  if (status == msg::done) {
    // The old target stays until the new file takes its place.
    DFMOVE(context_, transfer->temporary, transfer->target.raw(), persistently);
    if (context_.failed()) {
      context_.clear_failure();
      status = msg::target_not_placed;
    } else {
      transfer->temporary.clear();
    }
  }
  if (status == msg::done && transfer->is_move() && !update_after_move(*transfer)) {
    context_.clear_failure();
    status = msg::table_not_updated;
  }
  DRABORT(status, transfer, false);
  if (table_.open) TRELEAS(context_, table_.block, table_.handle, {}, once);
  context_.clear_failure();
}

bool Requester::update_after_move(Transfer& transfer) {
  TableRecord definition;
  std::memset(static_cast<void*>(&definition), ' ', sizeof definition);
  const std::string member(transfer.record->member.raw());
  if (!read_record(bytes_of(definition).data(), RecordKind::definition, member, true)) return false;
  TableRecord& update = *transfer.record;
  if (!read_record(bytes_of(update).data(), RecordKind::transfer, member, false)) return false;
  definition.level_1 = update.level_1;
  definition.level_2 = update.level_2;
  definition.level_3 = update.level_3;
  definition.date = update.date;
  definition.time = update.time;
  definition.update_number = 0;
  TWRITE(context_, table_.block, table_.handle, bytes_of(definition), persistently);
  if (!read_record(bytes_of(update).data(), RecordKind::transfer, member, true)) return false;
  TDELTE(context_, table_.block, table_.handle,
         ByteView(bytes_of(update)).subspan(table_key_offset, table_key_length), persistently);
  return !context_.failed();
}

}  // namespace qel::distribution
