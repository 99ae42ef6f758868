#include "distribution/qeldsrds/worker.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "distribution/support/files.h"
#include "qel/core.h"
#include "qel/distribution/msg.h"
#include "qel/nls.h"

namespace qel::distribution {
namespace {

constexpr std::string_view unresolved_server = "QELDSRDS.QELNODE";

template <class Record>
ByteSpan bytes_of(Record& record) {
  return {reinterpret_cast<std::byte*>(&record), sizeof record};
}

// Blocks that are sent to a node which needs conversion stay below this size.
constexpr std::size_t largest_converted_block = 59'950;

constexpr char shift_out = 14, shift_in = 15;

// Reads a transfer's file block by block into the data area of the block buffer. For a text transfer with a
// conversion, it reads into a buffer of its own and translates what it read into the data area, never
// splitting a double-byte character between two blocks.
class BlockReader {
 public:
  BlockReader(Context& context, OpenFile& file, const TextConversion& text, Conversion conversion,
              std::span<std::byte> data, bool text_transfer)
      : context_(context),
        file_(file),
        text_(text),
        conversion_(conversion),
        data_(data),
        text_transfer_(text_transfer),
        read_size_(read_size_for(conversion, data.size())) {
    if (conversion_ != Conversion::none) read_.resize(read_size_ + 1);
  }

  // Two bytes at least, so that a block that holds back a lead byte still takes one.
  static std::size_t read_size_for(Conversion conversion, std::size_t room) {
    if (conversion == Conversion::none) return room;
    return std::max<std::size_t>(2, conversion == Conversion::widening  ? room / 2
                                    : conversion == Conversion::shifted ? room - 1
                                                                        : room);
  }

  // The next block's length in the data area; a failure stays in the context.
  std::size_t next();
  // Whether the last block filled its room, so that another follows.
  bool full() const { return full_; }

 private:
  Context& context_;
  OpenFile& file_;
  const TextConversion& text_;
  const Conversion conversion_;
  const std::span<std::byte> data_;
  const bool text_transfer_;
  const std::size_t read_size_;
  std::vector<char> read_;   // what was read, before translation
  std::size_t carried_ = 0;  // bytes at the start of `read_` that the last block left to this one
  bool full_ = false;
};

std::size_t BlockReader::next() {
  if (conversion_ == Conversion::none) {
    const std::size_t length = DFREAD(context_, file_, data_, text_transfer_);
    full_ = length == data_.size();
    return length;
  }
  const auto room = std::as_writable_bytes(std::span(read_)).subspan(carried_, read_size_ - carried_);
  std::size_t length = carried_ + DFREAD(context_, file_, room, text_transfer_);
  full_ = length == read_size_;
  carried_ = 0;
  if (context_.failed()) return 0;
  char carry = 0;
  if (full_ && length > 0) {
    const CharacterClass last =
        QEL_WHAT(read_.data(), static_cast<std::uint16_t>(length - 1), static_cast<std::uint16_t>(length));
    if (conversion_ != Conversion::shifted && last == CharacterClass::lead_byte) {
      carry = read_[--length];
      carried_ = 1;
    } else if (conversion_ == Conversion::shifted && last == CharacterClass::second_byte) {
      read_[length++] = shift_in;
      carry = shift_out;
      carried_ = 1;
    }
  }
  std::uint16_t written = 0;
  const Result translated =
      QEL_XLAT_SOSI(text_.own_page, read_.data(), static_cast<std::uint16_t>(length), text_.partner_page,
                    static_cast<std::uint16_t>(data_.size()), reinterpret_cast<char*>(data_.data()), &written,
                    nullptr, TextLength::given);
  if (carried_) read_[0] = carry;
  // The requester's transfer ends with the failure, rather than with text that its node cannot read.
  if (translated != rc::ok) {
    context_.fail_with(translated);
    return 0;
  }
  return written;
}

class Worker {
 public:
  explicit Worker(Work& work) : shared_(*work.shared), context_(work.context), transfer_(*work.transfer) {}

  void run();

