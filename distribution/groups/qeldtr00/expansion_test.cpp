// The group resource on two real nodes: the test, on NODEA, asks for the members of groups one at a time,
// as the core does for what is sent to a group.
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <set>

#include "distribution/groups/common/group_table.h"
#include "distribution/groups/testing/control_blocks.h"
#include "logging/testing/support.h"
#include "qel/alerts.h"
#include "qel/queues.h"
#include "tests/network/network.h"
#include "transport/qelnbr00/peer_fixture.h"

namespace qel::groups {
namespace {

struct Member {
  std::string_view name;
  SlotType type = SlotType::resource;
};

struct Answer {
  Result result = rc::ok;
  ExpansionRequest body{};
};

class Expansion : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(other, test::partner("NODEA"));
    other.start();
  }

  // The group table of `node_name`, with the groups given, each with its directory entry.
  void make_groups(const std::string& node_name,
                   std::initializer_list<std::pair<std::string_view, std::vector<Member>>> groups) const {
    TableDescription table = table_to_create(this_node_alias, 20);
    Call setup = self.call("QELSURA0." + node_name, test::patience);
    ASSERT_EQ(QEL_TABLE_INIT(&setup, &table), rc::ok) << node_name;
    OpenQueue queue(self.name(), group_table_of(node_name), test::patience);
    ASSERT_EQ(queue.result(), rc::ok);
    for (const auto& [group, members] : groups) {
      GroupRecord record{};
      record.name = group;
      for (std::size_t i = 0; i < members.size(); ++i) {
        record.slots[i].name = members[i].name;
        record.slots[i].type = members[i].type;
        if (members[i].type == SlotType::deleted) record.slots[i].name = Text<17>::terminated("");
      }
      ASSERT_EQ(queue.add({reinterpret_cast<const std::byte*>(&record), sizeof record}), rc::ok);
      enter(node_name, std::string(group) + "." + node_name);
    }
  }

  // The group's directory entry, whose messages go to the group resource.
  void enter(const std::string& node_name, const std::string& group) const {
    ASSERT_EQ(test::change_group_definition(self, node_name, UtilityCommand::define, group), rc::ok);
    DirectoryEntry entry{.kind = Kind::group, .name = RESNAME(group)};
    ASSERT_EQ(test::ask_control_blocks(self, node_name, kind_code::directory, UtilityCommand::define,
                                       UtilitySource::live, group, entry),
              rc::ok);
  }

  static Answer ask(const Resource& from, std::string_view group, std::uint32_t handle, std::uint16_t index) {
    Answer answer;
    answer.body.handle = handle;
    answer.body.index = index;
    Call block = from.call(group, test::patience);
    answer.result = send_request(block, MessageType::group_expansion, sizeof answer.body, &answer.body);
    return answer;
  }

  // Every member, one request after the other, up to the last.
  static std::vector<std::string> members_of(const Resource& from, std::string_view group) {
    std::vector<std::string> found;
    Answer answer = ask(from, group, 0, 0);
    while (answer.result == rc::ok || answer.result == rc::last_member) {
      found.push_back(answer.body.member.str());
      if (answer.result == rc::last_member) break;
      answer = ask(from, group, answer.body.handle, answer.body.index);
    }
    if (answer.result != rc::last_member) found.push_back("result " + std::to_string(answer.result));
    return found;
  }

  test::Node other{"NODEB"};
};

