// The transaction-queue stubs: each checks its record and has the core send it.
#include "core/qelcls01/utility_call.h"
#include "runtime/services/queue_bodies.h"

namespace qel {
namespace {

using enum MessageType;

// A null key is refused whatever its length; a length of exactly longest_key is still accepted.
Result check_key(const void* key, std::size_t length) {
  if (!key) return rc::bad_argument;
  return length > longest_key ? rc::key_too_long : rc::ok;
}

// Catches the records that have nothing to check. An overload that checks a nested record must
// come after the overload for that record's type, or the call inside it would pick this one and
// accept everything.
Result check(const auto&) { return rc::ok; }
// Looks at the pointer alone, so a length of 0 with a valid pointer passes.
Result check(const QueueData& record) { return record.data ? rc::ok : rc::bad_argument; }
Result check(const QueueNextEntry& record) { return check(record.buffer); }
Result check(const QueueInsertion& record) { return check(record.entry); }
Result check(const QueueKey& record) { return check_key(record.key, record.key_length); }
// The key counts only when an index is named; without one its fields are not looked at.
Result check(const QueueCount& record) {
  return record.index ? check_key(record.key, record.key_length) : rc::ok;
}
// Both the buffer and the key are needed, the one for the answer and the other for the request.
Result check(const QueueRead& record) {
  return record.buffer ? check_key(record.key, record.key_length) : rc::bad_argument;
}
Result check(const QueueReadNext& record) { return check(record.read); }
Result check(const QueueSegmentAccess& record) {
  return record.data ? check_key(record.key, record.key_length) : rc::bad_argument;
}

// The length sent is the fixed part for the message type plus the caller's data: an element of 12
// bytes adds 12 to it.
Result send_unchecked(ParameterBlock& block, MessageType type, void* record, std::size_t data_length = 0) {
  return send_request(block, type, services::fixed_length(type) + data_length, record);
}

// Without a block there is nowhere to record a refusal, so it is just returned; any other refusal
// is also stored in the block. A null record is refused before check() could dereference it.
template <class Record>
Result send(ParameterBlock* block, MessageType type, Record* record, std::size_t data_length = 0) {
  if (!block) return rc::bad_argument;
  if (const Result refusal = record ? check(*record) : rc::bad_argument) return conclude(*block, refusal);
  return send_unchecked(*block, type, record, data_length);
}

// For requests whose data travels with them. The length is read before send() has checked the
// record, so a null record must be caught here as well; it counts as 0 and send() then refuses it.
template <class Record>
Result send_with_data(ParameterBlock* block, MessageType type, Record* record) {
  return send(block, type, record, record ? record->length.get() : 0);
}

// Goes through call_utility() rather than send_request(), and the record is passed on without any
// check of its contents.
Result send_or_post(ParameterBlock* block, MessageType type, void* record) {
  return block ? call_utility(*block, type, services::fixed_length(type), record) : rc::bad_argument;
}

}  // namespace

Result QEL_TQ_OPEN(ParameterBlock* block, QueueOpen* record) noexcept { return send(block, tq_open, record); }
Result QEL_TQ_CLOSE(ParameterBlock* block, QueueHandle* record) noexcept {
  return send(block, tq_close, record);
}
Result QEL_TQ_LOCK(ParameterBlock* block, QueueHandle* record) noexcept {
  return send(block, tq_lock, record);
}
Result QEL_TQ_UNLOCK(ParameterBlock* block, QueueHandle* record) noexcept {
  return send(block, tq_unlock, record);
}
Result QEL_TQ_RESET(ParameterBlock* block, QueueHandle* record) noexcept {
  return send(block, tq_reset, record);
}
Result QEL_TQ_COUNT(ParameterBlock* block, QueueCount* record) noexcept {
  return send(block, tq_count, record);
}

// On this node an unknown destination is reported as an unknown caller, in the block as well as in
// the return value. A null block has already given bad_argument, so the target is not looked at in
// that case.
Result QEL_TQ_INFO(ParameterBlock* block, QueueInformation* record) noexcept {
  const Result result = send(block, tq_info, record);
  const bool unknown_here = result == rc::unknown_destination && is_on_this_node(block->target->view());
  return unknown_here ? conclude(*block, rc::unknown_caller) : result;
}

Result QEL_TQ_ADD(ParameterBlock* block, QueueData* record) noexcept {
  return send_with_data(block, tq_add, record);
}
Result QEL_TQ_WRITE(ParameterBlock* block, QueueData* record) noexcept {
  return send_with_data(block, tq_write, record);
}
// The record's length describes the buffer for the answer, so it adds nothing to the request. The
// same holds for QEL_TQ_READSEG, QEL_TQ_GETQ and the two GETNEXT stubs.
Result QEL_TQ_READ(ParameterBlock* block, QueueRead* record) noexcept { return send(block, tq_read, record); }
Result QEL_TQ_GETNEXT(ParameterBlock* block, QueueReadNext* record) noexcept {
  return send(block, tq_getnext, record);
}
Result QEL_TQ_DELETE(ParameterBlock* block, QueueKey* record) noexcept {
  return send(block, tq_delete, record);
}

// A record without a key is valid here, although check() would refuse it, so it is sent unchecked.
// With a key the usual check applies, and a null block or record falls through to send() to be
// refused.
Result QEL_TQ_RELEASE(ParameterBlock* block, QueueKey* record) noexcept {
  return block && record && !record->key ? send_unchecked(*block, tq_release, record)
                                         : send(block, tq_release, record);
}

Result QEL_TQ_READSEG(ParameterBlock* block, QueueSegmentAccess* record) noexcept {
  return send(block, tq_readseg, record);
}
// Unlike reading a segment, writing one sends its bytes along.
Result QEL_TQ_WRITESEG(ParameterBlock* block, QueueSegmentAccess* record) noexcept {
  return send_with_data(block, tq_writeseg, record);
}

Result QEL_TQ_ADDQ(ParameterBlock* block, QueueData* record) noexcept {
  return send_with_data(block, tq_addq, record);
}
// The length sits in the nested entry, where send_with_data() would not find it.
Result QEL_TQ_INSERTQ(ParameterBlock* block, QueueInsertion* record) noexcept {
  return send(block, tq_insertq, record, record ? record->entry.length.get() : 0);
}
Result QEL_TQ_GETQ(ParameterBlock* block, QueueData* record) noexcept { return send(block, tq_getq, record); }
Result QEL_TQ_GETNEXTQ(ParameterBlock* block, QueueNextEntry* record) noexcept {
  return send(block, tq_getnextq, record);
}
Result QEL_TQ_DELETEQ(ParameterBlock* block, QueueNumber* record) noexcept {
  return send(block, tq_deleteq, record);
}
Result QEL_TQ_COUNTQ(ParameterBlock* block, QueueNumber* record) noexcept {
  return send(block, tq_countq, record);
}

Result QEL_TQ_LSTUSR(ParameterBlock* block, QueueUserList* record) noexcept {
  // Clears a pointer left from an earlier call, so that a failed request does not leave the caller
  // with an old list.
  if (record) record->block = nullptr;
  return send_or_post(block, tq_lstusr, record);
}

Result QEL_TQ_FIXLOCK(ParameterBlock* block, QueueLockFix* record) noexcept {
  return send_or_post(block, tq_fixlock, record);
}

}  // namespace qel
