/*
 * Drives the security server with requests as a client would and checks the results, the answers
 * left in the requests and the state of the tables. SetUp creates the tables and the user ANN,
 * with the views ORDERS and STOCK, anew for each test. Within a test the steps build on each
 * other, so their order matters.
 */
#include "platform/files/file.h"
#include "security/secured_names/entries.h"
#include "security/testing/fixture.h"

namespace qel::security {
namespace {

// Hundreds of secured views are written one by one, each with its syncs, which take minutes on a slow disk.
// What a sync protects is shown by the durability tests of the storage servers.
class SecurityServer : public test::NodeTest {
 protected:
  static void SetUpTestSuite() { platform::defer_syncs(); }
  void SetUp() override {
    NodeTest::SetUp();
    create_tables(self, this_node(), 300);
    add_ann(self, {"ORDERS", "STOCK"});
  }

  MembersAnswer change_day(CategoryAction action, const std::vector<std::string>& names) {
    return change_members(self, view_family, action, "DAY", names);
  }
};

TEST(Scrambler, ComplementsAndSwapsAndLeavesAnOddLastByteInPlace) {
  // "abc" is 61 62 63 in hex. Complemented it is 9E 9D 9C, and swapping the first pair gives 9D 9E
  // 9C; the odd last byte is complemented but not moved.
  EXPECT_EQ(as_text(bytes_of(Scrambled<3>("abc"))), "\x9D\x9E\x9C");
  EXPECT_EQ(Scrambled<3>("abc").plain(), "abc");
  EXPECT_TRUE(Scrambled<3>().plain().blank());
}

TEST_F(SecurityServer, APasswordIsChosenCheckedAndExpired) {
  ASSERT_EQ(ask(self, UserRequest{.action = UserAction::add,
                                  .user = "BOB",
                                  .password = Password(),
                                  .home_view = "LOGS",
                                  .category = "PLANT"}),
            rc::ok);
  // The blank password is right for a user who has none yet, but it only lets him choose one.
  EXPECT_EQ(log_on(self, "BOB", ""), rc::new_password_needed);
  // A new password does not help when the old one is wrong, even while the stored hash is blank.
  EXPECT_EQ(log_on(self, "BOB", "GUESS", "MINE"), rc::logon_refused);
  // The same result as for a wrong password, so it does not tell whether the user exists.
  EXPECT_EQ(log_on(self, "NOBODY", "", "MINE"), rc::logon_refused);
  EXPECT_EQ(ask(self, LogonRequest{.user = "BOB", .new_password = "A", .new_password_again = "B"}),
            rc::new_passwords_differ);
  EXPECT_EQ(log_on(self, "BOB", "", "MINE"), rc::ok);
  // The blank password worked one step earlier and must have stopped working once MINE was set.
  EXPECT_EQ(log_on(self, "BOB", "", "THIEF"), rc::logon_refused);

  LogonRequest logon{.user = "BOB", .password = "MINE"};
  EXPECT_EQ(ask(self, logon), rc::ok);
  EXPECT_EQ(logon.home_view, "LOGS");
  EXPECT_TRUE(logon.password.blank());

  ASSERT_EQ(ask(self, UserRequest{.action = UserAction::expire, .user = "BOB"}), rc::ok);
  // The password is still right here, so the result differs from that of a wrong one.
  EXPECT_EQ(log_on(self, "BOB", "MINE"), rc::new_password_needed);
  ASSERT_EQ(ask(self,
                UserRequest{
                    .action = UserAction::change, .user = "BOB", .never_expires = "Y", .category = "PLANT"}),
            rc::ok);
  // The same expired password is accepted again, because never_expires is now "Y".
  EXPECT_EQ(log_on(self, "BOB", "MINE"), rc::ok);
  ASSERT_EQ(ask(self, UserRequest{.action = UserAction::erase, .user = "BOB"}), rc::ok);
  EXPECT_EQ(log_on(self, "BOB", "MINE"), rc::logon_refused);

  ASSERT_EQ(self.stop_resource("QELSCR00.QELNODE", forever), rc::ok);
  // The lifetime is read only at the start of the server, hence the restart.
  ASSERT_EQ(self.start_resource("QELSCR00.QELNODE", "LIFETIME=3", forever), rc::ok);
  logon = {.user = "ANN", .password = "OLD", .new_password = "NEW", .new_password_again = "NEW"};
  Call block = self.call(security_server);
  EXPECT_EQ(QEL_SECU(&block, &logon), rc::password_expires_soon);
  // The new password lasts 3 days, which is within the 7 days of warning. The seconds that have
  // passed since are rounded up to a full day, so the reason is still 3.
  EXPECT_EQ(block.reason, 3);
}

TEST_F(SecurityServer, AUserMustFitWhatExists) {
  const std::pair<UserRequest, Result> cases[] = {
      {{.action = UserAction::add, .user = "ANN", .category = "PLANT"}, rc::security_entry_exists},
      {{.action = UserAction::add, .user = "BOB", .category = "NONE"}, rc::no_such_category},
      {{.action = UserAction::add, .user = "BOB", .category = "PLANT", .view_set = "NONE"},
       rc::no_such_view_set},
      {{.action = UserAction::add, .user = "BOB", .node = "MARS", .category = "PLANT"},
       rc::not_a_security_node},
      {{.action = UserAction::change, .user = "BOB", .category = "PLANT"}, rc::no_such_user},
      {{.action = UserAction::display, .user = "BOB"}, rc::no_such_user},
  };
  // The table is const, so each case is copied and the copy can take the answer. No case succeeds,
  // so BOB stays unknown for the later ones.
  for (auto [request, result] : cases) EXPECT_EQ(ask(self, request), result);
}

TEST_F(SecurityServer, AViewIsGrantedByItsSetAndMarkButNeverBySlotOrByAMissingTable) {
  EXPECT_EQ(may_use(self, "ANN", "ORDERS"), rc::ok);
  EXPECT_EQ(may_use(self, "BOB", "ORDERS"), rc::access_denied);
  // BOB is no user at all, yet may use a view that is not secured.
  EXPECT_EQ(may_use(self, "BOB", "OPEN"), rc::ok);

  ProfileRequest profile{.user = "ANN"};
  ASSERT_EQ(ask(self, profile), rc::ok);
  EXPECT_EQ(profile.views[1].description.plain(), "About STOCK");
  // The displayed profile is sent back as the change, so only the mark differs.
  profile.action = ProfileAction::change;
  profile.views[1].mark = "?";
  EXPECT_EQ(ask(self, profile), rc::bad_access_mark);
  profile.views[1].mark = "N";
  EXPECT_EQ(ask(self, profile), rc::ok);
  // The mark denies STOCK although the view set still lists it.
  EXPECT_EQ(may_use(self, "ANN", "STOCK"), rc::access_denied);
  {
    SecuredTables tables(self, view_family, this_node());
    Text<20> description;
    ASSERT_EQ(Entries(view_family, tables).erase("ORDERS", description).result, rc::ok);
    ASSERT_EQ(Entries(view_family, tables).add("WAGES", description).result, rc::ok);
    SecuredRecord wages{"WAGES"};
    ASSERT_EQ(tables.secured.read(wages), rc::ok);
    // Makes sure that WAGES really got the slot that ORDERS had; otherwise the next check would
    // prove nothing.
    ASSERT_EQ(wages.slot, 0);
  }
  // The set still holds a member with slot 0, but with the stamp and checksum of ORDERS.
  EXPECT_EQ(may_use(self, "ANN", "WAGES"), rc::access_denied);
  EXPECT_EQ(members(self, view_family, "DAY"), "STOCK ");

  TableDescription views = describe_table(TableId::views, SetupFunction::remove).value();
  ASSERT_EQ(ask_setup(self, this_node(), views), rc::ok);
  // Even a view that was never secured is refused now, as a missing table must not be read as "not
  // secured".
  EXPECT_EQ(may_use(self, "ANN", "OPEN"), rc::security_table_unavailable);
}

TEST_F(SecurityServer, MembersAreAddedUpToAnUnknownOneOrRefusedWhole) {
  using enum CategoryAction;
  std::vector<std::string> many;
  for (std::size_t i = 0; i < most_members; ++i) many.push_back("V" + std::to_string(i));
  secure(self, view_family, many);

  EXPECT_EQ(change_day(add, {"V1", "STOCK"}), (MembersAnswer{rc::security_entry_exists}));
  // DAY already has two members, so this list would exceed the limit. It also shows that V1 was
  // not kept by the refused request above, which would have given security_entry_exists.
  EXPECT_EQ(change_day(add, many), (MembersAnswer{rc::too_many_members}));
  // V1 is kept, NONE stops the request as entry 2, and V2 is not tried.
  EXPECT_EQ(change_day(add, {"V1", "NONE", "V2"}), (MembersAnswer{rc::no_such_secured_view, 2}));
  // V2 is secured but was never a member, so there is no membership to renew.
  EXPECT_EQ(change_day(change, {"V2"}), (MembersAnswer{rc::no_such_secured_view, 1}));
  EXPECT_EQ(members(self, view_family, "DAY"), "ORDERS STOCK V1 ");

  // A set outlives its last member only while a user has it.
  EXPECT_EQ(change_day(erase, {"V1", "STOCK", "ORDERS"}).result, rc::ok);
  EXPECT_EQ(members(self, view_family, "DAY"), "");
  // The same list fits here, because NIGHT starts empty. No user has this set, so erasing its last
  // member removes it.
  EXPECT_EQ(change_members(self, view_family, add, "NIGHT", many).result, rc::ok);
  EXPECT_EQ(change_members(self, view_family, erase, "NIGHT", many).result, rc::ok);
  EXPECT_EQ(members(self, view_family, "NIGHT"), std::to_string(rc::no_such_view_set));
}

}  // namespace
}  // namespace qel::security