// Groups that hold each other, on two nodes, and a member named in both: each is delivered once.
TEST_F(Expansion, NestedGroupsOnTwoNodesGiveEachMemberOnce) {
  make_groups("NODEA", {{"CREW", {{"R1.NODEA"}, {"R2.NODEB"}, {"G2.NODEB", SlotType::group}, {"R1.NODEA"}}},
                        {"EMPTY", {{"", SlotType::deleted}, {"", SlotType::deleted}}}});
  make_groups("NODEB", {{"G2", {{"R3.NODEB"}, {"CREW.NODEA", SlotType::group}, {"R1.NODEA"}}}});
  EXPECT_EQ(members_of(self, "CREW.NODEA"), (std::vector<std::string>{"R1.NODEA", "R2.NODEB", "R3.NODEB"}));
  EXPECT_EQ(ask(self, "EMPTY.NODEA", 0, 0).result, rc::group_is_empty);

  const Answer first = ask(self, "CREW.NODEA", 0, 0);
  ASSERT_EQ(first.result, rc::ok);
  const std::uint32_t handle = first.body.handle;
  EXPECT_EQ(first.body.index, 2);
  Resource stranger;
  ASSERT_EQ(stranger.open("STRANGER"), rc::ok);
  EXPECT_EQ(ask(stranger, "CREW.NODEA", handle, 2).result, rc::other_requesters_handle);
  const Answer third = ask(self, "CREW.NODEA", handle, 3);
  EXPECT_EQ(third.result, rc::last_member);
  EXPECT_EQ(third.body.member, "R3.NODEB") << "any member may be asked for";
  EXPECT_EQ(ask(self, "CREW.NODEA", handle, 4).result, rc::beyond_last_member);
  EXPECT_EQ(ask(self, "CREW.NODEA", handle, 1).result, rc::unknown_group_handle) << "the list is gone";
  const Answer again = ask(self, "CREW.NODEA", 0, 0);
  EXPECT_EQ(ask(self, "CREW.NODEA", again.body.handle, 0).result, rc::expansion_ended);

  // A body too short to hold a request would be read beyond its end: it is refused, and the next is served.
  Message short_request = new_message(MessageType::group_expansion, self.name(), "CREW.NODEA", 10);
  ASSERT_TRUE(short_request);
  ASSERT_EQ(deliver(short_request), rc::ok);
  const Message refusal = self.take(test::patience).message;
  ASSERT_TRUE(refusal);
  ASSERT_EQ(refusal->MSGTYPE, MessageType::refusal);
  EXPECT_EQ(refusal->body<RefusalData>()->reason, rc::bad_argument);
  EXPECT_EQ(ask(self, "CREW.NODEA", 0, 0).result, rc::ok);

  // A table that cannot be reached leaves its groups out.
  other.crash();
  EXPECT_EQ(members_of(self, "CREW.NODEA"), (std::vector<std::string>{"R1.NODEA", "R2.NODEB"}));
  ASSERT_TRUE(test::gets_logged(self, rc::group_not_read));
  EXPECT_NE(test::logged(self, rc::group_not_read).back().text.view().find("QEL_TQ_OPEN"),
            std::string_view::npos)
      << test::logged(self, rc::group_not_read).back().text.view();
}

// A requester that ends while it holds a list: the list is dropped, and its handle leads nowhere.
TEST_F(Expansion, TheListOfARequesterThatEndsIsDropped) {
  make_groups("NODEA", {{"CREW", {{"R1.NODEA"}, {"R2.NODEA"}}}});
  const std::filesystem::path handle_file = node.data() / "HANDLE";
  test::Child asker = node.run([&] {
    Resource own;
    ASSERT_EQ(own.open("ASKER"), rc::ok);
    const Answer first = ask(own, "CREW.NODEA", 0, 0);
    ASSERT_EQ(first.result, rc::ok);
    test::write_file(handle_file, std::to_string(first.body.handle));
    raise(SIGKILL);
  });
  EXPECT_FALSE(asker.passed());
  ASSERT_TRUE(test::gets_logged(self, rc::group_requester_ended));
  EXPECT_EQ(test::logged(self, rc::group_requester_ended).back().origin.view(), "ASKER.NODEA");
  const auto handle = static_cast<std::uint32_t>(std::stoul(test::read_file(handle_file)));
  // Held still, the list would give another requester rc::other_requesters_handle.
  EXPECT_EQ(ask(self, "CREW.NODEA", handle, 2).result, rc::unknown_group_handle);
  EXPECT_EQ(members_of(self, "CREW.NODEA"), (std::vector<std::string>{"R1.NODEA", "R2.NODEA"}));
}

