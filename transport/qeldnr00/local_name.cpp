/*
 * Listens for one local name on a thread of its own and passes each accepted link to the
 * connections, until an accept fails or the destructor closes the listening link.
 */
#include "transport/qeldnr00/local_name.h"

#include "transport/common/frame.h"

namespace qel::transport {

LocalName::~LocalName() {
  // Closing comes before joining: it makes the waiting accept fail, which ends the listener's
  // loop.
  Dnet::close_link(listening_);
  if (listener_.joinable()) listener_.join();
}

Result LocalName::start() {
  const LogNames names{block_.owner->name, " ", block_.name};
  if (const Error error = Dnet::listen_as(network_name(block_).view(), listening_); error != Error::none) {
    return tp_log(rc::network_command_failed, names,
                  {std::string("DECnet"), std::string("LISTEN"), std::to_string(static_cast<int>(error))});
  }
  // Set before the thread starts, because accept_all reads it on leaving its loop; a listener that
  // failed at once could otherwise end without calling on_failure_.
  block_.status.set(Status::started);
  return tp_thread_start(
      listener_, [this] { accept_all(); }, names);
}

void LocalName::accept_all() {
  for (;;) {
    Caller caller;
    if (Dnet::accept(listening_, caller) != Error::none) break;
    connections_.accept(block_, caller);
  }
  if (block_.started()) on_failure_();
}

}  // namespace qel::transport
