// A session's closing input, given to the table utility as its queue would give it.
#include <cstring>

#include "distribution/qellmru1/table_utility.h"
#include "tests/bare_node/bare_node.h"

namespace qel::distribution {
namespace {

class HeldTable : public TableUtility {
 public:
  using LibraryUtility::serve;
  std::size_t sessions_held() const { return screens_.size(); }
};

Message screen_input(ScreenFunction function, std::string_view command) {
  ScreenHeader header{};
  header.SDBFUNC = function;
  header.SDBVIEW = header.SDBDDEF = screen::view::QELLMVU4;
  header.SDBPTBL = screen::panel::QELLMS70;
  header.SDBKEY = screen_key::enter;
  header.SDBCMD = command;
  LibraryPanel panel;
  std::memset(static_cast<void*>(&panel), ' ', sizeof panel);
  panel.flags = {};  // not a first input, whose blank control bytes are answered at once
  header.SDBPDLEN = sizeof panel;
  const std::string data = std::string(as_text(bytes_of(header))).append(as_text(bytes_of(panel)));
  return new_message(MessageType::screen_input, "SESSION", "QELLMRU1", text_bytes(data));
}

// A blank command with Enter turns a page, but not in the input by which a session leaves: that input
// only ends the session's entry, so that the utility may end when it is idle.
TEST(ClosingInput, EndsTheSessionsEntryAndIsNotPaged) {
  const test::BareNode node;
  HeldTable utility;
  utility.serve(screen_input(ScreenFunction::input, "%NOSUCH"));
  ASSERT_EQ(utility.sessions_held(), 1U);
  utility.serve(screen_input(ScreenFunction::left, ""));
  EXPECT_EQ(utility.sessions_held(), 0U);
}

}  // namespace
}  // namespace qel::distribution
