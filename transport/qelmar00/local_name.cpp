/*
 * Brings up an application entity and runs a thread that takes one partner's call after another.
 * The entity is activated before the thread starts, since the thread listens on its handle. At the
 * end the reset and deactivation come before the join, because the thread leaves its loop only
 * when its listen returns.
 */
#include "transport/qelmar00/local_name.h"

#include <chrono>

#include "qel/transport/msg.h"
#include "transport/common/frame.h"
#include "transport/qelmar00/log.h"

namespace qel::transport {

using mms::Code;

namespace {

// The second failure of a listen in a row ends the thread.
constexpr int most_listen_failures = 2;

}  // namespace

LocalName::~LocalName() {
  // Zero means that no activation succeeded, so there is no entity to reset and no thread to join.
  if (entity_ == 0) return;
  const LogNames names{block_.owner->name, " ", block_.name};
  if (const Code code = Mms::reset(entity_); code != Code::ok) log_call_failure(names, MmsCall::reset, code);
  if (const Code code = Mms::deactivate(entity_); code != Code::ok)
    log_call_failure(names, MmsCall::deactivate, code);
  if (listener_.joinable()) listener_.join();
}

Result LocalName::start() {
  const LogNames names{block_.owner->name, " ", block_.name};
  if (const Code code = Mms::activate(block_.name.view(), entity_); code != Code::ok) {
    entity_ = 0;
    if (code == Code::entity_refused) {
      mar_log(transport::msg::entity_refused, names, {block_.name, std::to_string(static_cast<int>(code))});
      return rc::session_table_full;
    }
    return log_call_failure(names, MmsCall::activate, code);
  }
  // Before the first call can be accepted.
  block_.status.set(Status::started);
  return tp_thread_start(
      listener_, [this] { accept_all(); }, names);
}

void LocalName::accept_all() {
  for (int failures = 0; failures < most_listen_failures;) {
    mms::ListenBlock block{.entity = entity_};
    const Code code = Mms::listen(block);
    // An ok without an indication counts as a failure too; only a call that was taken clears the
    // count.
    if (code == Code::ok && block.indication) {
      associations_.accept(block_, *block.indication);
      mms::_pc_dfdcb(block.indication.get());
      failures = 0;
      continue;
    }
    if (code == Code::listening_ended) return;
    log_call_failure({block_.owner->name, " ", block_.name}, MmsCall::listen, code);
    ++failures;
  }
  // Runs on the listener thread, which the destructor joins, so the callback must not destroy this
  // object itself.
  if (block_.started()) on_failure_();
}

}  // namespace qel::transport
