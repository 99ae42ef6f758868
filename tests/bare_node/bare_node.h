// A node without QELIRR00, for tests of the layers below the core services: this process hosts core memory
// with its allocator and an empty directory. Drive C is the folder `data` in its directory.
#pragma once

#include "platform/core/node_host.h"
#include "tests/support/support.h"

namespace qel::test {

class BareNode {
 public:
  explicit BareNode(std::vector<platform::Setting> settings = {}, std::size_t memory_size = 8 << 20);

  std::filesystem::path data() const { return directory_.path() / "data"; }

 private:
  TemporaryDirectory directory_;
  std::optional<platform::NodeHost> host_;
};

}  // namespace qel::test
