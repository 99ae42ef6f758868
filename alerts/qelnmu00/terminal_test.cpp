// The message-filter view as an operator uses it, at a real terminal.
#include "alerts/tables/messages.h"
#include "tests/session/session.h"

namespace qel::alerts {
namespace {

class FilterView : public qel::test::NodeTest {};

TEST_F(FilterView, WhatTheConversionRefusesIsNotWrittenAndThePanelComesBack) {
  qel::test::Session session;
  ASSERT_TRUE(session.go_to("QELNMV00", "Number . ."));
  ASSERT_TRUE(session.shows("QELNMFT0.NODEA"));
  // A read of a blank alert number names the field.
  session.command("%DISPLAY");
  ASSERT_TRUE(session.shows("The alert number of alert"));
  EXPECT_TRUE(session.cursor_on("Alert number"));

  ASSERT_TRUE(session.fill_in("Alert number", "4711"));
  for (const std::string_view label : {"Text 1", "Text 2", "Text 3", "Text 5", "Text 6", "Text 7"})
    ASSERT_TRUE(session.fill_in(label, "A"));
  session.command("%ADD");
  ASSERT_TRUE(session.shows_message(msg::too_many_text_keys));
  // Nothing was written.
  ASSERT_TRUE(session.fill_in("Text 7", ""));
  session.command("%DISPLAY");
  ASSERT_TRUE(session.shows_message(rc::keyed_queue_empty));

  ASSERT_TRUE(session.fill_in("Text 4", "F"));
  session.command("%ADD");
  ASSERT_TRUE(session.shows("The position code of alert"));
  EXPECT_TRUE(session.cursor_on("Text 4"));

  // Enter without a command shows the panel again, as it stands.
  session.press({"Enter"});
  ASSERT_TRUE(session.no_longer_shows("The position code of alert"));
  EXPECT_TRUE(session.shows("Text 4 . .  F"));
  ASSERT_TRUE(session.fill_in("Text 4", ""));
  session.command("%ADD");
  ASSERT_TRUE(session.shows_message(rc::item_added));
  session.command("%GETNEXT");
  ASSERT_TRUE(session.shows_message(rc::end_of_queue));
  session.command("%UNDO");
  EXPECT_TRUE(session.shows("There is no command %UNDO"));
}

}  // namespace
}  // namespace qel::alerts
