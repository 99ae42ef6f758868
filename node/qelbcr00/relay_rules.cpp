/*
 * Decides to which nodes a broadcast goes next, from this node's role, the scope and the node it
 * came from. Network is a snapshot of the relay tables; next_nodes looks up the matching rule in
 * it and collects the nodes. Since each node sends only onward and never back along the tree, a
 * broadcast ends by itself.
 */
#include "node/qelbcr00/relay_rules.h"

#include <algorithm>
#include <mutex>

namespace qel::broadcast {
namespace {

enum class From { here, member, group, top };
enum class To { nobody, group_node, top_node, members, other_members, other_groups };

struct Rule {
  Role role;
  From from;
  Scope scope;
  To first, then = To::nobody;
};

// A combination that has no row is sent nowhere. That is how a broadcast stops at a member that
// got it from another node.
constexpr Rule rules[] = {
    {Role::member, From::here, Scope::wide, To::group_node},
    {Role::member, From::here, Scope::narrow, To::group_node},
    {Role::group, From::here, Scope::wide, To::members, To::top_node},
    {Role::group, From::here, Scope::narrow, To::members},
    {Role::group, From::member, Scope::wide, To::other_members, To::top_node},
    {Role::group, From::top, Scope::wide, To::members},
    {Role::group, From::member, Scope::narrow, To::other_members},
    {Role::top, From::here, Scope::wide, To::other_groups, To::members},
    {Role::top, From::here, Scope::narrow, To::members},
    {Role::top, From::group, Scope::wide, To::other_groups, To::members},
    {Role::top, From::member, Scope::wide, To::other_groups, To::other_members},
    {Role::top, From::member, Scope::narrow, To::other_members},
};

// The order matters: the top node finds itself as "here" before its name is compared as the top
// node. A node that is neither top nor in the group table counts as a member.
From classify(const Network& network, const NodeName& previous) {
  if (previous == network.own) return From::here;
  if (previous == network.top_node) return From::top;
  return std::ranges::count(network.groups, previous, &NodeTableEntry::name) != 0 ? From::group
                                                                                  : From::member;
}

void add_targets(std::vector<NodeName>& nodes, To to, const Network& network, const NodeName& previous) {
  if (to == To::nobody) return;
  if (to == To::group_node || to == To::top_node) {
    return nodes.push_back(to == To::top_node ? network.top_node : network.group_node);
  }
  for (const NodeTableEntry& entry : to == To::other_groups ? network.groups : network.members) {
    const bool eligible =
        entry.flags.has(NodeTableFlag::eligible) && entry.state != NodeTableEntry::state_skip;
    // To::members does not leave out the previous node, so the rules use it where the broadcast
    // did not come from a member.
    if (eligible && (to == To::members || entry.name != previous)) nodes.push_back(entry.name);
  }
}

std::vector<NodeTableEntry> entries_of(const NodeTableCell* cell) {
  std::vector<NodeTableEntry> entries;
  for (; cell; cell = cell->next) entries.push_back(*cell->entry);
  return entries;
}

}  // namespace

Network Network::current() {
  const NodeSegment& node = *locate_segment<NodeSegment>();
  // The tables may name this node by an alias, which has to become the real name, or role() would
  // compare wrongly.
  const auto real = [&node](const NodeName& name) { return name == this_node_alias ? node.name : name; };
  RelaySegment& relay = *locate_segment<RelaySegment>();
  // Held while both tables are copied, so that the caller can work on the result without the lock.
  const Locked lock(relay.lock);
  return {node.name,
          real(node.group_node),
          real(node.top_node),
          relay.flags.has(RelayFlag::relaying),
          entries_of(relay.tables[0]),
          entries_of(relay.tables[1])};
}

// A group node is its own group node, and the top node is both. In the test network T has T for
// all three names, G1 has T as its top, and A has G1 as its group node.
Role Network::role() const {
  if (own != group_node) return Role::member;
  return own == top_node ? Role::top : Role::group;
}

std::vector<NodeName> next_nodes(const Network& network, Scope scope, const NodeName& previous) {
  std::vector<NodeName> nodes;
  const From from = classify(network, previous);
  for (const Rule& rule : rules) {
    // With relaying switched off no rule applies, and the list stays empty.
    if (!network.relaying || rule.role != network.role() || rule.from != from || rule.scope != scope)
      continue;
    for (const To to : {rule.first, rule.then}) add_targets(nodes, to, network, previous);
  }
  // The member table may list this node itself, which would otherwise send the broadcast to
  // itself.
  std::erase(nodes, network.own);
  return nodes;
}

}  // namespace qel::broadcast
