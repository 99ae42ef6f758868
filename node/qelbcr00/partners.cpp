/*
 * Remembers the names of remote partners and works out which nodes are one hop away. The route
 * table decides if there is one; otherwise each remembered name is looked up afresh, because its
 * state may have changed since it was added.
 */
#include "node/qelbcr00/partners.h"

#include <algorithm>

#include "qel/routes.h"
#include "qel/segments.h"
#include "runtime/kernel/directory.h"

namespace qel::broadcast {
namespace {

// Started on an adapter, and exchanging whole messages with this node's router.
bool is_ready(const DirectoryEntry& entry) {
  const auto* record = entry.live<NetworkNameRecord>();
  if (entry.kind != Kind::network_name || !record || !entry.started()) return false;
  // An outbound entry that is missing or is the entry itself means that the owner has to be the
  // adapter.
  const DirectoryEntry* outbound = record->outbound_entry;
  if (!outbound || outbound == &entry) outbound = entry.owner;
  return entry.status.has(Status::remote_partner) && !entry.status.has(Status::definition_removed) &&
         record->receiver_entry.get() == shared_data()->router.get() && outbound &&
         outbound->kind == Kind::adapter;
}

}  // namespace

void Partners::read_directory() {
  for (const DirectoryEntry* entry : kernel::all_entries(Kind::network_name)) add(*entry);
}

void Partners::add(const DirectoryEntry& entry) {
  if (entry.status.has(Status::remote_partner) && std::ranges::count(names_, entry.name) == 0)
    names_.push_back(entry.name);
}

std::vector<NodeName> Partners::neighbours() const {
  std::vector<NodeName> nodes;
  if (names_.empty()) return nodes;
  RouteEntry route;
  Result result = RT_NEXT1(nullptr, &route);
  // The last name1 is the key for the next entry. It is copied first, since the call overwrites
  // route.
  for (; result == rc::ok; result = RT_NEXT1(NodeName(route.name1).data(), &route)) {
    // Equal names mean that the next hop is the destination itself.
    if (route.name1 == route.name2) nodes.push_back(route.name2);
  }
  if (result == rc::no_route_table) {
    for (const RESNAME& name : names_) {
      const DirectoryEntry* entry = kernel::find_canonical(name);
      if (entry && is_ready(*entry)) nodes.push_back(resource_part(name));
    }
  }
  std::erase(nodes, this_node());
  return nodes;
}

}  // namespace qel::broadcast
