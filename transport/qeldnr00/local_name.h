// A name of this node on DECnet: the object that its listening link is bound to, and the thread that
// accepts the links that partners open to it.
#pragma once

#include <functional>
#include <thread>

#include "transport/qeldnr00/connections.h"

namespace qel::transport {

class LocalName {
 public:
  // `on_failure` runs on the thread if it ends although the block is still started.
  LocalName(DirectoryEntry& block, Connections& connections, std::function<void()> on_failure)
      : block_(block), connections_(connections), on_failure_(std::move(on_failure)) {}
  // Closes the listening link, which ends the thread, and waits for it.
  ~LocalName();

  // Opens the listening link and marks the block as started.
  Result start();

 private:
  void accept_all();

  DirectoryEntry& block_;
  Connections& connections_;
  const std::function<void()> on_failure_;
  LinkId listening_ = 0;
  std::jthread listener_;
};

}  // namespace qel::transport
