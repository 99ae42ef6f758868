// Groups on two real nodes, made as the utilities make them: the tables by QELDTMR0, the groups by QELDGMR0.
// One send to a group from a program on either node reaches every member once, also after both nodes have
// been stopped and started again with `qel`; with NODEB down the members that can be reached get theirs.
#include <map>
#include <set>

#include "logging/testing/support.h"
#include "qel/alerts.h"
#include "qel/groups.h"
#include "tests/network/network.h"
#include "tests/session/session.h"

namespace qel::groups {
namespace {

struct Entry {
  std::string_view name;
  SlotType type = SlotType::resource;
};

// What a member got: the text of each copy and who sent it.
using Copies = std::multiset<std::pair<std::string, std::string>>;

// Every copy that comes before the test's own "end", which it sends behind all of them.
Copies copies_until_end(const Resource& member) {
  Copies copies;
  for (Message message = member.take(test::patience).message; message;
       message = member.take(test::patience).message) {
    const std::string text(as_text(message->data()));
    if (text == "end" && message->MSGSRC.view() == "TESTER.NODEA") break;
    EXPECT_EQ(message->MSGDST.view(), member.name());
    copies.emplace(text, message->MSGSRC.str());
  }
  return copies;
}

class Delivery : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(other, test::partner("NODEA"));
    other.start();
  }

  Result order_table(std::string_view node_name) const {
    GroupTableOrder order{.node = node_name, .records = 20, .function = TableFunction::create};
    U16 reply[5]{};
    Call block = self.call("QELDTMR0.QELNODE", test::patience);
    SendReceiveBlock exchange{sizeof order, &order, sizeof reply, reply};
    if (const Result failure = QEL_SNDREC(&block, &exchange)) return failure;
    return reply[0];
  }

  // Through this node's maintenance resource, on the table of `node_name`.
  Result add_group(std::string_view group, std::string_view node_name,
                   const std::vector<Entry>& entries) const {
    GroupMaintenance body{};
    body.group = group;
    body.node = node_name;
    body.function = GroupFunction::add_group;
    body.count = static_cast<std::uint16_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      body.members[i].name = entries[i].name;
      body.members[i].type = entries[i].type;
    }
    Call block = self.call("QELDGMR0.QELNODE", test::patience);
    const Result result = QEL_DISM(&block, &body);
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(body.results[i], rc::ok) << entries[i].name;
    return result;
  }

  // One send to CREW from this node and one from NODEB, both with receipts: R1 of this node, R2 and R3 of
  // NODEB get one copy of each, from its sender.
  void each_member_gets_one_copy_of_each_send() {
    Resource r1;
    ASSERT_EQ(r1.open("R1"), rc::ok);
    const Copies expected{{"from A", "TESTER.NODEA"}, {"from B", "SENDER.NODEB"}};
    test::Signal ready, sent;
    test::Child on_b = other.run([&] {
      Resource sender, r2, r3;
      ASSERT_EQ(sender.open("SENDER"), rc::ok);
      ASSERT_EQ(r2.open("R2"), rc::ok);
      ASSERT_EQ(r3.open("R3"), rc::ok);
      ready.post();
      EXPECT_EQ(sender.send("CREW.NODEA", text_bytes("from B"), test::patience), rc::ok);
      sent.post();
      EXPECT_EQ(copies_until_end(r2), expected);
      EXPECT_EQ(copies_until_end(r3), expected);
    });
    ASSERT_TRUE(ready.wait());
    EXPECT_EQ(self.send("CREW.NODEA", text_bytes("from A"), test::patience), rc::ok);
    ASSERT_TRUE(sent.wait());
    // Both receipts have come, so every copy has been delivered.
    for (const std::string_view member : {"R1.NODEA", "R2.NODEB", "R3.NODEB"}) {
      EXPECT_EQ(self.send(member, text_bytes("end"), test::patience), rc::ok) << member;
    }
    EXPECT_EQ(copies_until_end(r1), expected);
    EXPECT_TRUE(on_b.passed());
  }

  void restart_both() {
    self.purge();
    other.stop();
    node.stop();
    other.start();
    node.start();
    rejoin();
  }

  test::Node other{"NODEB"};
};

TEST_F(Delivery, OneSendReachesEveryMemberOnceFromEitherNodeAndAfterARestart) {
  ASSERT_EQ(order_table(""), rc::ok);
  ASSERT_EQ(order_table("NODEB"), rc::ok);
  ASSERT_EQ(add_group("CREW", "", {{"R1.NODEA"}, {"R2.NODEB"}, {"G2.NODEB", SlotType::group}}), rc::ok);
  ASSERT_EQ(add_group("G2", "NODEB", {{"R3.NODEB"}, {"R1.NODEA"}, {"CREW.NODEA", SlotType::group}}), rc::ok);
  each_member_gets_one_copy_of_each_send();

  restart_both();
  each_member_gets_one_copy_of_each_send();

  // Nobody holds a member list any more, so the group resource, started on demand, ends when it has been
  // idle.
  EXPECT_NE(test::process_of("QELDTR00"), 0);
  bool ended = false;
  for (int waited = 0; !ended && waited * test::patience < 2 * usual_idle_time; ++waited) {
    ended = test::wait_until_ended("QELDTR00");
  }
  EXPECT_TRUE(ended);

  // With NODEB down, R1 still gets its copy; the send gives R2's failure, and G2's table is logged as
  // skipped.
  Resource r1;
  ASSERT_EQ(r1.open("R1"), rc::ok);
  other.stop();
  EXPECT_EQ(self.send("CREW.NODEA", text_bytes("B is down"), test::patience), rc::network_command_failed);
  const Message copy = r1.take(test::patience).message;
  ASSERT_TRUE(copy);
  EXPECT_EQ(as_text(copy->data()), "B is down");
  EXPECT_EQ(copy->MSGSRC.view(), "TESTER.NODEA");
  ASSERT_TRUE(test::gets_logged(self, rc::group_not_read));
  const std::string skipped(test::logged(self, rc::group_not_read).back().text.view());
  EXPECT_NE(skipped.find("QELDTDGT.NODEB"), std::string::npos) << skipped;
  EXPECT_FALSE(r1.take(no_wait).message) << "one copy";
}

// An alert to the group, from either node, comes to the alert list of an operator's session that is one of
// its members.
TEST_F(Delivery, AnAlertToTheGroupShowsAtTheSessionOfAMember) {
  ASSERT_EQ(order_table(""), rc::ok);
  ASSERT_EQ(add_group("CREW", "", {{"CONSOLE.NODEA"}}), rc::ok);
  test::Session session;
  Call raised = self.call("CREW.NODEA", test::patience);
  TextAlert from_a("GRP0001", "The crew is called from A");
  ASSERT_EQ(QEL_ALERT(&raised, &from_a.block), rc::ok);
  test::Child on_b = other.run([] {
    Resource sender;
    ASSERT_EQ(sender.open("SENDER"), rc::ok);
    Call block = sender.call("CREW.NODEA", test::patience);
    TextAlert from_b("GRP0002", "The crew is called from B");
    EXPECT_EQ(QEL_ALERT(&block, &from_b.block), rc::ok);
  });
  ASSERT_TRUE(on_b.passed());
  session.command("%ALRT");
  ASSERT_TRUE(session.shows("The crew is called from A"));
  session.press({"Enter"});
  ASSERT_TRUE(session.shows("The crew is called from B"));
  session.press({"Enter", "F6"});
  EXPECT_TRUE(session.shows("No alerts are waiting")) << "one copy each";
}

}  // namespace
}  // namespace qel::groups
