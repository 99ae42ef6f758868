// NODEA is the master, and NODEB a subsystem node.
#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "qel/security/msg.h"
#include "security/table_copy/table_files.h"
#include "security/testing/fixture.h"
#include "tests/network/network.h"
#include "tests/session/session.h"

namespace qel::security {
namespace {

// Hundreds of secured views are written and copied one by one, each with its syncs, which take minutes on a
// slow disk. What a sync protects is shown by the durability tests of the storage servers.
class TwoSecurityNodes : public test::NodeTest {
 protected:
  static void SetUpTestSuite() { platform::defer_syncs(); }
  // Each node gets the other as its partner. The second must know its master before it is started,
  // so its definition comes first.
  void prepare() override {
    test::put_on_network(node, test::partner("NODEB"));
    test::put_on_network(second, test::partner("NODEA"));
    second.define("[node]\nmaster_node = 'NODEA'\n");
    second.start();
  }

  // The node in the name sends the call to the server on NODEB. The request is taken by value
  // because QEL_SECU needs its address and the callers pass temporaries.
  Result ask_second(auto request) const {
    Call block = self.call("QELSCR00.NODEB");
    return QEL_SECU(&block, &request);
  }

  test::Node second{"NODEB"};
};

TEST_F(TwoSecurityNodes, TheSecondEnforcesWhatIsCopiedToIt) {
  // The master's table must hold the 299 views made below, ORDERS, and the control record, which
  // lies in the same table: 301 records.
  create_tables(self, "NODEA", 301);
  create_tables(self, "NODEB");
  add_ann(self, {"ORDERS"});
  std::vector<std::string> views;
  // Gives V101 to V399, enough to run past the first page, whose successor begins at V356.
  for (int number = 101; number < 400; ++number) views.push_back("V" + std::to_string(number));
  secure(self, view_family, views);
  ASSERT_EQ(ask(self, UserRequest{.action = UserAction::add,
                                  .user = "BOB",
                                  .node = "NODEB",
                                  .category = "PLANT",
                                  .view_set = "DAY"}),
            rc::ok);
  {
    test::Session admin;
    ASSERT_TRUE(admin.go_to("QELSCVMV", "Next page begins"));
    admin.press({"F5"});
    ASSERT_TRUE(admin.shows("Next page begins at  V356"));
    // One marked line is enough to make %DISPNXT ask before it leaves the page.
    admin.press({"F2"});
    admin.command("%DISPNXT");
    ASSERT_TRUE(admin.shows("Some lines are marked"));
    admin.press({"Enter"});
    ASSERT_TRUE(admin.shows("About V357"));
    admin.command("%COPYMF");
    ASSERT_TRUE(admin.fill_in("Node that gets the copy", "NODEB"));
    admin.press({"Enter"});
    ASSERT_TRUE(admin.shows_message(rc::file_copied));
  }
  // The pointer table is copied after the secured one, and V399 was added last. Once that name is
  // in the file on NODEB's disk, the copy has arrived.
  const std::string last_file = platform::lower_case(files_of(TableId::view_pointers).front().name.view());
  ASSERT_TRUE(test::eventually(
      [&] { return test::read_file(second.data() / last_file).find("V399") != std::string::npos; }));
  // The two answers belong together. A table without the record of V399 would leave it open, and a
  // missing table would refuse ORDERS as well.
  EXPECT_EQ(ask_second(AccessRequest{.user = "BOB", .name = "V399"}), rc::access_denied);
  EXPECT_EQ(ask_second(AccessRequest{.user = "BOB", .name = "ORDERS"}), rc::ok);

  // Each is known in his own subsystem only, until he is made global. A new password reaches the master too.
  EXPECT_EQ(ask_second(LogonRequest{.user = "ANN", .password = "OLD"}), rc::logon_refused);
  // BOB has no password yet, so he sets his first one on NODEB. The master still refuses him,
  // since his record is not global.
  EXPECT_EQ(ask_second(LogonRequest{.user = "BOB", .new_password = "NEW", .new_password_again = "NEW"}),
            rc::ok);
  EXPECT_EQ(log_on(self, "BOB", "NEW"), rc::logon_refused);
  ASSERT_EQ(
      ask(self, UserRequest{.action = UserAction::change, .user = "BOB", .scope = "G", .category = "PLANT"}),
      rc::ok);
  EXPECT_EQ(log_on(self, "BOB", "NEW"), rc::ok);
}

TEST_F(TwoSecurityNodes, ACopyThatTheMasterLacksCannotTakeOverAUser) {
  create_tables(self, "NODEA");
  // NODEB has room for one user only, which the steps below depend on.
  create_tables(self, "NODEB", 1);
  add_ann(self, {"ORDERS"});
  // The record is written straight into NODEB's table, past the server, so the master knows
  // nothing of it. It also takes the only place there.
  ASSERT_EQ(Table(self, TableId::users, "NODEB").add(UserRecord{.key = "ANN", .node = "NODEB"}), rc::ok);
  EXPECT_EQ(ask_second(LogonRequest{.user = "ANN", .new_password = "THIEF", .new_password_again = "THIEF"}),
            rc::logon_refused);
  EXPECT_EQ(log_on(self, "ANN", "OLD"), rc::ok);

  // The second node's table is full, until the stray copy is erased.
  const UserRequest bob{.action = UserAction::add, .user = "BOB", .node = "NODEB", .category = "PLANT"};
  EXPECT_EQ(ask(self, UserRequest(bob)), rc::security_table_full);
  // ANN has two records, the one in the master's tables and the stray one on NODEB. Two erasures
  // succeed, the third finds nobody, and BOB then fits in.
  for (const Result result : {rc::ok, rc::ok, rc::no_such_user}) {
    EXPECT_EQ(ask(self, UserRequest{.action = UserAction::erase, .user = "ANN", .node = "NODEB"}), result);
  }
  EXPECT_EQ(ask(self, UserRequest(bob)), rc::ok);
}

TEST_F(TwoSecurityNodes, OnlyTheTableFilesPassAndOnlyFromTheMastersUtilities) {
  // Sends a chunk head with no data behind it. A claimed value of 100 therefore announces
  // something that does not follow.
  const auto send_chunk = [](const Resource& sender, std::string_view file, std::uint32_t claimed = 0) {
    const ChunkHead head{claimed, claimed, 0, Text<13>::terminated(file)};
    ASSERT_EQ(sender.send("QELSCFXR.NODEB", bytes_of(head), usual_table_wait), rc::ok);
  };
  const std::vector<TableFile> views = files_of(TableId::views), pointers = files_of(TableId::view_pointers);
  const auto arrived = [this](std::string_view file) {
    return std::filesystem::exists(second.data() / platform::lower_case(file));
  };
  create_tables(self, "NODEA");

  // The file name is a valid one here; it is the sender that is not one of the master's utilities.
  send_chunk(self, views[0].name.view());
  self.purge();
  Resource utility;
  ASSERT_EQ(utility.open("QELSCMV0"), rc::ok);
  send_chunk(utility, "../X");
  send_chunk(utility, views[1].name.view(), 100);

  // Asks the file sender for one file to go to NODEB and hands back the result field of its
  // answer.
  const auto have_sent = [&](const FileName& file) -> Result {
    EXPECT_EQ(send_copy_request(utility, make_name(file_sender), {0, file, "NODEB"}), rc::ok);
    return utility.take(forever).message->body<CopyMasterRequest>()->result;
  };
  const FileName users = files_of(TableId::users).front().name;
  EXPECT_EQ(have_sent(users), msg::file_not_sent);
  EXPECT_EQ(have_sent(pointers[0].name), rc::ok);

  // The file that may pass is asked for last. Waiting for it gives the others time to turn up, so
  // that their absence afterwards means something.
  ASSERT_TRUE(test::eventually([&] { return arrived(pointers[0].name.view()); }));
  for (const std::string_view file : {views[0].name.view(), views[1].name.view(), users.view()})
    EXPECT_FALSE(arrived(file)) << file;
  EXPECT_FALSE(arrived("../X"));
}

}  // namespace
}  // namespace qel::security