 private:
  std::optional<TableRecord> find_member(Result& status);
  void DSPCHK(Result status, const std::optional<TableRecord>& record, std::span<std::byte> buffer);
  void DSPSF(Result status, std::optional<OpenFile>& file, const std::optional<TableRecord>& record);
  // The answer to the recipient's last block: 0 or 3321 to go on.
  Result collect(Recipient& recipient);
  // False when the recipient is to be dropped.
  bool send_block(Recipient& recipient, std::span<std::byte> buffer, std::size_t length, bool last);
  void send_error_block(Recipient& recipient, Result failure);

  Shared& shared_;
  Context& context_;
  ServerTransfer& transfer_;
  std::list<ServerTransfer> owned_;  // the transfer, once no request can join it any more
};

std::optional<TableRecord> Worker::find_member(Result& status) {
  RequestKind kind = transfer_.kind;
  if (kind == RequestKind::long_member) {
    if (!shared_.members.open) {
      status = msg::member_not_found;
      return std::nullopt;
    }
    MemberRecord member;
    std::memset(static_cast<void*>(&member), ' ', sizeof member);
    member.node = shared_.own_node;
    member.long_member = LongMemberName(transfer_.key.raw().substr(0, LongMemberName::size()));
    std::array<std::byte, member_key_length> key;
    std::memcpy(key.data(), &member, key.size());
    TREAD(context_, shared_.members.block, shared_.members.handle, bytes_of(member), key, false,
          persistently);
    if (context_.failed()) {
      context_.clear_failure();
      status = msg::member_not_found;
      return std::nullopt;
    }
    transfer_.short_member = member.member;
    kind = RequestKind::member;
  }
  if (kind != RequestKind::member) return std::nullopt;
  const MemberName name = transfer_.kind == RequestKind::member ? MemberName(transfer_.key.raw().substr(0, 8))
                                                                : transfer_.short_member;
  for (const RecordKind record_kind : {RecordKind::central, RecordKind::definition}) {
    TableRecord record;
    std::memset(static_cast<void*>(&record), ' ', sizeof record);
    record.node = shared_.own_node;
    record.member = name;
    record.kind = static_cast<char>(record_kind);
    std::array<std::byte, table_key_length> key;
    std::memcpy(key.data(), bytes_of(record).data() + table_key_offset, key.size());
    TREAD(context_, shared_.table.block, shared_.table.handle, bytes_of(record), key, false, persistently);
    if (!context_.failed()) {
      end_text_fields(record);
      transfer_.file = record.file;
      return record;
    }
    context_.clear_failure();
  }
  status = msg::no_member_definition;
  return std::nullopt;
}

void Worker::run() {
  const Traced traced(context_, TraceId::DSPPT);
  Result status = context_.failed() ? msg::requester_not_ready : rc::ok;
  const std::optional<TableRecord> record = status == rc::ok ? find_member(status) : std::nullopt;
  std::optional<OpenFile> file;
  if (status == rc::ok) {
    const bool text = is_text_transfer(transfer_.file.raw());
    const std::lock_guard one_at_a_time(shared_.file_open);
    TOPENF(context_, text ? "r" : "rb", transfer_.file.raw(), file, persistently);
    if (context_.failed()) {
      context_.clear_failure();
      status = msg::source_not_opened;
    }
  }
  LMALRT(context_);
  {
    // Whoever asks for the same file meanwhile joins; then no one more can.
    std::unique_lock guard(shared_.lock);
    shared_.changed.wait_for(guard, shared_.collection_delay, [&] { return shared_.stopping; });
    for (auto at = shared_.transfers.begin(); at != shared_.transfers.end(); ++at) {
      if (&*at != &transfer_) continue;
      owned_.splice(owned_.begin(), shared_.transfers, at);
      break;
    }
  }
  DSPSF(status, file, record);
  if (file) DFCLOS(context_, file);
  context_.clear_failure();
}

void Worker::DSPCHK(Result status, const std::optional<TableRecord>& record, std::span<std::byte> buffer) {
  const Traced traced(context_, TraceId::DSPCHK);
  const bool member_request = transfer_.code == code::member_request;
  for (auto at = transfer_.recipients.begin(); at != transfer_.recipients.end();) {
    Recipient& recipient = *at;
    recipient.answered = true;
    recipient.request.header.file = transfer_.file;
    recipient.header.header.file = transfer_.file;
    if (recipient.request.header.kind == RequestKind::long_member && status != msg::member_not_found) {
      recipient.header.header.kind = RequestKind::member;
      recipient.header.header.file = FileField(transfer_.short_member.raw());
    }
    const bool names_other_server = record && !same_name(record->server.view(), shared_.own_name.view()) &&
                                    record->server.raw().substr(0, 17) != unresolved_server;
    enum class Decision { send, block_zero, forward, refuse } decision = Decision::send;
    Result refusal = status;
    if (status == msg::source_not_opened) {
      decision =
          transfer_.kind != RequestKind::file && names_other_server ? Decision::forward : Decision::refuse;
    } else if (status != rc::ok) {
      decision = Decision::refuse;
    } else if (member_request && record && record->kind == static_cast<char>(RecordKind::central)) {
      decision = Decision::block_zero;
    } else if (member_request) {
      // A definition that names this server would send the request here for ever.
      decision = names_other_server ? Decision::forward : Decision::refuse;
      refusal = msg::no_member_definition;
    }

    if (decision == Decision::forward) {
      TransferRequest forwarded = recipient.request;
      forwarded.header.kind = RequestKind::member;
      forwarded.header.file = FileField(record->member.raw());
      ResourceBlock holder;
      holder.set(record->server.view());
      TSEND(context_, holder, bytes_of(forwarded), false, once);
      if (context_.failed()) {
        context_.clear_failure();
        decision = Decision::refuse;
        refusal = msg::not_forwarded;
        context_.result = msg::ended_by_stop;
      }
    } else if (decision == Decision::block_zero) {
      BlockHeader header = recipient.header;
      header.number = 0;
      header.status = msg::more_blocks;
      header.header.length = sizeof(TransferRequest);
      std::memcpy(buffer.data(), &header, sizeof header);
      std::memcpy(buffer.data() + sizeof header, &record->level_1, levels_length);
      if (!send_block(recipient, buffer, levels_length, false)) {
        context_.clear_failure();
        decision = Decision::refuse;
        refusal = msg::not_forwarded;
      }
    }
    if (decision == Decision::refuse) {
      const Result result = context_.result;
      context_.clear_failure();
      DSERR(context_, recipient.request, refusal, result);
    }
    at =
        decision == Decision::forward || decision == Decision::refuse ? transfer_.recipients.erase(at) : ++at;
    LMALRT(context_);
  }
}

Result Worker::collect(Recipient& recipient) {
  if (recipient.answered) return rc::ok;
  recipient.answered = true;
  if (!recipient.exchange) return msg::ended_by_stop;
  ParameterBlock& block = context_.block;
  const Timeout kept = block.timeout;
  block.sequence = recipient.sequence;
  block.timeout = recipient.request.block_timeout;
  block.answer_wanted = 0;
  TQUERY(context_, recipient.requester, once);
  if (context_.failed()) {
    // Withdrawn, or the node's interaction blocks run out.
    const Result failure = context_.result;
    context_.clear_failure();
    block.answer_wanted = 1;
    TQUERY(context_, recipient.requester, once);
    context_.clear_failure();
    context_.result = failure;
  }
  block.answer_wanted = 1;
  block.timeout = kept;
  const Result answer = context_.failed() ? msg::ended_by_stop : recipient.exchange->answer_result.get();
  recipient.exchange.reset();
  return answer;
}

bool Worker::send_block(Recipient& recipient, std::span<std::byte> buffer, std::size_t length, bool last) {
  const std::span<std::byte> message = buffer.first(sizeof(BlockHeader) + length);
  if (last) {
    TSEND(context_, recipient.requester, message, false, once);
    return !context_.failed();
  }
  ParameterBlock& block = context_.block;
  const Timeout kept = block.timeout;
  block.timeout = no_wait;
  SendReceiveBlock* exchange = nullptr;
  TSENDRES(context_, recipient.requester, message, {}, &exchange, once);
  block.timeout = kept;
  recipient.exchange.reset(exchange);
  if (context_.failed()) return false;
  recipient.sequence = block.sequence;
  recipient.answered = false;
  return true;
}

void Worker::send_error_block(Recipient& recipient, Result failure) {
  BlockHeader header = recipient.header;
  header.number = failure;
  header.status = msg::ended_by_stop;
  header.header.length = sizeof header;
  context_.clear_failure();
  TSEND(context_, recipient.requester, bytes_of(header), true, once);
}

void Worker::DSPSF(Result status, std::optional<OpenFile>& file, const std::optional<TableRecord>& record) {
  const Traced traced(context_, TraceId::DSPSF);
  std::size_t size = transfer_.size;
  std::unique_ptr<std::byte[]> memory(new (std::nothrow) std::byte[size]);
  if (!memory) {
    for (const Recipient& recipient : transfer_.recipients) {
      DSERR(context_, recipient.request, msg::no_block_buffer, msg::ended_by_stop);
    }
    transfer_.recipients.clear();
    context_.fail_with(msg::no_block_buffer);
    LMALRT(context_);
    return;
  }
  const std::span<std::byte> buffer(memory.get(), size);
  DSPCHK(status, record, buffer);
  if (transfer_.recipients.empty() || !file) return;

  // A node that holds its data otherwise gets blocks that fit after their conversion there.
  std::uint16_t foreign = 0;
  if (size > largest_converted_block &&
      QEL_RESOLVE_RES(transfer_.recipients.front().request.answer_to.raw().data(), nullptr, nullptr,
                      &foreign) == rc::ok &&
      foreign) {
    size = largest_converted_block;
  }
  const bool text = is_text_transfer(transfer_.file.raw());
  BlockReader reader(context_, *file, shared_.text, text ? transfer_.conversion : Conversion::none,
                     buffer.subspan(sizeof(BlockHeader), size - sizeof(BlockHeader)), text);
  std::uint16_t number = 1;
  std::size_t length = reader.next();
  // The block after a full one: a file whose size is a multiple of the block ends with an empty block.
  while (!context_.failed() && reader.full() && !transfer_.recipients.empty()) {
    for (auto at = transfer_.recipients.begin(); at != transfer_.recipients.end();) {
      Recipient& recipient = *at;
      const Result answer = collect(recipient);
      bool keep = answer == rc::ok || answer == msg::more_blocks;
      if (keep) {
        BlockHeader header = recipient.header;
        header.number = number;
        header.status = msg::more_blocks;
        header.header.length = static_cast<std::uint16_t>(sizeof(BlockHeader) + length);
        std::memcpy(buffer.data(), &header, sizeof header);
        if (!send_block(recipient, buffer, length, false)) {
          send_error_block(recipient, context_.result);
          keep = false;
        }
      }
      at = keep ? ++at : transfer_.recipients.erase(at);
      LMALRT(context_);
    }
    ++number;
    length = reader.next();
  }
  const Result failure = context_.result;
  context_.clear_failure();
  for (Recipient& recipient : transfer_.recipients) {
    const Result answer = collect(recipient);
    context_.clear_failure();
    if (answer != rc::ok && answer != msg::more_blocks) continue;
    BlockHeader header = recipient.header;
    header.number = failure == rc::ok ? number : msg::ended_by_stop;
    header.status = failure == rc::ok ? msg::done : failure;
    header.header.length = static_cast<std::uint16_t>(sizeof(BlockHeader) + (failure == rc::ok ? length : 0));
    std::memcpy(buffer.data(), &header, sizeof header);
    send_block(recipient, buffer, failure == rc::ok ? length : 0, true);
    LMALRT(context_);
  }
  transfer_.recipients.clear();
}

}  // namespace

void DSPPT(void* argument) {
  std::unique_ptr<Work> work(static_cast<Work*>(argument));
  work->context.trace = {};
  {
    Worker worker(*work);
    worker.run();
  }
  Shared& shared = *work->shared;
  const std::lock_guard guard(shared.lock);
  shared.busy[work->slot] = false;
  shared.changed.notify_all();
}

}  // namespace qel::distribution
