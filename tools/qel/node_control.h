// How the command reaches a node, running or not.
#pragma once

#include <filesystem>

#include "platform/core/node_host.h"
#include "qel/resource.h"

namespace qel::tool {

std::filesystem::path node_directory();

// Throws unless the directory holds a node.
void require_node();
// Joins the running node as a resource of its own, or throws.
void join_node(Resource& self);

enum class Programs { all, storage_only };
// Runs the node in the background and returns when it is up.
void bring_up(Programs programs);
// Stops it and returns when it is down. This process leaves it.
void take_down();
// The node's supervisor, which this process joins: the node runs as long as that process does.
platform::FileDescriptor supervisor_process();
// True once that process has ended; waits for it as long as `wait` allows, which may be `forever`.
bool has_ended(const platform::FileDescriptor& process, Timeout wait);

// Access to the node's configuration in core memory: the running node's, or else a private copy that is
// loaded from its files and keeps the node from being started meanwhile.
class LoadedNode {
 public:
  LoadedNode();
  bool running() const { return !host_; }

 private:
  std::optional<platform::NodeHost> host_;
};

// A resource's name as a person types it: one without a node part is an alias, or else on this node.
RESNAME typed_name(std::string_view name);
// Throws for the node's supervisor, which is neither defined nor stopped by name.
void refuse_supervisor(const RESNAME& target);

}  // namespace qel::tool
