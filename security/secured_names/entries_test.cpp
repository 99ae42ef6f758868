/*
 * Runs adds through two sets of open tables to show that a half-finished entry is completed, and
 * that a refused add leaves the control record free for others.
 */
#include "security/secured_names/entries.h"

#include "security/testing/fixture.h"

namespace qel::security {
namespace {

using SecuredEntries = test::NodeTest;

TEST_F(SecuredEntries, AnAddMendsWhatAnEarlierOneLeftAndARefusalHoldsNothing) {
  // Three records leave room for two names, since the control record takes one place.
  create_tables(self, this_node(), 3);
  SecuredTables tables(self, view_family, this_node()), other(self, view_family, this_node());
  const auto add = [&](SecuredTables& through, const LongName& name) {
    Text<20> description = "Some view";
    return Entries(view_family, through).add(name, description).result;
  };
  // A slot that the map does not know to be taken.
  ASSERT_EQ(tables.pointers->add(PointerRecord{.key = 0, .name = "STRAY"}), rc::ok);
  ASSERT_EQ(add(tables, "FIRST"), rc::ok);
  // The stray pointer sits in slot 0, so FIRST must have been given slot 1.
  PointerRecord pointer{1};
  ASSERT_EQ(tables.pointers->read(pointer), rc::ok);
  EXPECT_EQ(pointer.name, "FIRST");

  EXPECT_EQ(add(tables, "FIRST"), rc::security_entry_exists);
  // This succeeds only if the refused add before it has let go of the control record.
  EXPECT_EQ(add(other, "SECOND"), rc::ok);
  EXPECT_EQ(add(other, "THIRD"), rc::security_table_full);

  // Without its pointer FIRST is incomplete, so the same add now succeeds.
  ASSERT_EQ(tables.pointers->remove(pointer), rc::ok);
  EXPECT_EQ(add(tables, "FIRST"), rc::ok);
  EXPECT_EQ(tables.pointers->read(pointer), rc::ok);
}

}  // namespace
}  // namespace qel::security
