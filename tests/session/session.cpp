#include "tests/session/session.h"

#include <cstdlib>
#include <memory>
#include <regex>

#include "platform/messages/messages.h"

namespace qel::test {

Session::Session(const std::string& name) : Terminal({"qel", "session", name}) {
  if (const testing::AssertionResult logo = shows("Press Enter to begin"); !logo) {
    throw std::runtime_error(logo.message());
  }
  press({"Enter"});
}

std::unique_ptr<Session> Session::on(const Node& node) {
  const std::string own = std::getenv("QEL_NODE");
  setenv("QEL_NODE", node.directory().c_str(), 1);
  auto session = std::make_unique<Session>();
  setenv("QEL_NODE", own.c_str(), 1);
  return session;
}

testing::AssertionResult Session::go_to(std::string_view view, std::string_view text_on_panel) {
  command(view);
  return shows(text_on_panel);
}

testing::AssertionResult Session::fill_in(std::string_view label, std::string_view text) {
  constexpr int most_fields = 200;
  if (testing::AssertionResult there = shows(label); !there) return there;
  for (int step = 0; step < most_fields; ++step) {
    const Place place = cursor();
    const std::string before = text_before(place);
    const std::size_t found = before.rfind(label);
    if (found != before.npos && before.find_first_not_of(" .:", found + label.size()) == before.npos) {
      fill(text);
      const Place behind{place.row, place.column + static_cast<int>(text.size())};
      if (eventually([&] { return cursor() == behind; })) return testing::AssertionSuccess();
      break;
    }
    press({"Tab"});
    if (!eventually([&] { return cursor() != place; })) break;
  }
  return testing::AssertionFailure() << "cannot fill in \"" << label << "\" on:\n" << screen();
}

testing::AssertionResult Session::shows_message(Result number) const {
  const std::vector<std::string> marks(most_inserts, "\n");
  const std::string text = platform::message_text(message_file::results, number, marks).value_or("");
  std::string pattern(platform::without_head(text));
  pattern = std::regex_replace(pattern, std::regex(R"([\\^$.|?*+()[\]{}])"), R"(\$&)");
  const std::regex wanted(std::regex_replace(pattern, std::regex(" *\n *"), ".*"));
  if (!pattern.empty() && eventually([&] { return std::regex_search(words_on_screen(), wanted); })) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "expected \"" << text << "\", but the screen is:\n" << screen();
}

testing::AssertionResult Session::confirm() {
  testing::AssertionResult asked = shows(") Yes, ");
  if (asked) press({"1", "Enter"});
  return asked;
}

// Of a pop-up only what is inside its box, so that its lines follow each other.
std::string Session::words_on_screen() const {
  static const std::regex outside_box("│[^│\n]*\n[^│\n]*│"), gaps("\\s+");
  return std::regex_replace(std::regex_replace(screen(), outside_box, " "), gaps, " ");
}

}  // namespace qel::test
