// Distribution groups as operators keep them at real terminals, on two nodes joined by the network: the
// group tables made and erased, groups made on both nodes with nested members, listed, changed and erased.
#include <algorithm>

#include "distribution/groups/common/group_table.h"
#include "qel/queues.h"
#include "tests/network/network.h"
#include "tests/session/session.h"

namespace qel::groups {
namespace {

struct Line {
  std::string name;
  std::string type;  // blank: left as it is
};

class AtTerminals : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(other, test::partner("NODEA"));
    other.start();
  }

  std::unique_ptr<test::Session> session_of_b() const { return test::Session::on(other); }

  bool table_exists(std::string_view table) const {
    return test::eventually([&] { return OpenQueue(self.name(), table, test::patience).result() == rc::ok; });
  }

  // The member slots of a group of this node's table, as they are stored.
  std::vector<std::string> slots_of(std::string_view group) const {
    OpenQueue table(self.name(), "QELDTDGT.QELNODE", test::patience);
    const Text<group_key_length> key(group);
    GroupRecord record{};
    if (const Result failure = table.read(bytes_of(key), writable_bytes_of(record)))
      return {"result " + std::to_string(failure)};
    std::vector<std::string> slots;
    for (const MemberSlot& slot : record.slots) {
      if (slot.type == SlotType::unused) break;
      slots.push_back(std::string(1, static_cast<char>(slot.type.get())) + " " + slot.name.str());
    }
    return slots;
  }

  // Puts the cursor on member line `line`, counted from the top, by way of the node field.
  static testing::AssertionResult to_line(test::Session& session, std::string_view node_name, int line) {
    if (testing::AssertionResult filled = session.fill_in("Node", node_name); !filled) return filled;
    session.press({"Tab"});
    for (int down = 0; down < line; ++down) session.press({"Down"});
    return testing::AssertionSuccess();
  }

  // Marks the line at the cursor with F2.
  static testing::AssertionResult mark(test::Session& session) {
    session.press({"F2"});
    return session.cursor_on(">");
  }

  // Types the members into the lines from the top of the list, each marked.
  static testing::AssertionResult type_lines(test::Session& session, std::string_view node_name,
                                             const std::vector<Line>& lines) {
    if (testing::AssertionResult there = to_line(session, node_name, 0); !there) return there;
    for (const Line& line : lines) {
      session.fill(line.name);
      if (testing::AssertionResult marked = mark(session); !marked) return marked;
      session.press({"Tab"});
      if (!line.type.empty()) session.fill(line.type);
      session.press({"Tab"});
    }
    return testing::AssertionSuccess();
  }

  // The line of the screen that holds the member, with its result.
  static testing::AssertionResult line_shows(const test::Session& session, std::string_view member,
                                             std::string_view result) {
    if (!test::eventually([&] { return session.line_with(member).find(result) != std::string::npos; })) {
      return testing::AssertionFailure() << member << " without " << result << " on:\n" << session.screen();
    }
    return testing::AssertionSuccess();
  }

  // The members in the order in which the screen shows them.
  static std::vector<std::string> in_screen_order(const test::Session& session,
                                                  std::vector<std::string> members) {
    const std::string screen = session.screen();
    std::ranges::sort(members, {}, [&](const std::string& member) { return screen.find(member); });
    return members;
  }

  test::Node other{"NODEB"};
};

TEST_F(AtTerminals, GroupTablesAreCreatedAndErasedOnEitherNode) {
  test::Session a;
  ASSERT_TRUE(a.go_to("QELDTV01", "Records"));
  ASSERT_TRUE(a.fill_in("Records", "10"));
  a.command("%CREATE");
  ASSERT_TRUE(a.shows_message(rc::group_table_created));
  EXPECT_TRUE(a.shows("QELNODE")) << "a blank node is this node";
  EXPECT_TRUE(table_exists("QELDTDGT.QELNODE"));
  a.command("%CREATE");
  ASSERT_TRUE(a.shows_message(rc::group_table_exists));
  a.command("%ERASE");
  ASSERT_TRUE(a.confirm());
  ASSERT_TRUE(a.shows_message(rc::group_table_erased));
  a.command("%ERASE");
  ASSERT_TRUE(a.confirm());
  ASSERT_TRUE(a.shows_message(rc::group_table_not_open));
  EXPECT_NE(OpenQueue(self.name(), "QELDTDGT.QELNODE", test::patience).result(), rc::ok);

  ASSERT_TRUE(a.fill_in("Node", "NODEB"));
  a.command("%CREATE");
  ASSERT_TRUE(a.shows_message(rc::group_table_created));
  EXPECT_TRUE(table_exists("QELDTDGT.NODEB"));
}

