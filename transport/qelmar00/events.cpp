/*
 * Waits on one thread for library events and passes each to the table that its receive block links
 * to, holding the lock that guards the set of attached tables.
 */
#include "transport/qelmar00/events.h"

#include "transport/common/frame.h"

namespace qel::transport {
namespace {

// How long one wait for an event lasts, and so how soon a stop is seen.
constexpr int event_wait = 300;

}  // namespace

Result EventThread::start(const LogNames& names) {
  return tp_thread_start(
      thread_, [this] { run(); }, names);
}

void EventThread::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void EventThread::attach(Associations& associations) {
  const std::scoped_lock lock(mutex_);
  tables_.insert(&associations);
}

void EventThread::detach(Associations& associations) {
  const std::scoped_lock lock(mutex_);
  tables_.erase(&associations);
}

void EventThread::run() {
  while (!stopping_) {
    mms::DataControlBlock* event = nullptr;
    if (mms::_em_wait(event_wait, event) != mms::Code::ok || !event) continue;
    dispatch(*event);
    mms::_pc_dfdcb(event);
  }
}

void EventThread::dispatch(const mms::DataControlBlock& event) {
  mms::ReceiveBlock* block = event.receive.get();
  if (!block) return;
  // Held through on_event(), so detach() cannot return while its table is in use; on_event() must
  // therefore not call attach() or detach().
  const std::scoped_lock lock(mutex_);
  auto* associations = static_cast<Associations*>(block->link.get());
  // The pointer is only compared until it is found, as its table may be gone; the block is then
  // freed here.
  if (tables_.contains(associations)) {
    associations->on_event(event);
  } else {
    delete block;
  }
}

}  // namespace qel::transport
