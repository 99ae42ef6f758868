// An operator at a real terminal, for the tests of screen utilities. Join a running node first.
//
//   test::Session session;                                  // `qel session`, past the logo
//   ASSERT_TRUE(session.go_to("QELOIVK0", "Key set . ."));  // a view, and a text that only its panel shows
//   ASSERT_TRUE(session.fill_in("Key set", "MYKEYS"));      // the input behind that label
//   session.command("%TADD");
//   ASSERT_TRUE(session.shows_message(653));
//
// Keys wait in the terminal until the session reads them, so only fill_in() needs the panel to be there. A
// message stays until the next answer: where the same one is expected twice, wait for another text too.
#pragma once

#include <memory>

#include "tests/node/node.h"
#include "tests/terminal/terminal.h"

namespace qel::test {

class Session : public Terminal {
 public:
  // Throws when the logo does not come. The home menu, or the logon panel, is next.
  explicit Session(const std::string& name = "CONSOLE");
  // A session of another node than the test's own: its terminal's programs find that node.
  static std::unique_ptr<Session> on(const Node& node);

  [[nodiscard]] testing::AssertionResult go_to(std::string_view view, std::string_view text_on_panel);
  // Tabs to the input that has only dots and blanks between `label` and itself, and replaces what it holds.
  // The text must be ASCII and fit without scrolling.
  [[nodiscard]] testing::AssertionResult fill_in(std::string_view label, std::string_view text);
  // Waits for the text of that message of VOM.MSG, with any inserts, on the message line or in a pop-up.
  [[nodiscard]] testing::AssertionResult shows_message(Result number) const;
  // Answers a pop-up that asks Yes or No, such as the one before unsaved changes are lost, with Yes.
  [[nodiscard]] testing::AssertionResult confirm();

 private:
  std::string words_on_screen() const;
};

}  // namespace qel::test
