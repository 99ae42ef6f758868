#include "transport/common/node_watch.h"

#include <utility>

#include "qel/exceptions.h"
#include "runtime/kernel/interactions.h"

namespace qel::transport {

void NodeWatch::session_established(const NodeName& node) {
  const std::scoped_lock lock(mutex_);
  Partner& partner = partners_[node.str()];
  ++partner.sessions;
  if (std::exchange(partner.reported_failed, false)) {
    report_exception(reporter_, ExceptionClass::node, ExceptionEvent::back, node.view());
  }
}

void NodeWatch::session_ended(const NodeName& node, Ending ending) {
  const std::scoped_lock lock(mutex_);
  Partner& partner = partners_[node.str()];
  if (--partner.sessions > 0 || ending == Ending::displaced) return;
  kernel::cancel_requests_to_node(node);
  if (ending != Ending::broken) return;
  partner.reported_failed = true;
  report_exception(reporter_, ExceptionClass::node, ExceptionEvent::failed, node.view());
}

}  // namespace qel::transport
