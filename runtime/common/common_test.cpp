/*
 * Checks the parsing of start parameters, the composing and splitting of paths, the date and time
 * fields, and the exit code of a process. The tests share no data: each passes its own text and
 * buffers and compares what comes back. The date test also sets the time zone of the whole
 * process.
 */
#include "qel/common.h"

#include "platform/messages/messages.h"
#include "qel/resource.h"
#include "tests/support/support.h"

namespace qel {
namespace {

TEST(StartParameterParser, GivesEachKeywordItsValueOrItsStatus) {
  // N comes twice and the test expects abc, so the first value stands. NN is not in the table and
  // must neither match N nor fail the parse.
  const std::string_view text = R"(E="" ,n=abc  N=second T='a, b' L=70000,S=-3 BARE LONG=123456789 NN=x)";
  // Nine bytes hold eight characters and the terminator, so LONG's nine digits come out as
  // 12345678 with the status value_too_long.
  char name[9], spaced[9], cut[9], unused[9];
  std::int32_t large = 0;
  std::int16_t small = 0;
  StartKeyword table[] = {{"N", ValueType::text, 9, name},
                          {"T", ValueType::text, 9, spaced},
                          {"L", ValueType::long_number, 4, &large},
                          {"S", ValueType::number, 2, &small},
                          {"LONG", ValueType::text, 9, cut},
                          {"E", ValueType::text, 9, unused},
                          {"BARE", ValueType::text, 9, unused},
                          {"X", ValueType::text, 9, unused},
                          {}};
  ASSERT_EQ(_START_PARM_PARSER(table, text.data(), text.size()), rc::ok);
  EXPECT_STREQ(name, "abc");
  EXPECT_STREQ(spaced, "a, b");
  EXPECT_STREQ(cut, "12345678");
  EXPECT_EQ(large, 70000);
  EXPECT_EQ(small, -3);
  const Result statuses[] = {
      0, 0, 0, 0, rc::value_too_long, rc::empty_value, rc::keyword_without_equals, rc::keyword_absent};
  for (std::size_t i = 0; i < std::size(statuses); ++i) EXPECT_EQ(table[i].status, statuses[i]) << i;
  // The length of 6 ends the text right after abc, before any closing quote.
  EXPECT_EQ(_START_PARM_PARSER(table, "N=\"abc", 6), rc::unclosed_quote);
}

// A table that asks for a type the parser does not know gets, for that keyword, the text of a request of an
// unknown kind.
TEST(StartParameterParser, AnswersAnUnknownTypeAsARequestOfAnUnknownKind) {
  char value[9];
  StartKeyword table[] = {{"K", ValueType{7}, 9, value}, {}};
  _START_PARM_PARSER(table, "K=1", 3);
  EXPECT_EQ(platform::result_text(table[0].status),
            "VOM1020: The request is of a kind that the resource does not know.");
}

TEST(Paths, AreComposedFromConstantFields) {
  char path[50];
  std::uint16_t result = 1;
  // The blanks after DIST are dropped and the nine-character member name is cut to eight. The
  // result starts as 1 so that the 0 must have been written by the call.
  DMAKEPATH("C:\\DIST   ", 32, "MEMBER01X", "DAT", path, 0, &result);
  EXPECT_STREQ(path, "C:\\DIST\\MEMBER01.DAT");
  EXPECT_EQ(result, 0);
  _FNCAT("C:\\ignored", 3, "qelcbf01.vqf.x", path);
  EXPECT_STREQ(path, "C:\\qelcbf01.vqf");
  EXPECT_EQ(make_path("   ", "A B", "   "), "A");

  FileNameParts parts;
  // The dot in A.B belongs to the directory and must not start the extension.
  EXPECT_EQ(_PARSEFN("C:\\A.B\\ROUTES.TXT", &parts), rc::ok);
  EXPECT_EQ(make_path(parts.directory.view(), parts.name.view(), parts.extension.view()),
            "C:\\A.B\\ROUTES.TXT");
  EXPECT_EQ(_PARSEFN("LONGERTHAN8.TXT", &parts), rc::bad_argument);
}

TEST(DateAndTime, FillExactlyEightCharactersEach) {
  setenv("TZ", "UTC0", 1);
  tzset();
  // Sixteen places for two fields of eight; a terminator or an overrun would destroy the
  // exclamation mark.
  char fields[] = "................!";
  // 33 days after 1 January 1970 is 3 February, and 3723 seconds are 1 hour, 2 minutes and 3
  // seconds.
  const std::uint32_t seconds = 86400 * 33 + 3723;
  _COTDTE(&seconds, -1, fields, fields + 8);
  EXPECT_STREQ(fields, "02-03-7001:02:03!");
}

// A process's status keeps the low byte of its exit code; a failure must not come out as success.
TEST(ExitCodes, NameTheFailureAsFarAsAStatusCanAndNeverReadAsSuccess) {
  constexpr int status_values = 256;
  const struct {
    Result failure;
    // 2 * 256 has a low byte of zero and would read as success, so 1 is expected instead; 3001
    // leaves 185 and can stay.
    int exit_code;
  } cases[] = {{rc::ok, 0}, {rc::start_refused, rc::start_refused}, {3001, 3001}, {2 * status_values, 1}};
  for (const auto& [failure, exit_code] : cases) {
    EXPECT_EQ(exit_code_of(failure), exit_code) << failure;
    EXPECT_EQ(exit_code_of(failure) % status_values == 0, failure == rc::ok) << failure;
  }
}

}  // namespace
}  // namespace qel
