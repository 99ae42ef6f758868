/*
 * Tests the pattern and the relay rules on their own, and then the running broadcast resource on a
 * test node. The rules are tried by walking a made-up network from each start node and collecting
 * the nodes reached; the resource is tried by sending broadcasts and feeding it relays as if from
 * a node FAR.
 */
#include "node/qelbcr00/pattern.h"
#include "node/qelbcr00/relay_form.h"
#include "node/qelbcr00/relay_rules.h"
#include "tests/node/node.h"

namespace qel::broadcast {
namespace {

TEST(Pattern, Wildcards) {
  const struct {
    const char *pattern, *name;
    bool matches;
  } cases[] = {{"AB*", "ABC", true},   {"AB*", "AB", true},  {"AB*", "A", false},    {"A?C", "AXC", true},
               {"A?C", "ABCD", false}, {"A?C", "AB", false}, {"?B*Z", "ABXY", true}, {"*", "X", true}};
  for (const auto& [pattern, name, matches] : cases)
    EXPECT_EQ(Pattern(pattern).matches(name), matches) << pattern << name;
}

// T is the top node with the member M; G1 and G2 are group nodes with the members A, B and C.
Network network_of(const std::string& own) {
  const auto table = [](std::initializer_list<const char*> names) {
    std::vector<NodeTableEntry> entries;
    for (const char* name : names) entries.push_back({.name = name, .flags = NodeTableFlag::eligible});
    // Neither this entry nor the next may be chosen: one has the skip state, the other lacks the
    // eligible flag. If a rule took them, their names would turn up in the sets.
    entries.push_back(
        {.name = "SKIPPED", .flags = NodeTableFlag::eligible, .state = NodeTableEntry::state_skip});
    entries.push_back({.name = "UNFIT"});
    return entries;
  };
  // T stands in its own member table, which tests that a node is removed from its own targets.
  if (own == "T") return {own, "T", "T", true, table({"M", "T"}), table({"G1", "G2"})};
  if (own == "G1") return {own, own, "T", true, table({"A", "B"})};
  if (own == "G2") return {own, own, "T", true, table({"C"})};
  // Members have no tables. M belongs directly to the top node, so T is its group node as well.
  return {own, own == "M" ? "T" : own == "C" ? "G2" : "G1", "T", true};
}

void spread(const std::string& node, const std::string& previous, Scope scope,
            std::multiset<std::string>& reached) {
  // A multiset keeps duplicates, so a node reached twice makes the comparison fail.
  reached.insert(node);
  // Ends the recursion if faulty rules send a broadcast round in circles; a correct spread has at
  // most 7 nodes.
  if (reached.size() > 20) return;
  for (const NodeName& next : next_nodes(network_of(node), scope, previous))
    spread(next.str(), node, scope, reached);
}

TEST(RelayRules, EveryNodeInScopeIsReachedOnce) {
  using Nodes = std::multiset<std::string>;
  const std::vector<Nodes> groups{{"T", "M"}, {"G1", "A", "B"}, {"G2", "C"}};
  for (const Nodes& group : groups) {
    for (const std::string& start : group) {
      Nodes wide, narrow;
      spread(start, start, Scope::wide, wide);
      spread(start, start, Scope::narrow, narrow);
      // From A, for example: A to G1, G1 to B and T, T to G2 and M, G2 to C.
      EXPECT_EQ(wide, (Nodes{"T", "M", "G1", "A", "B", "G2", "C"})) << start;
      EXPECT_EQ(narrow, group) << start;
    }
  }
}

class Broadcast : public test::NodeTest {
 protected:
  Result broadcast(std::string_view pattern, std::string_view text) {
    Call call = self.call(pattern);
    const SendBlock send{static_cast<std::uint32_t>(text.size()), text.data()};
    return QEL_BCAST(&call, &send);
  }

  // Gives a text instead of failing, so that a missing copy shows up in the comparison.
  std::string next_copy() {
    const Message copy = self.take(test::patience).message;
    if (!copy || copy->MSGTYPE != MessageType::broadcast_copy) return "no copy";
    return std::string(as_text(copy->data()));
  }

  void arrive(std::string_view data, std::string_view receiving_side) {
    Message message =
        new_message(MessageType::broadcast, "QELBCR00.FAR", system_name::broadcaster, text_bytes(data));
    message->MSGFLAGS.set(MessageFlag::from_other_node);
    message->origin_node = "FAR";
    message->routing_offset = sizeof(MessageHeader);
    routing_area(*message)->receiving_side = receiving_side;
    ASSERT_EQ(deliver(message), rc::ok);
  }
};

TEST_F(Broadcast, ReachesTheMatchingResourcesOfThisNode) {
  // Each broadcast carries its own pattern as text, which tells which ones came through. The first
  // two must not match TESTER: one is longer, the other one character short.
  for (const char* pattern : {"TESTERS*.NET", "T?STE.NET", "TES*.NET", "T?STER.QELNODE", "TESTER.NET"}) {
    ASSERT_EQ(broadcast(pattern, pattern), rc::ok);
  }
  for (const char* expected : {"TES*.NET", "T?STER.QELNODE", "TESTER.NET"}) EXPECT_EQ(next_copy(), expected);
  EXPECT_EQ(broadcast("TES*.FAR", "x"), rc::unknown_destination);
}

TEST_F(Broadcast, ARelayIsRebuiltFromWhatHasArrived) {
  const Message original =
      new_message(MessageType::broadcast_copy, "APP.FAR", "TESTER.NET", text_bytes("hello world"));
  original->MSGFLAGS = {MessageFlag::scope_wide, MessageFlag::class_bits, MessageFlag::from_disk_queue};
  std::string data;
  ASSERT_EQ(wrap(*original, data), rc::ok);
  // The first is for another side, and the second is shorter than the 114 bytes of the head. The
  // third has 114 + 11 - 6 = 119 bytes, which leaves the 5 of "hello".
  arrive(data, "OTHER");
  arrive(data.substr(0, 100), node.name());
  arrive(data.substr(0, data.size() - 6), node.name());
  EXPECT_EQ(next_copy(), "hello");
}

}  // namespace
}  // namespace qel::broadcast
