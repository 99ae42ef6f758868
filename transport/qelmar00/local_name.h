// A name of this node on the MAP network: its application entity, and the thread that accepts the partners'
// calls to it.
#pragma once

#include <functional>
#include <thread>

#include "transport/qelmar00/associations.h"

namespace qel::transport {

class LocalName {
 public:
  // `on_failure` runs on the thread if it ends although the block is still started.
  LocalName(DirectoryEntry& block, Associations& associations, std::function<void()> on_failure)
      : block_(block), associations_(associations), on_failure_(std::move(on_failure)) {}
  // Resets and deactivates the entity, which ends the thread, and waits for it.
  ~LocalName();

  // Activates the entity and marks the block as started.
  Result start();

 private:
  void accept_all();

  DirectoryEntry& block_;
  Associations& associations_;
  const std::function<void()> on_failure_;
  mms::EntityHandle entity_ = 0;
  std::jthread listener_;
};

}  // namespace qel::transport
