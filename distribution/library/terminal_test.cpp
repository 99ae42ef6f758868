// A library member between two nodes as their operators see it, at real terminals: NODEA registers it,
// NODEB defines where it comes from and brings it up to date, and the answers come as alerts.
#include <cstring>
#include <fstream>

#include "distribution/support/clm_messages.h"
#include "qel/queues.h"
#include "tests/network/network.h"
#include "tests/session/session.h"

namespace qel::distribution {
namespace {

class AtTerminals : public test::NodeTest {
 protected:
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(other, test::partner("NODEA"));
    other.start();
  }

  std::unique_ptr<test::Session> session_of_b() const { return test::Session::on(other); }

  // Waits for the next alert, which the session finds only once it has come, and shows it. An alert that
  // was left with Escape must be gone first, or its panel would pass for the next one's.
  static bool open_next_alert(test::Session& session) {
    if (!session.no_longer_shows("Alerts still waiting")) return false;
    return test::eventually([&] {
      session.press({"F6"});
      if (!test::eventually([&] {
            const std::string screen = session.screen();
            return screen.find("Alerts still waiting") != std::string::npos ||
                   screen.find("No alerts are waiting.") != std::string::npos;
          })) {
        return false;
      }
      if (session.screen().find("Alerts still waiting") != std::string::npos) return true;
      session.press({"Enter"});
      return static_cast<bool>(session.no_longer_shows("No alerts are waiting."));
    });
  }

  static testing::AssertionResult next_alert_shows(test::Session& session, std::string_view text) {
    if (!open_next_alert(session)) return testing::AssertionFailure() << "no alert came";
    return session.shows(text);
  }

  // One of the next `count` alerts shows `text`, whichever came first.
  static testing::AssertionResult an_alert_shows(test::Session& session, std::string_view text, int count) {
    for (int alert = 0; alert < count; ++alert) {
      if (!open_next_alert(session)) break;
      if (session.screen().find(text) != std::string::npos) return testing::AssertionSuccess();
      session.press({"Escape"});
      if (!session.no_longer_shows("Alerts still waiting")) break;
    }
    return testing::AssertionFailure() << "no alert shows \"" << text << "\":\n" << session.screen();
  }

  test::Node other{"NODEB"};
};

TEST_F(AtTerminals, AMemberIsRegisteredDefinedAndMoved) {
  std::filesystem::create_directories(node.data() / "lib");
  std::ofstream(node.data() / "lib" / "memb.dat") << "the member of NODEA";

  test::Session a;
  ASSERT_TRUE(a.go_to("QELLMVU4", "Long name"));
  ASSERT_TRUE(a.fill_in("Node", "QELNODE"));
  ASSERT_TRUE(a.fill_in("Member", "MEMB"));
  ASSERT_TRUE(a.fill_in("File", "C:\\LIB\\MEMB.DAT"));
  ASSERT_TRUE(a.fill_in("Server", "QELDSRDS.NODEA"));
  a.command("%TABADDC");
  ASSERT_TRUE(a.shows("The distribution request was carried out."));
  ASSERT_TRUE(a.fill_in("Kind", "C"));
  a.command("%DSPMAIN");
  ASSERT_TRUE(a.shows("The record is shown."));
  a.press({"Enter"});
  ASSERT_TRUE(a.shows("0001"));

  const std::unique_ptr<test::Session> b = session_of_b();
  ASSERT_TRUE(b->go_to("QELLMVU5", "Long name"));
  ASSERT_TRUE(b->fill_in("Node", "QELNODE"));
  ASSERT_TRUE(b->fill_in("Member", "MEMB"));
  ASSERT_TRUE(b->fill_in("File", "C:\\COPY.DAT"));
  ASSERT_TRUE(b->fill_in("Server", "QELDSRDS.NODEA"));
  b->command("%TABADDD");
  ASSERT_TRUE(b->shows("The distribution request was carried out."));
  b->command("%MGETNXT");
  ASSERT_TRUE(b->shows("Kind . .  D"));
  b->command("%MGETNXT");
  ASSERT_TRUE(b->shows("There are no more records in the library table."));

  ASSERT_TRUE(b->go_to("QELLMVU2", "To pass a waiting update"));
  ASSERT_TRUE(b->fill_in("Levels", "0000"));
  b->command("%MOVUPDT");
  ASSERT_TRUE(b->shows("Request 1 was sent."));
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(other.data() / "copy.dat"); }));
  ASSERT_TRUE(next_alert_shows(*b, "the update was accepted"));
  b->press({"Escape"});
  ASSERT_TRUE(next_alert_shows(*b, "the transfer has ended"));
  EXPECT_EQ(test::read_file(other.data() / "copy.dat"), "the member of NODEA");
  b->press({"Escape"});

  // The definition has taken the levels of NODEA's registration; asked again with them, it is up to date.
  ASSERT_TRUE(b->go_to("QELLMVU5", "Long name"));
  ASSERT_TRUE(b->fill_in("Kind", "D"));
  b->command("%DSPMAIN");
  ASSERT_TRUE(b->shows("The record is shown."));
  b->press({"Enter"});
  ASSERT_TRUE(b->shows("Levels . . . . . .  0001"));
  ASSERT_TRUE(b->go_to("QELLMVU2", "To pass a waiting update"));
  b->command("%MOVUPDT");
  ASSERT_TRUE(b->shows("Request 2 was sent."));
  ASSERT_TRUE(next_alert_shows(*b, "The member is up to date: its levels match."));
  b->press({"Escape"});
  ASSERT_TRUE(b->go_to("QELLMVU3", "Central record"));
  b->command("%VERLMVR");
  ASSERT_TRUE(b->shows("Definition . . . .  0001"));

  ASSERT_TRUE(b->go_to("QELLMVU5", "Long name"));
  b->command("%ERASE");
  ASSERT_TRUE(b->confirm());
  ASSERT_TRUE(b->shows("The distribution request was carried out."));
  b->command("%ERASE");
  ASSERT_TRUE(b->confirm());
  ASSERT_TRUE(b->shows("There is no such record in the library table."));
}

