/*
 * Opens a list with rows of two characters and a window of two rows, then checks drawing, paging,
 * reading and the error words.
 */
#include "qel/edit_lists.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(EditLists, RowsAreReadInTurnAndFailuresAreLeftInTheErrorWords) {
  std::string window(4, '?'), row(2, '?');
  char* const buffer = row.data();
  const EditHandle list = _EDITOPEN("list", 2, 2, window.data(), 0, 0);
  for (const char* text : {"a", "bbb", "c"}) _EDITAPND(list, text);
  _EDITRFSH(list, 2);
  EXPECT_EQ(window, "bbc ");
  // A full step back from 2 would be four bytes, so the window stops at 0.
  _EDITPAGE(list, PageDirection::backward);
  EXPECT_EQ(window, "a bb");

  _SE_RESET(list, 2);
  for (const char* expected : {"bb", "c "}) {
    _EDITRNXT(list, &buffer);
    EXPECT_EQ(row, expected);
  }
  EXPECT_EQ(_SE_ECODE, rc::ok);
  // Both rows from position 2 on have been read.
  _EDITRNXT(list, &buffer);
  EXPECT_EQ(_SE_ECODE, rc::end_of_list);

  _EDITSTOP();
  _EDITREAD(list, 0, &buffer);
  EXPECT_EQ(_SE_ECODE, rc::bad_argument);
}

}  // namespace
}  // namespace qel