// One send to a group, from either node: every member gets one copy from the sender, on either node.
TEST_F(Expansion, WhatIsSentToAGroupReachesEachMemberOnce) {
  make_groups("NODEA", {{"CREW", {{"R1.NODEA"}, {"R2.NODEA"}, {"G2.NODEB", SlotType::group}}}});
  make_groups("NODEB", {{"G2", {{"R3.NODEB"}, {"R1.NODEA"}, {"CREW.NODEA", SlotType::group}}}});
  Resource r1, r2;
  ASSERT_EQ(r1.open("R1"), rc::ok);
  ASSERT_EQ(r2.open("R2"), rc::ok);
  test::Signal ready;
  test::Child r3 = other.run([&] {
    Resource own;
    ASSERT_EQ(own.open("R3"), rc::ok);
    ready.post();
    // Copies until the test's last message, which comes behind them.
    std::multiset<std::string> senders;
    for (Message message = own.take(test::patience).message; message && as_text(message->data()) != "end";
         message = own.take(test::patience).message) {
      if (message->MSGTYPE == MessageType::data) senders.insert(message->MSGSRC.str());
    }
    // NODEA hands SENDER's message back, and the copy comes from NODEB itself.
    EXPECT_EQ(senders, (std::multiset<std::string>{"SENDER.NODEB", "TESTER.NODEA"}));
  });
  ASSERT_TRUE(ready.wait());

  const auto each_has_one_from = [&](std::string_view sender) {
    for (const Resource* member : {&r1, &r2}) {
      const Message copy = member->take(test::patience).message;
      ASSERT_TRUE(copy) << member->name();
      EXPECT_EQ(as_text(copy->data()), "to the crew");
      EXPECT_EQ(copy->MSGSRC.view(), sender);
      EXPECT_EQ(copy->MSGDST.view(), member->name());
    }
  };
  EXPECT_EQ(self.send("CREW.NODEA", text_bytes("to the crew")), rc::ok);
  each_has_one_from("TESTER.NODEA");
  test::Child sender = other.run([] {
    Resource own;
    ASSERT_EQ(own.open("SENDER"), rc::ok);
    EXPECT_EQ(own.send("CREW.NODEA", text_bytes("to the crew")), rc::ok);
  });
  EXPECT_TRUE(sender.passed());
  each_has_one_from("SENDER.NODEB");
  // So does an alert.
  TextAlert alert("GRP0001", "the crew is called");
  Call raised = self.call("CREW.NODEA", test::patience);
  EXPECT_EQ(QEL_ALERT(&raised, &alert.block), rc::ok);
  for (const Resource* member : {&r1, &r2}) {
    const Message copy = member->take(test::patience).message;
    ASSERT_TRUE(copy) << member->name();
    EXPECT_EQ(copy->MSGTYPE, MessageType::alert);
    ASSERT_NE(copy->body<AlertData>(), nullptr);
    EXPECT_EQ(copy->body<AlertData>()->alert.identifier.str(), "GRP0001");
  }

  EXPECT_EQ(self.send("R3.NODEB", text_bytes("end")), rc::ok);
  EXPECT_TRUE(r3.passed());
  EXPECT_FALSE(r1.take(no_wait).message) << "one copy each";
  EXPECT_FALSE(r2.take(no_wait).message) << "one copy each";

  // A group whose definition is removed is no destination any more.
  ASSERT_EQ(test::change_group_definition(self, "NODEA", UtilityCommand::remove, "CREW.NODEA"), rc::ok);
  EXPECT_EQ(self.send("CREW.NODEA", text_bytes("to nobody")), rc::unknown_destination);
  EXPECT_FALSE(r1.take(no_wait).message);
}

