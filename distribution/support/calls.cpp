/*
 * Wraps the resource, message, alert, queue and semaphore calls so that they share one failure
 * state, the Context. The typical wrapper opens a Traced guard and hands a lambda to attempt,
 * which stores each result in context.result and asks CLM_RETRY whether to go round again; the
 * last failure leaves a report in the context. A held failure turns later calls into no-ops, so a
 * caller can chain several and look at the result once at the end. The acknowledgements and a
 * reporting TSEND are the exceptions and go out despite an earlier failure.
 */
#include "distribution/support/calls.h"

#include <cstdlib>
#include <cstring>

#include "distribution/support/clm_messages.h"
#include "distribution/support/request_blocks.h"
#include "platform/messages/messages.h"
#include "qel/core.h"
#include "qel/distribution/msg.h"
#include "qel/rc.h"

namespace qel::distribution {
namespace {

// Calls `call` until it succeeds or the retry rule gives up.
template <class Call>
void attempt(Context& context, const ResourceBlock& target, int attempts, Call&& call) {
  // An earlier failure must survive untouched, since its result and report are what LMALRT will
  // raise.
  if (context.failed()) return;
  for (;;) {
    context.result = call();
    // Success is tested first because CLM_RETRY counts an attempt down whatever the result. With
    // attempts at 16 the call is made at most 16 times: the sixteenth failure brings the count to
    // 0. A count of 0 still makes one call.
    if (context.result == rc::ok || !CLM_RETRY(context, target, attempts)) return;
  }
}

std::uint32_t size_of(ByteView bytes) { return static_cast<std::uint32_t>(bytes.size()); }

void acknowledge(Context& context, TraceId id, int attempts,
                 Result (*call)(ParameterBlock*, ResourceBlock*, std::uint16_t, std::uint16_t, std::uint16_t,
                                std::uint16_t, std::uint32_t) noexcept) {
  const Traced traced(context, id);
  if (!context.has_starter()) return;
  const Result carried = context.result;
  Result result = rc::ok;
  for (int left = attempts; left > 0; --left) {
    result = call(&context.block, &context.starter, 0, 0, carried, 0, 0);
    if (result == rc::ok) break;
  }
  // The starter's name is blanked only after success; after a failure it stays in place for a
  // later acknowledgement.
  if (result == rc::ok) context.starter.text = {};
}

// The two inserts by which a failed send names what it sent.
void add_message_inserts(PendingReport& report, ByteView message) {
  // The code is read only when all its bytes are there; a shorter message is matched with a
  // default Code.
  const Code code = message.size() >= sizeof(Code) ? *reinterpret_cast<const Code*>(message.data()) : Code();
  const bool request =
      code == code::move || code == code::table || code == code::verify || code == code::file_request;
  const bool block = code == code::member_block || code == code::file_block || code == code::delete_answer;
  // The code alone does not prove that a whole header arrived. A table request of 20 bytes is
  // below the 32 of RequestHeader, so it falls through to the empty inserts.
  if (request && message.size() >= sizeof(RequestHeader)) {
    const auto& header = *reinterpret_cast<const RequestHeader*>(message.data());
    report.add_characters(header.function.raw());
    // The signed result is reported as unsigned, so -1 appears as 65535.
    report.add_number(static_cast<std::uint16_t>(header.result.get()));
  } else if (block && message.size() >= sizeof(BlockHeader)) {
    const auto& header = *reinterpret_cast<const BlockHeader*>(message.data());
    report.add_number(header.number);
    report.add_number(header.status);
  } else {
    // Two empty texts take the places of the two values, so the inserts that follow keep their
    // positions. Length 1 leaves just the ending zero.
    report.add_text("", 1);
    report.add_text("", 1);
  }
}

// Replaces the report that CLM_RETRY prepared with one that describes the message. The inserts are
// positional: code, target, request number, two values by kind of message, this send's result, the
// result held before it, and the call path, eight in all.
void prepare_send_report(Context& context, const ResourceBlock& target, ByteView message, Result previous) {
  context.save_trace();
  PendingReport& report = context.report;
  report.kind = ReportKind::message_not_sent;
  report.insert_count = 0;
  report.add_characters(message.size() >= 4
                            ? std::string_view(reinterpret_cast<const char*>(message.data()), 4)
                            : std::string_view());
  report.add_text(target.text.view(), sizeof(TerminatedName));
  const auto* header = reinterpret_cast<const RequestHeader*>(message.data());
  // Eight bytes reach just past the request number, which lies at offset 6 after the code and the
  // length. Transfer messages keep their transfer number at the same offset, so this serves both
  // kinds.
  report.add_number(message.size() >= 8 ? static_cast<std::uint16_t>(header->request_number.get()) : 0);
  add_message_inserts(report, message);
  report.add_number(context.result);
  report.add_number(previous);
  ++report.insert_count;  // the call path, which LMALRT adds
}

}  // namespace

bool CLM_RETRY(Context& context, const ResourceBlock& target, int& attempts) {
  const Result result = context.result;
  // A result in the not_retried set uses up the whole allowance at once, so that the test below
  // ends the loop on the first such failure.
  if (msg::not_retried.contains(result) || attempts <= 0) {
    attempts = 0;
  } else {
    --attempts;
  }
  // From here on the failure is final. The report is built only now, so failures that a later
  // attempt overcomes leave none behind.
  if (result == rc::ok || attempts > 0) return true;
  context.save_trace();
  PendingReport& report = context.report;
  report.kind = ReportKind::call_failed;
  report.insert_count = 0;
  report.add_number(result);
  // The reason belongs to the call just made, so it must be taken before the block serves another
  // call.
  report.add_number(context.block.reason);
  report.add_text(target.text.view(), sizeof(TerminatedName));
  ++report.insert_count;  // the call path, which LMALRT adds
  return false;
}

void TWHOAMI(Context& context, int attempts) {
  const Traced traced(context, TraceId::TWHOAMI);
  attempt(context, context.own, attempts, [&] { return CLM_INIT(&context.block, &context.own); });
  if (context.failed()) return;
  // Made once, without the retry rule, and so without a prepared report if it fails.
  context.result = CLM_WHO_AM_I(&context.block, &context.own);
  // A node in debug mode ends the whole process here with exit status 1; the caller does not get
  // control back.
  if (context.block.type == MessageType::debug_mode) std::exit(1);
}

void FTSTARTRS(Context& context, ResourceBlock& target, int attempts) {
  const Traced traced(context, TraceId::FTSTARTRS);
  attempt(context, target, attempts, [&] { return CLM_START_RES(&context.block, &target); });
}

void TSTOPRES(Context& context, ResourceBlock& target, int attempts) {
  const Traced traced(context, TraceId::TSTOPRES);
  attempt(context, target, attempts, [&] { return CLM_STOP_RES(&context.block, &target); });
}

void TCPURGE(Context& context, ResourceBlock& target, int attempts) {
  const Traced traced(context, TraceId::TCPURGE);
  attempt(context, target, attempts, [&] { return CLM_COND_PURGE(&context.block, &target); });
}

void TPURGE(Context& context, ResourceBlock& target, int attempts) {
  const Traced traced(context, TraceId::TPURGE);
  attempt(context, target, attempts, [&] { return CLM_PURGE_RES(&context.block, &target); });
}

void TQUERY(Context& context, ResourceBlock& target, int attempts) {
  const Traced traced(context, TraceId::TQUERY);
  attempt(context, target, attempts, [&] { return CLM_QUERY(&context.block, &target); });
}

void TSTARTACK(Context& context, int attempts) {
  acknowledge(context, TraceId::TSTARTACK, attempts, CLM_START_ACK);
}

void TSTOPACK(Context& context, int attempts) {
  acknowledge(context, TraceId::TSTOPACK, attempts, CLM_STOP_ACK);
}

void TSEND(Context& context, ResourceBlock& target, ByteSpan message, bool report, int attempts) {
  const Traced traced(context, TraceId::TSEND);
  // Done before the failure check, so the caller's buffer is changed even when nothing is sent.
  CLM_NORMALIZE(message);
  if (context.failed() && !report) return;
  const Result previous = context.result;
  // attempt does nothing while a failure is held, so the old result is set aside for the report
  // and cleared first.
  context.result = rc::ok;
  attempt(context, target, attempts,
          [&] { return CLM_SEND(&context.block, &target, size_of(message), message.data()); });
  if (!context.failed()) {
    // A successful send also drops the failure held before it, together with its report and saved
    // trace.
    context.clear_failure();
    return;
  }
  // Without `report` the failure stays in the context, with the report from CLM_RETRY, for the
  // caller to raise.
  if (!report) return;
  prepare_send_report(context, target, message, previous);
  LMALRT(context);
}

Received TRECEIV(Context& context, ByteSpan buffer, ReceiveMode mode, int attempts) {
  const Traced traced(context, TraceId::TRECEIV);
  Received received;
  if (context.failed()) return received;
  for (;;) {
    // Cleared for each attempt, so that no name from an earlier one remains; the last byte is left
    // out below and serves as the terminator.
    char sender[sizeof(TerminatedName)] = {};
    context.result = CLM_RECEIVE(&context.block, &context.own, size_of(buffer), buffer.data(), sender,
                                 static_cast<std::uint16_t>(mode), 0, 0, nullptr, nullptr);
    // A message that came from the disk queue is a good message, and callers test for rc::ok
    // alone.
    if (context.result == rc::from_disk_queue) context.result = rc::ok;
    received.sender = TerminatedName::terminated(std::string_view(sender, sizeof sender - 1));
    if (context.result == rc::ok) break;
    // Leaves before CLM_RETRY can build a report. The result stays rc::buffer_too_small and the
    // length 0, by which the caller knows to come back with more room.
    if (context.result == rc::buffer_too_small && mode == ReceiveMode::keep) return received;
    if (!CLM_RETRY(context, context.own, attempts)) return received;
  }
  // The block's length may exceed the buffer: 500 bytes announced for a buffer of 400 give 400,
  // which keeps the slice below within bounds.
  received.length = std::min<std::size_t>(context.block.length, buffer.size());
  const MessageType type = context.block.type;
  // Other types do not carry the coded records, so their bytes must not be rewritten as text
  // fields.
  if (type == MessageType::data || type == MessageType::request) {
    CLM_NORMALIZE(buffer.first(received.length));
  }
  return received;
}

void TSENDRES(Context& context, ResourceBlock& target, ByteSpan message, ByteSpan answer,
              SendReceiveBlock** exchange, int attempts) {
  const Traced traced(context, TraceId::TSENDRES);
  *exchange = nullptr;
  attempt(context, target, attempts, [&] {
    // A failed attempt may have left an exchange block behind; it is freed before the next call
    // overwrites the pointer. The first time round the pointer is null and the delete does
    // nothing.
    delete *exchange;
    *exchange = nullptr;
    const Result result = CLM_SNDREC(&context.block, &target, size_of(message), message.data(),
                                     size_of(answer), answer.data(), exchange);
    return result == rc::sent_without_waiting ? rc::ok : result;
  });
}

void TREPLY(Context& context, ResourceBlock& target, Result result, ByteView data, int attempts) {
  const Traced traced(context, TraceId::TREPLY);
  attempt(context, target, attempts,
          [&] { return CLM_REPLY(&context.block, &target, result, size_of(data), data.data()); });
}

void TALERT(Context& context, ResourceBlock& target, const AlertBlock& alert, int attempts) {
  const Traced traced(context, TraceId::TALERT);
  if (context.failed()) return;
  // CLM_RETRY is kept out of this loop because it would overwrite the pending report, which may be
  // the one being raised.
  for (; attempts > 0; --attempts) {
    context.result = CLM_ALERT(&context.block, &target, &alert);
    if (context.result == rc::ok) return;
  }
}

std::string DGETMSG(Context& context, std::uint16_t number, std::span<const std::string> inserts,
                    std::size_t room, int attempts) {
  const Traced traced(context, TraceId::DGETMSG);
  if (context.failed()) return {};
  std::vector<const char*> values;
  // The pointers lead into the caller's strings, which must stay unchanged until the calls below
  // are done.
  for (const std::string& insert : inserts) values.push_back(insert.c_str());
  std::string text(room, '\0');
  std::uint16_t length = 0;
  for (; attempts > 0; --attempts) {
    context.result = DosGetMessage(values.data(), static_cast<std::uint16_t>(values.size()), text.data(),
                                   static_cast<std::uint16_t>(room), number, "CLM.MSG", &length);
    // A text cut to the room is what was asked for.
    if (context.result == dos_rc::message_too_long) context.result = rc::ok;
    if (context.result == rc::ok) break;
  }
  if (context.failed()) {
    context.save_trace();
    return {};
  }
  // Drops the unused zero bytes, leaving just what the message call wrote.
  text.resize(length);
  return text;
}

void TOPEN(Context& context, ResourceBlock& queue, std::uint32_t& handle, int attempts) {
  const Traced traced(context, TraceId::TOPEN);
  attempt(context, queue, attempts, [&] { return CLM_TQ_OPEN(&context.block, &queue, &handle, 0); });
}

void TCLOSE(Context& context, ResourceBlock& queue, std::uint32_t handle, int attempts) {
  const Traced traced(context, TraceId::TCLOSE);
  attempt(context, queue, attempts, [&] { return CLM_TQ_CLOSE(&context.block, &queue, handle); });
}

void TREAD(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record, ByteSpan key,
           bool hold, int attempts) {
  const Traced traced(context, TraceId::TREAD);
  attempt(context, queue, attempts, [&] {
    return CLM_TQ_READ(&context.block, &queue, handle, size_of(record), record.data(), 0,
                       static_cast<std::uint16_t>(key.size()), key.data(), hold ? 1 : 0);
  });
}

void TGETNEX(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record, ByteSpan key,
             bool hold, int attempts) {
  const Traced traced(context, TraceId::TGETNEX);
  attempt(context, queue, attempts, [&] {
    return CLM_TQ_GETNEXT(&context.block, &queue, handle, size_of(record), record.data(), 0,
                          static_cast<std::uint16_t>(key.size()), key.data(), hold ? 1 : 0);
  });
}

void TWRITE(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record, int attempts) {
  const Traced traced(context, TraceId::TWRITE);
  attempt(context, queue, attempts,
          [&] { return CLM_TQ_WRITE(&context.block, &queue, handle, size_of(record), record.data()); });
}

void TADD(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record, int attempts) {
  const Traced traced(context, TraceId::TADD);
  attempt(context, queue, attempts,
          [&] { return CLM_TQ_ADD(&context.block, &queue, handle, size_of(record), record.data()); });
}

void TDELTE(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteView key, int attempts) {
  const Traced traced(context, TraceId::TDELTE);
  attempt(context, queue, attempts, [&] {
    return CLM_TQ_DELETE(&context.block, &queue, handle, static_cast<std::uint16_t>(key.size()), key.data());
  });
}

void TRELEAS(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteView key, int attempts) {
  const Traced traced(context, TraceId::TRELEAS);
  attempt(context, queue, attempts, [&] {
    return CLM_TQ_RELEASE(&context.block, &queue, handle, static_cast<std::uint16_t>(key.size()), key.data());
  });
}

// Tries the add first and falls back to a rewrite only on rc::key_exists; any other outcome, good
// or bad, is returned as it stands. The record must reach at least to the end of its key, byte 26.
void LMADDMN(Context& context, ResourceBlock& queue, std::uint32_t handle, ByteSpan record) {
  const Traced traced(context, TraceId::LMADDMN);
  TADD(context, queue, handle, record, persistently);
  if (context.result != rc::key_exists) return;
  // The duplicate key counts as a failure in the context and would turn the read and the write
  // below into no-ops.
  context.clear_failure();
  std::array<std::byte, sizeof(TableRecord)> held{};
  std::array<std::byte, table_key_length> key{};
  // The key starts after the 9-byte head and is 18 bytes long: node 9, member 8, kind 1.
  std::memcpy(key.data(), record.data() + table_key_offset, key.size());
  // The old content is not used; the read is there to hold the record for the rewrite. If it
  // fails, TWRITE does nothing and the read's failure is what the caller sees.
  TREAD(context, queue, handle, held, key, true, persistently);
  TWRITE(context, queue, handle, record, persistently);
}

void DGETSEM(Context& context, Lock& lock, int attempts) {
  const Traced traced(context, TraceId::DGETSEM);
  if (context.failed()) return;
  for (; attempts > 0; --attempts) {
    // Each attempt waits without a time limit, so the count limits failed requests, not waiting
    // time.
    context.result = QEL_REQ_SEM(&lock, forever);
    if (context.result == rc::ok) return;
  }
}

// Releases what DGETSEM took; whether it did, only `context.result` tells, and the analysis does not
// follow that.
void DCLRSEM(Context& context, Lock& lock, int attempts) QEL_UNCHECKED_LOCKING {
  const Traced traced(context, TraceId::DCLRSEM);
  if (context.failed()) return;
  for (; attempts > 0; --attempts) {
    context.result = QEL_REL_SEM(&lock);
    if (context.result == rc::ok) return;
  }
}

}  // namespace qel::distribution
