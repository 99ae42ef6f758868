/*
 * Offers a queue as an object on top of the QEL_TQ stubs. The constructor opens the queue and
 * keeps the handle, and the other methods put that handle into a fresh record and pass it on with
 * the one parameter block in `call_`. Calls on the same object share that block and so must not
 * overlap.
 */
#include <utility>

#include "qel/queues.h"

namespace qel {

// The outcome is kept in `result_`, since a constructor cannot return it.
OpenQueue::OpenQueue(std::string_view caller, std::string_view queue, Timeout timeout)
    : call_(caller, queue, timeout) {
  QueueOpen record;
  result_ = QEL_TQ_OPEN(&call_, &record);
  handle_ = record.handle;
}

// The record is a copy that lives for this call, so whatever a stub writes into it is lost. Data
// comes back only through the buffers it points to; count() needs a field of the record and
// therefore calls its stub directly.
template <class Record>
Result OpenQueue::send(Result (*stub)(ParameterBlock*, Record*) noexcept, Record record) {
  return stub(&call_, &record);
}

// One record type serves both directions, hence the cast; take_first() and next_entry() pass
// memory that is writable.
QueueData OpenQueue::data(ByteView bytes) const {
  return {handle_, static_cast<std::uint32_t>(bytes.size()), const_cast<std::byte*>(bytes.data())};
}

QueueRead OpenQueue::reading(ByteView key, ByteSpan element, const Access& access) {
  // The record points at the index name, so it is copied to a member that outlasts this function.
  index_ = access.index;
  return {.handle = handle_,
          .length = static_cast<std::uint32_t>(element.size()),
          .buffer = element.data(),
          .index = access.index.empty() ? nullptr : index_.data(),
          .key_length = static_cast<std::uint16_t>(key.size()),
          .key = const_cast<std::byte*>(key.data()),
          .hold = access.hold};
}

Result OpenQueue::close() {
  // The handle is cleared before the request goes out, so a second close() gets queue_not_open
  // even if the first one failed.
  return handle_ == 0 ? rc::queue_not_open : send(QEL_TQ_CLOSE, {std::exchange(handle_, 0)});
}

Result OpenQueue::lock() { return send(QEL_TQ_LOCK, {handle_}); }
Result OpenQueue::unlock() { return send(QEL_TQ_UNLOCK, {handle_}); }
Result OpenQueue::reset() { return send(QEL_TQ_RESET, {handle_}); }

Result OpenQueue::count(std::uint32_t& count) {
  QueueCount record{handle_};
  const Result result = QEL_TQ_COUNT(&call_, &record);
  // Set on failure too, so the caller must look at the result first.
  count = record.count;
  return result;
}

Result OpenQueue::add(ByteView element) { return send(QEL_TQ_ADD, data(element)); }
Result OpenQueue::write(ByteView element) { return send(QEL_TQ_WRITE, data(element)); }

Result OpenQueue::read(ByteView key, ByteSpan element, const Access& access) {
  return send(QEL_TQ_READ, reading(key, element, access));
}

// The key is writable because the service replaces it with the key of the element it found, from
// which the next call goes on.
Result OpenQueue::read_next(ByteSpan key, ByteSpan element, bool first, const Access& access) {
  return send(QEL_TQ_GETNEXT, {reading(key, element, access), first});
}

Result OpenQueue::remove(ByteView key) {
  return send(QEL_TQ_DELETE, {handle_, static_cast<std::uint16_t>(key.size()), key.data()});
}

// The record names no key, a case that QEL_TQ_RELEASE lets through without its key check.
Result OpenQueue::release() { return send(QEL_TQ_RELEASE, {handle_}); }

Result OpenQueue::append(ByteView entry) { return send(QEL_TQ_ADDQ, data(entry)); }
Result OpenQueue::take_first(ByteSpan entry) { return send(QEL_TQ_GETQ, data(entry)); }
Result OpenQueue::next_entry(ByteSpan entry, bool first) {
  return send(QEL_TQ_GETNEXTQ, {data(entry), first});
}
Result OpenQueue::remove_entry(std::uint32_t position) { return send(QEL_TQ_DELETEQ, {handle_, position}); }

}  // namespace qel
