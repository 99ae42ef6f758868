// The group maintenance resource on a real node, asked by the test as the group utility asks it.
#include <cstring>

#include "distribution/groups/common/group_table.h"
#include "distribution/groups/testing/control_blocks.h"

namespace qel::groups {
namespace {

struct Entry {
  std::string name;
  SlotType type = SlotType::resource;
};

class Maintenance : public test::NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    // The table has to be there before the first request, since the resource opens it ahead of any
    // function; 20 groups are ample here.
    TableDescription table = table_to_create(this_node_alias, 20);
    Call setup = self.call("QELSURA0.QELNODE", test::patience);
    ASSERT_EQ(QEL_TABLE_INIT(&setup, &table), rc::ok);
    // R1 is the one member that runs, and its queue shows whether a send to the group was spread.
    ASSERT_EQ(member.open("R1"), rc::ok);
  }

  static qel::GroupMaintenance request(GroupFunction function, std::string_view group,
                                       const std::vector<Entry>& entries = {}) {
    qel::GroupMaintenance body{};
    body.group = group;
    body.function = function;
    body.count = static_cast<std::uint16_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      body.members[i].name = entries[i].name;
      body.members[i].type = entries[i].type;
    }
    return body;
  }

  Result ask(qel::GroupMaintenance& body) const {
    Call block = self.call("QELDGMR0.QELNODE", test::patience);
    return QEL_DISM(&block, &body);
  }
  // Drops the body and with it the code of each entry; a test that needs those keeps its own body
  // and calls the overload above.
  Result ask(GroupFunction function, std::string_view group, const std::vector<Entry>& entries = {}) const {
    qel::GroupMaintenance body = request(function, group, entries);
    return ask(body);
  }

  std::vector<std::string> members_of(std::string_view group) const {
    qel::GroupMaintenance body = request(GroupFunction::list_members, group);
    std::vector<std::string> names;
    // A failure comes back as a single text, so that a comparison with the expected names shows
    // the code.
    if (const Result failure = ask(body)) return {"result " + std::to_string(failure)};
    for (std::size_t i = 0; i < body.count; ++i) names.push_back(body.members[i].name.str());
    return names;
  }

  // What one send to the group brings R1.
  int copies_for_r1() const {
    // The send's result is left aside, because CREW also names members on NODEB, which this test
    // does not start. The copies are then taken without waiting, so they must be in R1's queue
    // once the send returns.
    self.send("CREW.NODEA", text_bytes("hello"));
    int copies = 0;
    while (member.take(no_wait).message) ++copies;
    return copies;
  }

  Resource member;
};