// NODEA hands what NODEB sends to its group back, and NODEB's router sends each member its copy, so that the
// copies for NODEB's own resources leave from their own node: without a receipt, with one, and with one of
// NODEB's members gone, whose failure the receipt gives.
TEST_F(Expansion, WhatTheOtherNodeSendsToAGroupLeavesFromThere) {
  make_groups("NODEA", {{"CREW", {{"R1.NODEA"}, {"R2.NODEB"}, {"G2.NODEB", SlotType::group}}}});
  make_groups("NODEB", {{"G2", {{"R3.NODEB"}, {"R1.NODEA"}, {"CREW.NODEA", SlotType::group}}}});
  Resource r1;
  ASSERT_EQ(r1.open("R1"), rc::ok);
  // The texts of the next `count` copies, each of which must come from SENDER.NODEB.
  const auto texts_of = [](const Resource& member, int count) {
    std::multiset<std::string> texts;
    for (; count > 0; --count) {
      const Message copy = member.take(test::patience).message;
      if (!copy) break;
      EXPECT_EQ(copy->MSGSRC.view(), "SENDER.NODEB") << member.name();
      EXPECT_EQ(copy->MSGDST.view(), member.name());
      texts.insert(std::string(as_text(copy->data())));
    }
    return texts;
  };
  test::Child sender = other.run([&] {
    Resource own, r2, r3;
    ASSERT_EQ(own.open("SENDER"), rc::ok);
    ASSERT_EQ(r2.open("R2"), rc::ok);
    ASSERT_EQ(r3.open("R3"), rc::ok);
    Call unreceipted = own.call("CREW.NODEA");
    unreceipted.answer_wanted = 0;
    const std::string_view first = "first";
    const SendBlock send{static_cast<std::uint32_t>(first.size()), first.data()};
    EXPECT_EQ(QEL_SEND(&unreceipted, &send), rc::ok);
    EXPECT_EQ(own.send("CREW.NODEA", text_bytes("second"), test::patience), rc::ok);
    EXPECT_EQ(texts_of(r2, 2), (std::multiset<std::string>{"first", "second"}));
    r2.purge();
    EXPECT_EQ(own.send("CREW.NODEA", text_bytes("third"), test::patience), rc::not_running);
    EXPECT_EQ(texts_of(r3, 3), (std::multiset<std::string>{"first", "second", "third"}));
  });
  EXPECT_EQ(texts_of(r1, 3), (std::multiset<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(sender.passed());
  EXPECT_FALSE(r1.take(no_wait).message) << "one copy each";
}

// NODEA has a partner PEER besides NODEB, which the test plays byte by byte.
class HandBacks : public Expansion {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB") + test::partner("PEER"));
    test::put_on_network(other, test::partner("NODEA"));
    other.start();
  }

  static test::RawConnection session_as_peer() {
    test::RawConnection peer(test::port_of("NODEA"));
    peer.send(test::session_request("NODEA", "PEER"));
    EXPECT_EQ(peer.receive(), test::Packet{test::Packet::positive});
    EXPECT_EQ(peer.receive(), transport::open_accepted);
    return peer;
  }

  // What a group's node sends back for a message to `group` from `sender`.
  static transport::Wire hand_back(std::string_view group, std::string_view sender, std::uint32_t sequence,
                                   bool receipted) {
    transport::Wire wire = transport::Wire::request(group, sender, "forged");
    wire->MSGTYPE = answer_to(MessageType::data);
    wire->MSGRC = rc::group_of_answering_node;
    wire->sequence = sequence;
    if (!receipted) wire->MSGFLAGS.clear(MessageFlag::answer_wanted);
    return wire;
  }
};

// A partner that hands back what no resource here sent it, or what came back already, has no copy sent for
// it; a hand-back of the group's own node is still expanded.
TEST_F(HandBacks, OnlyWhatLeftForThePartnerThatHandsItBackIsExpandedAndOnce) {
  make_groups("NODEA", {{"CREW", {{"R1.NODEA"}}}});
  make_groups("NODEB", {{"G2", {{"R3.NODEB"}, {"R1.NODEA"}}}});
  Resource r1;
  ASSERT_EQ(r1.open("R1"), rc::ok);
  test::Signal ready;
  test::Child r3 = other.run([&] {
    Resource own;
    ASSERT_EQ(own.open("R3"), rc::ok);
    ready.post();
    std::vector<std::string> texts;
    for (Message message = own.take(test::patience).message; message && as_text(message->data()) != "end";
         message = own.take(test::patience).message) {
      texts.emplace_back(as_text(message->data()));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"real"}));
  });
  ASSERT_TRUE(ready.wait());
  const test::RawConnection peer = session_as_peer();

  for (const std::string_view group : {"G2.NODEB", "CREW.NODEA", "G2.PEER"}) {
    for (const bool receipted : {false, true})
      peer.send(hand_back(group, self.name(), 1234, receipted).bytes);
  }
  EXPECT_EQ(self.send("G2.NODEB", text_bytes("real")), rc::ok);
  const Message copy = r1.take(test::patience).message;
  ASSERT_TRUE(copy);
  EXPECT_EQ(as_text(copy->data()), "real");
  EXPECT_EQ(copy->MSGSRC.view(), self.name());
  // The same hand-back once more, as PEER could have seen it pass.
  peer.send(hand_back("G2.NODEB", self.name(), copy->sequence, false).bytes);
  ASSERT_TRUE(test::eventually([&] { return test::logged(self, rc::no_such_request).size() == 7; }));
  for (const LogRecord& record : test::logged(self, rc::no_such_request))
    EXPECT_EQ(record.destination.view(), self.name());

  EXPECT_EQ(self.send("R3.NODEB", text_bytes("end")), rc::ok);
  EXPECT_EQ(self.send("R1.NODEA", text_bytes("end")), rc::ok);
  EXPECT_TRUE(r3.passed());
  const Message last = r1.take(test::patience).message;
  ASSERT_TRUE(last);
  EXPECT_EQ(as_text(last->data()), "end") << "nothing was sent for a forged hand-back";
}

}  // namespace
}  // namespace qel::groups