// A definition that names the operator's own session as the one to notify: the update is told in the
// session's alerts, with the member and the request's number, and nothing is fetched until the operator
// passes it with that number.
TEST_F(AtTerminals, AnUpdateIsToldToTheSessionThatTheDefinitionNamesAndWaitsForItsPass) {
  std::filesystem::create_directories(node.data() / "lib");
  std::ofstream(node.data() / "lib" / "memb.dat") << "the member of NODEA";
  TableRecord central;
  std::memset(static_cast<void*>(&central), ' ', sizeof central);
  central.node = Node9(node.name());
  central.member = "MEMB";
  central.kind = static_cast<char>(RecordKind::central);
  central.server = "QELDSRDS.NODEA";
  central.file = FileField("C:\\LIB MEMB.DAT");
  central.level_1 = "0001";
  central.count_1 = central.count_2 = central.count_3 = central.update_number = 0;
  {
    OpenQueue table(self.name(), "QELLMT00.QELNODE", test::patience);
    ASSERT_EQ(table.add({reinterpret_cast<const std::byte*>(&central), sizeof central}), rc::ok);
  }

  const std::unique_ptr<test::Session> b = session_of_b();
  ASSERT_TRUE(b->go_to("QELLMVU5", "Long name"));
  ASSERT_TRUE(b->fill_in("Node", "QELNODE"));
  ASSERT_TRUE(b->fill_in("Member", "MEMB"));
  ASSERT_TRUE(b->fill_in("File", "C:\\COPY.DAT"));
  ASSERT_TRUE(b->fill_in("Server", "QELDSRDS.NODEA"));
  b->press({"Enter", "Enter"});
  ASSERT_TRUE(b->fill_in("Notify", "CONSOLE.NODEB"));
  ASSERT_TRUE(b->fill_in("Message", "LMN0001"));
  b->command("%TABADDD");
  ASSERT_TRUE(b->shows("The distribution request was carried out."));

  ASSERT_TRUE(b->go_to("QELLMVU2", "To pass a waiting update"));
  ASSERT_TRUE(b->fill_in("Levels", "0000"));
  b->command("%MOVUPDT");
  ASSERT_TRUE(b->shows("Request 1 was sent."));
  // The move utility's alert of the UACK comes beside the notification, in either order.
  ASSERT_TRUE(an_alert_shows(*b, "LMN0001", 2));
  ASSERT_TRUE(b->shows("MEMB"));
  EXPECT_FALSE(std::filesystem::exists(other.data() / "copy.dat"));
  b->press({"Escape"});

  // The pass names the requester that holds the update; one with another number is refused.
  ASSERT_TRUE(b->go_to("QELLMVU2", "To pass a waiting update"));
  ASSERT_TRUE(b->fill_in("Update request", "7"));
  ASSERT_TRUE(b->fill_in("Requester", "QELDSRDR.NODEB"));
  b->command("%MOVPASS");
  ASSERT_TRUE(b->shows("Request 2 was sent."));
  ASSERT_TRUE(an_alert_shows(*b, "The request number is not that of the waiting update.", 3));
  EXPECT_FALSE(std::filesystem::exists(other.data() / "copy.dat"));
  b->press({"Escape"});
  ASSERT_TRUE(b->go_to("QELLMVU2", "To pass a waiting update"));
  ASSERT_TRUE(b->fill_in("Update request", "1"));
  b->command("%MOVPASS");
  ASSERT_TRUE(b->shows("Request 3 was sent."));
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(other.data() / "copy.dat"); }));
  ASSERT_TRUE(an_alert_shows(*b, "the transfer has ended", 4));
  EXPECT_EQ(test::read_file(other.data() / "copy.dat"), "the member of NODEA");
}

}  // namespace
}  // namespace qel::distribution
