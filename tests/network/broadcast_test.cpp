// Broadcasts and exceptions among several real nodes.
#include <deque>

#include "qel/exceptions.h"
#include "tests/network/network.h"

namespace qel::test {
namespace {

std::string place(std::string_view group_node) {
  return "[node]\ntop_node = 'NODEA'\ngroup_node = '" + std::string(group_node) + "'\n";
}

// A partner that is also in a node table.
std::string listed(int table, std::string_view name) {
  return partner(name) + "[[node_table]]\ntable = " + std::to_string(table) + "\nnode = '" +
         std::string(name) + "'\n";
}

// The queue must exist on the joined node. An empty message means that none came within `timeout`.
Message next_on(std::string_view queue, Timeout timeout = patience) {
  return take_from(*find_resource(queue), timeout).message;
}

// NODEA is the top, NODEB and NODEC lie below it, and each of these has one leaf. NODED's one
// partner is NODEB, so its broadcast reaches NODEE by way of NODEB, NODEA and NODEC.
TEST(FiveNodes, ABroadcastFromALeafReachesEveryNodeOnce) {
  const std::pair<const char*, std::string> plan[] = {
      {"NODEA", place("NODEA") + listed(71, "NODEB") + listed(71, "NODEC")},
      {"NODEB", place("NODEB") + partner("NODEA") + listed(70, "NODED")},
      {"NODEC", place("NODEC") + partner("NODEA") + listed(70, "NODEE")},
      {"NODED", place("NODEB") + partner("NODEB")},
      {"NODEE", place("NODEC") + partner("NODEC")}};
  std::string queues;
  for (const std::string name : {"ABC", "ABXYZ", "A"})
    queues += "[[message_queue]]\nname = '" + name + "'\nautomatic = true\n";
  // A deque leaves its elements in place as it grows, so nodes and children are never moved.
  std::deque<Node> nodes;
  for (const auto& [name, definitions] : plan) {
    put_on_network(nodes.emplace_back(name), definitions + queues);
    nodes.back().start();
  }

  // The two leaves take turns, so a copy too many would come out of turn.
  const char* const senders[] = {"NODED", "NODEE", "NODED"};
  std::deque<Child> watchers;
  for (Node& node : nodes) {
    watchers.push_back(node.run([&] {
      Resource self;
      ASSERT_EQ(self.open("SENDER"), rc::ok);
      for (const char* queue : {"ABC", "ABXYZ", "A"}) ASSERT_TRUE(find_resource(queue)->started());
      for (std::uint8_t turn = 0; turn < std::size(senders); ++turn) {
        // The pattern takes in ABC and ABXYZ but not A, which must still be empty at the end.
        Call call = self.call("AB*.NET");
        const SendBlock send{sizeof turn, &turn};
        // One node sends in each turn and the rest go straight on to wait. The sender expects
        // copies in its own queues too, and NODEE sends turn 1 only after it has both copies of
        // turn 0.
        ASSERT_EQ(node.name() == senders[turn] ? QEL_BCAST(&call, &send) : rc::ok, rc::ok);
        for (const char* queue : {"ABC", "ABXYZ"}) {
          const Message copy = next_on(queue);
          ASSERT_TRUE(copy) << node.name();
          EXPECT_EQ(copy->MSGTYPE, MessageType::broadcast_copy);
          EXPECT_EQ(copy->MSGSRC, make_name("SENDER", senders[turn]));
          EXPECT_EQ(*copy->body<U8>(), turn) << node.name();
        }
      }
      settled_core_memory();
      // Without a wait, a surplus copy is seen only if it is already queued, hence the settling
      // first.
      for (const char* queue : {"ABC", "ABXYZ", "A"}) EXPECT_FALSE(next_on(queue, no_wait)) << node.name();
    }));
  }
  for (Child& watcher : watchers) EXPECT_TRUE(watcher.passed());
}

// ECHO dies on NODEA, which knows it as NEAR, while NODEB knows it as FAR. Each node must report
// the death with its own alias, to WATCH and not to DEAF, which asked for no exceptions.
TEST(TwoWatchingNodes, ADeathIsToldOnBothWithEachOnesAlias) {
  const std::string watchers =
      "[[message_queue]]\nname = 'WATCH'\nautomatic = true\nexceptions = ['process']\n"
      "[[message_queue]]\nname = 'DEAF'\nautomatic = true\n";
  const auto alias = [](const std::string& name) {
    return "[[alias]]\nname = '" + name + "'\ntarget = 'ECHO.NODEA'\n";
  };
  Node here("NODEA"), there("NODEB");
  put_on_network(
      here, place("NODEA") + listed(70, "NODEB") + watchers + std::string(echo_definition) + alias("NEAR"));
  put_on_network(there, place("NODEA") + partner("NODEA") + watchers + "[[remote]]\nname = 'ECHO.NODEA'\n" +
                            alias("FAR"));
  here.start();
  there.start();

  const auto expect_told = [](std::string_view own_alias) {
    // The second report comes behind any further copy of the first.
    for (const std::string_view subject : {"ECHO.NODEA", "LAST.NODEA"}) {
      const Message message = next_on("WATCH");
      ASSERT_TRUE(message && message->MSGTYPE == MessageType::notification);
      // The body is unpacked in place, so this has to come before it is read as a record.
      ASSERT_EQ(QEL_UNPACK_NOTIFY(message->data().data(), message->data().size()), rc::ok);
      const ExceptionRecord& record = *message->body<ExceptionRecord>();
      EXPECT_EQ(record.class_name, "QEL_PROCESS_EXCP");
      EXPECT_EQ(record.event, ExceptionEvent::failed);
      EXPECT_EQ(record.subject.get(), subject);
      // The first round expects the node's alias and leaves "" for the second, since LAST.NODEA
      // has no alias.
      EXPECT_EQ(significant(record.aliases.get()), std::exchange(own_alias, ""));
      // Both nodes run this code, but one report is enough: NODEA makes it, once it has taken the
      // first.
      if (subject.starts_with("ECHO") && this_node() == "NODEA") {
        report_exception("TESTER.NODEA", ExceptionClass::process, ExceptionEvent::failed, "LAST.NODEA");
      }
    }
    EXPECT_FALSE(next_on("DEAF", no_wait));
  };
  Child far = there.run([&] { expect_told("FAR"); });
  // From here on this process acts on NODEA, where ECHO is started and killed.
  here.join();
  ASSERT_EQ(here.qel({"start", "ECHO"}).exit_code, 0);
  kill_resource("ECHO");
  expect_told("NEAR");
  EXPECT_TRUE(far.passed());
}

}  // namespace
}  // namespace qel::test
