/*
 * Creates the data folder and sets the node variable before the host is built, then formats the
 * node before the host is opened.
 */
#include "tests/bare_node/bare_node.h"

#include "runtime/kernel/node_state.h"

namespace qel::test {

BareNode::BareNode(std::vector<platform::Setting> settings, std::size_t memory_size) {
  std::filesystem::create_directory(data());
  setenv(platform::node_variable, directory_.path().c_str(), 1);
  settings.push_back({std::string(platform::section::drives), "C", data()});
  host_.emplace(directory_.path(), memory_size, settings);
  kernel::format_node("BARE");
  host_->open({});
}

}  // namespace qel::test