TEST_F(Maintenance, AGroupIsMadeListedChangedAndErased) {
  qel::GroupMaintenance crew = request(GroupFunction::add_group, "CREW",
                                       {{"R1.NODEA"},
                                        {"R2.NODEB"},
                                        {"G2.NODEB", SlotType::group},
                                        {"R1.NODEA"},
                                        {"BAD NAME"},
                                        {"R9.NODEA", SlotType(static_cast<char>('X'))}});
  // Three of the six entries are refused, yet the request succeeds: the faults show only in the
  // entries' codes.
  ASSERT_EQ(ask(crew), rc::ok);
  EXPECT_EQ(std::vector<Result>(crew.results, crew.results + 6),
            (std::vector<Result>{0, 0, 0, rc::member_repeated, rc::bad_member_name, rc::bad_member_type}));
  // This failure must not withdraw the directory entry made by the first request, which the send
  // further down relies on.
  EXPECT_EQ(ask(GroupFunction::add_group, "CREW"), rc::group_exists);
  EXPECT_EQ(members_of("CREW"), (std::vector<std::string>{"G2.NODEB", "R1.NODEA", "R2.NODEB"}));
  // The list is sorted for the answer only: the group still reaches its members.
  EXPECT_EQ(copies_for_r1(), 1);

  EXPECT_EQ(ask(GroupFunction::erase_members, "CREW", {{"R2.NODEB"}}), rc::ok);
  qel::GroupMaintenance again = request(GroupFunction::erase_members, "CREW", {{"R2.NODEB"}});
  // Erasing a member that is gone is no failure of the request, only of the entry.
  EXPECT_EQ(ask(again), rc::ok);
  EXPECT_EQ(again.results[0], rc::member_not_in_group);
  // The freed slot is taken again; then the group is full.
  std::vector<Entry> many{{"R5.NODEA"}};
  // R5 and the 62 names R10 to R71 make 63 entries for the 62 slots left beside R1 and G2. R5
  // takes slot 1, freed by R2; entry 61 takes slot 63, the last; entry 62 finds none.
  for (int i = 10; i < 72; ++i) many.push_back({"R" + std::to_string(i) + ".NODEA"});
  qel::GroupMaintenance filled = request(GroupFunction::add_members, "CREW", many);
  EXPECT_EQ(ask(filled), rc::ok);
  EXPECT_EQ(filled.results[60], rc::ok);
  EXPECT_EQ(filled.results[61], rc::ok);
  EXPECT_EQ(filled.results[62], rc::no_free_member_slot);
  EXPECT_EQ(members_of("CREW").size(), most_members);
  EXPECT_EQ(copies_for_r1(), 1);

  // A group may be made without members; listing it then answers with a code instead of an empty
  // success.
  EXPECT_EQ(ask(GroupFunction::add_group, "EMPTY"), rc::ok);
  EXPECT_EQ(members_of("EMPTY"),
            (std::vector<std::string>{"result " + std::to_string(rc::group_has_no_members)}));
  EXPECT_EQ(ask(GroupFunction::erase_group, "CREW"), rc::ok);
  // EMPTY is still in the table, so it is the missing key that is met here, not a table without
  // records. The entry sent along plays no part in listing or erasing.
  for (const GroupFunction function : {GroupFunction::list_members, GroupFunction::add_members,
                                       GroupFunction::erase_group, GroupFunction::erase_members}) {
    EXPECT_EQ(ask(function, "CREW", {{"R1.NODEA"}}), rc::no_such_group) << static_cast<int>(function);
  }
  // Erasing has to take the group out of the directory too, or the name would still be accepted as
  // a destination.
  EXPECT_EQ(self.send("CREW.NODEA", text_bytes("hello")), rc::unknown_destination);
  EXPECT_EQ(ask(GroupFunction::list_members, ""), rc::no_group_name);
  EXPECT_EQ(ask(GroupFunction::list_members, "TWO.PARTS"), rc::bad_group_name);
}

// A group whose definition stands in the node's configuration already, as one does that its owner's
// utility left behind, is registered with it, and reaches its members.
TEST_F(Maintenance, AGroupWhoseDefinitionIsThereAlreadyIsAdded) {
  // Only the definition is made, with no directory entry and no table record, so the add must find
  // it and supply the other two.
  ASSERT_EQ(test::change_group_definition(self, "NODEA", UtilityCommand::define, "CREW.NODEA"), rc::ok);
  EXPECT_EQ(ask(GroupFunction::add_group, "CREW", {{"R1.NODEA"}}), rc::ok);
  EXPECT_EQ(copies_for_r1(), 1);
  EXPECT_EQ(ask(GroupFunction::erase_group, "CREW"), rc::ok);
  // The erase removed the definition, so this add has to register the group again rather than rely
  // on what the first one found.
  EXPECT_EQ(ask(GroupFunction::add_group, "CREW", {{"R1.NODEA"}}), rc::ok) << "and made anew once erased";
  EXPECT_EQ(copies_for_r1(), 1);
}

// A body that is too short, or counts more entries than it has, is refused; the next request is served.
TEST_F(Maintenance, RequestsThatDoNotHoldTogetherAreRefused) {
  qel::GroupMaintenance counted = request(GroupFunction::add_group, "CREW");
  // 65 entries, one more than the body has room for; the reason of the refusal comes back as the
  // result of the call.
  counted.count = most_members + 1;
  EXPECT_EQ(ask(counted), rc::bad_argument);
  // The names of 64 slots alone need more than 100 bytes, so the resource gets no body from this
  // message. It is delivered by hand, as the usual call sends a whole body, and the refusal is
  // taken from the queue.
  Message short_request = new_message(MessageType::group_maintenance, self.name(), "QELDGMR0.QELNODE", 100);
  ASSERT_TRUE(short_request);
  ASSERT_EQ(deliver(short_request), rc::ok);
  const Message refusal = self.take(test::patience).message;
  ASSERT_TRUE(refusal);
  ASSERT_EQ(refusal->MSGTYPE, MessageType::refusal);
  EXPECT_EQ(refusal->body<RefusalData>()->reason, rc::bad_argument);
  // Shows that the resource still runs, and that the refused request for CREW left no group
  // behind.
  EXPECT_EQ(ask(GroupFunction::add_group, "CREW", {{"R1.NODEA"}}), rc::ok);
}

}  // namespace
}  // namespace qel::groups