TEST_F(AtTerminals, GroupsAreMadeListedChangedAndErased) {
  for (const std::string_view setup_resource : {"QELSURA0.QELNODE", "QELSURA0.NODEB"}) {
    TableDescription table = table_to_create(this_node_alias, 10);
    Call setup = self.call(setup_resource, test::patience);
    ASSERT_EQ(QEL_TABLE_INIT(&setup, &table), rc::ok);
  }
  {
    Resource r1;
    ASSERT_EQ(r1.open("R1"), rc::ok);
    test::Session a;
    ASSERT_TRUE(a.go_to("QELDGV01", "Result"));
    ASSERT_TRUE(a.fill_in("Group", "CREW"));
    ASSERT_TRUE(type_lines(a, "QELNODE",
                           {{"R1.NODEA"}, {"R2.NODEB"}, {"G2.NODEB", "GROUP"}, {"R1.NODEA"}, {"BAD NAME"}}));
    a.command("%A_GROUP");
    ASSERT_TRUE(a.shows_message(rc::group_request_done));
    EXPECT_TRUE(line_shows(a, "G2.NODEB", "VOM0000"));
    EXPECT_TRUE(line_shows(a, "BAD NAME", "VOM1344"));
    EXPECT_NE(a.screen().find("VOM1348"), std::string::npos) << a.screen();
    EXPECT_EQ(slots_of("CREW"), (std::vector<std::string>{"R R1.NODEA", "R R2.NODEB", "G G2.NODEB"}));

    const std::unique_ptr<test::Session> b = session_of_b();
    ASSERT_TRUE(b->go_to("QELDGV01", "Result"));
    ASSERT_TRUE(b->fill_in("Group", "G2"));
    ASSERT_TRUE(type_lines(*b, "", {{"R3.NODEB"}, {"R1.NODEA"}, {"CREW.NODEA", "GROUP"}}));
    b->command("%A_GROUP");
    ASSERT_TRUE(b->shows_message(rc::group_request_done));
    EXPECT_TRUE(line_shows(*b, "CREW.NODEA", "VOM0000"));

    // Each table's groups; the group at the cursor of B's list is listed from B's table.
    a.command("%L_GROUP");
    ASSERT_TRUE(a.shows("Enter lists the members"));
    EXPECT_TRUE(a.shows("CREW"));
    a.press({"Escape"});
    ASSERT_TRUE(a.shows("Result"));
    ASSERT_TRUE(a.fill_in("Node", "NODEB"));
    a.command("%L_GROUP");
    ASSERT_TRUE(a.shows("Enter lists the members"));
    ASSERT_TRUE(a.shows("G2"));
    a.press({"Enter"});
    ASSERT_TRUE(a.shows("R3.NODEB"));
    EXPECT_EQ(in_screen_order(a, {"R3.NODEB", "CREW.NODEA", "R1.NODEA"}),
              (std::vector<std::string>{"CREW.NODEA", "R1.NODEA", "R3.NODEB"}));
    EXPECT_TRUE(line_shows(a, "CREW.NODEA", "GROUP"));

    // The members sorted on the screen; the group keeps its order and still reaches R1 once.
    ASSERT_TRUE(a.fill_in("Group", "CREW"));
    ASSERT_TRUE(a.fill_in("Node", "QELNODE"));
    a.command("%L_MEMBER");
    ASSERT_TRUE(a.no_longer_shows("R3.NODEB"));
    EXPECT_EQ(in_screen_order(a, {"R2.NODEB", "R1.NODEA", "G2.NODEB"}),
              (std::vector<std::string>{"G2.NODEB", "R1.NODEA", "R2.NODEB"}));
    EXPECT_EQ(slots_of("CREW"), (std::vector<std::string>{"R R1.NODEA", "R R2.NODEB", "G G2.NODEB"}));
    // R2 and R3 are not there, which the send reports; R1 gets its copy all the same.
    self.send("CREW.NODEA", text_bytes("to the crew"));
    EXPECT_TRUE(r1.take(test::patience).message);
    EXPECT_FALSE(r1.take(no_wait).message);

    // The question before an erase; the second erase of the same member finds it no longer there.
    for (const std::string_view result : {"VOM0000", "VOM1350"}) {
      ASSERT_TRUE(to_line(a, "QELNODE", 2));
      ASSERT_TRUE(mark(a));
      a.command("%E_MEMBER");
      ASSERT_TRUE(a.shows("Erase members"));
      ASSERT_TRUE(a.confirm());
      EXPECT_TRUE(line_shows(a, "R2.NODEB", result));
    }
    EXPECT_EQ(slots_of("CREW"), (std::vector<std::string>{"R R1.NODEA", "D ", "G G2.NODEB"}));
    ASSERT_TRUE(to_line(a, "QELNODE", 3));
    a.fill("R4.NODEA");
    ASSERT_TRUE(mark(a));
    a.command("%A_MEMBER");
    EXPECT_TRUE(line_shows(a, "R4.NODEA", "VOM0000"));
    EXPECT_EQ(slots_of("CREW"), (std::vector<std::string>{"R R1.NODEA", "R R4.NODEA", "G G2.NODEB"}));

    a.command("%ERASE");
    ASSERT_TRUE(a.confirm());
    ASSERT_TRUE(a.shows_message(rc::group_request_done));
    EXPECT_EQ(slots_of("CREW"), (std::vector<std::string>{"result 426"})) << "the table is empty";
  }
  EXPECT_EQ(self.send("CREW.NODEA", text_bytes("to the crew")), rc::unknown_destination);
  restart();
  EXPECT_EQ(self.send("CREW.NODEA", text_bytes("to the crew")), rc::unknown_destination);
}

}  // namespace
}  // namespace qel::groups
