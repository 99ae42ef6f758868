/*
 * Feeds hand-built alert messages to read_alert and insert_text, and gives the text functions
 * strings whose cuts are counted out in advance. alert_data turns a list of values into the bytes
 * of a message, and read_alert's result then goes on to insert_text. Because a value's stated
 * length is separate from its bytes, a test can make a form promise more than arrives. Inserts are
 * views into the message bytes, so those bytes stay in a named variable while the inserts are
 * looked at.
 */
#include "alerts/qelahr00/alert_text.h"

#include <cstring>

#include "tests/support/support.h"

namespace qel::alerts {
namespace {

struct Value {
  std::string type;
  std::string bytes;
  std::uint16_t length;  // as its form says
};

// The data part of an alert message as the core builds it, with forms that may say more than there is.
std::vector<std::byte> alert_data(std::string_view identifier, const std::vector<Value>& values) {
  AlertData head{};
  head.alert.identifier = identifier;
  // The count is of all the values given, so a message can announce more inserts than the reader
  // keeps.
  head.alert.insert_count = static_cast<std::uint16_t>(values.size());
  std::string data(as_text(bytes_of(head)));
  // All forms come before the first value. A value is thus found by adding up the lengths before
  // it, which is why only a last value is given too great a length here.
  for (const Value& value : values) {
    AlertInsertForm form{};
    form.type = value.type;
    form.length = value.length;
    data += as_text(bytes_of(form));
  }
  for (const Value& value : values) data += value.bytes;
  const ByteView bytes = text_bytes(data);
  return {bytes.begin(), bytes.end()};
}

std::string number_bytes(auto number) {
  return std::string(reinterpret_cast<const char*>(&number), sizeof number);
}

TEST(ReceivedAlerts, KeepEightInsertsAndOnlyTheBytesThatArrived) {
  std::vector<Value> values;
  for (int insert = 0; insert < 11; ++insert) values.push_back({"cs", "ab", 2});
  // This is the twelfth insert, beyond the eight that are kept, so its length does not show in
  // this alert. The two-insert message below is the one that reaches such a value.
  values.push_back({"cs", "end", 40});  // runs past the data
  const std::vector<std::byte> data = alert_data("TST1234E", values);
  const std::optional<ReceivedAlert> alert = read_alert(data);
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->identifier, "TST1234E");
  ASSERT_EQ(alert->inserts.size(), most_handled_inserts);
  for (const ReceivedInsert& insert : alert->inserts) EXPECT_EQ(insert.value, "ab");

  // The last value runs past the data: it keeps what arrived.
  const std::vector<std::byte> two = alert_data("TST1234E", {{"cs", "ab", 2}, {"cs", "end", 40}});
  EXPECT_EQ(read_alert(two)->inserts.back().value, "end");
  // Forms that do not all fit leave no values to read.
  std::vector<std::byte> cut = alert_data("TST1234E", {{"us", number_bytes(std::uint16_t{7}), 2}});
  // What stays is the head, which still counts one insert, and two bytes of that insert's form.
  cut.resize(sizeof(AlertData) + 2);
  EXPECT_TRUE(read_alert(cut)->inserts.empty());
  EXPECT_FALSE(read_alert(ByteView(data).first(sizeof(AlertData) - 1)));
}

TEST(ReceivedAlerts, InsertsBecomeTextsByTheirTypesWithinTheirLengths) {
  const std::string long_text(100, 'x');
  // Type codes count in either case, as "US" shows. Of three bytes a "ch" gives the first, of 100
  // a "cs" gives 79, and an "az" ends at its zero byte although six bytes came.
  const struct {
    Value value;
    std::string text;
  } cases[] = {
      {{"ss", number_bytes(std::int16_t{-5}), 2}, "-5"},
      {{"US", number_bytes(std::uint16_t{65535}), 2}, "65535"},
      {{"si", number_bytes(std::int16_t{-300}), 2}, "-300"},
      {{"ui", number_bytes(std::uint16_t{300}), 2}, "300"},
      {{"sl", number_bytes(std::int32_t{-70000}), 4}, "-70000"},
      {{"ul", number_bytes(std::uint32_t{4'000'000'000}), 4}, "4000000000"},
      {{"us", std::string("\x07", 1), 1}, "7"},  // a value read no further than its length
      {{"ch", "xyz", 3}, "x"},
      {{"cs", long_text, 100}, long_text.substr(0, 79)},
      {{"az", std::string("abc\0zz", 6), 6}, "abc"},
  };
  for (const auto& [value, text] : cases) {
    const std::vector<std::byte> data = alert_data("TST1234E", {value});
    const std::optional<ReceivedAlert> alert = read_alert(data);
    ASSERT_TRUE(alert && alert->inserts.size() == 1) << value.type;
    EXPECT_EQ(insert_text(alert->inserts.front()), text) << value.type;
  }
}

TEST(AlertTexts, DateAndTimeFollowTheCountryAndItsClock) {
  CountryRecord country{};
  country.date_order = DateOrder::day_month_year;
  country.date_separator = ".";
  country.time_separator = ":";
  country.twenty_four_hours = 0;
  country.before_noon = "am";
  country.after_noon = "pm";
  std::tm moment{};
  // tm_year counts from 1900 and tm_mon from zero, so 126 and 11 mean December 2026, written 12
  // and 26.
  moment.tm_year = 126;
  moment.tm_mon = 11;
  moment.tm_mday = 29;
  // On a twelve-hour clock, hours 0 and 12 both show as 12 and only the word behind them tells
  // them apart; 13 becomes 01.
  const struct {
    int hour;
    std::string line;
  } cases[] = {
      {0, "29.12.26  00:30:05 am  "}, {12, "29.12.26  12:30:05 pm  "}, {13, "29.12.26  01:30:05 pm  "}};
  moment.tm_min = 30;
  moment.tm_sec = 5;
  for (const auto& [hour, line] : cases) {
    moment.tm_hour = hour;
    EXPECT_EQ(AHR_DATE_TIME(country, moment), line);
  }
  // On the 24-hour clock the word for the half of the day is gone, and the two closing blanks
  // follow the seconds directly.
  country.twenty_four_hours = 1;
  country.date_order = DateOrder::year_month_day;
  moment.tm_hour = 13;
  EXPECT_EQ(AHR_DATE_TIME(country, moment), "26.12.29  13:30:05  ");
}

TEST(AlertTexts, BeginWithTheIdentifierOnceAndFitTheirArea) {
  const AlertIdentifier identifier("TST1234E");
  EXPECT_EQ(AHR_PREFIX_ID("Pump stopped", identifier), "TST1234: Pump stopped");
  // The component and number alone count as the identifier already being there, even without the
  // ": " behind them.
  EXPECT_EQ(AHR_PREFIX_ID("TST1234 said so", identifier), "TST1234 said so");
  // The prefix takes 9 characters, so 2009 would be needed; the text is cut to the 971 that fit
  // before the terminator.
  EXPECT_EQ(AHR_PREFIX_ID(std::string(2000, 'x'), identifier).size(), longest_alert_text);
  const std::vector<std::string> inserts =
      AHR_PREP_INSERTS(ReceivedAlert{identifier, {}}, "29.12.26  13:30:05  ", "TESTER.NODEA");
  // An alert without inserts still gives insert 0. The two blanks before the origin are those that
  // end the date and time line.
  EXPECT_EQ(inserts, std::vector<std::string>{"29.12.26  13:30:05  TESTER.NODEA"});
}

TEST(AlertTexts, LinesAreCutAfterTheirLastLateBlankOrAtTheirWidth) {
  // A blank at column 50: the line ends after it, and the word behind goes on the next line.
  const std::string late = std::string(49, 'a') + " " + std::string(40, 'b');
  // The blank stays at the end of its line, so only the line end is added: 50 characters, then the
  // 40 of the next word.
  EXPECT_EQ(wrapped(late), std::string(49, 'a') + " \n" + std::string(40, 'b'));
  // Blanks only up to column 40: cut after 78 characters, with a blank and a line end added.
  const std::string early = std::string(39, 'a') + " " + std::string(50, 'b');
  // A blank in column 40 itself is not late enough. The 90 characters split into 78 and 12.
  EXPECT_EQ(wrapped(early), early.substr(0, 78) + " \n" + early.substr(78));
  EXPECT_EQ(wrapped("one\r\ntwo"), "one\r\ntwo");
  // Wrapping makes a text longer, so the limit has to hold for the result and not just for the
  // input.
  EXPECT_LE(wrapped(std::string(2000, 'x')).size(), longest_alert_text);
}

TEST(AlertTexts, RowsHoldSixteenLinesAndDropTheRest) {
  std::string text;
  for (int line = 0; line < 30; ++line) text += "line " + std::to_string(line) + "\r\n";
  const AlertTextRecord record = AHR_ROWS(text);
  const std::string_view rows = as_text(bytes_of(record));
  EXPECT_EQ(rows.substr(0, 7), "line 0 ");
  EXPECT_EQ(rows.substr(15 * alert_row_width, 8), "line 15 ");
  // When all sixteen rows are used there is no ending zero byte, so a reader of the record must
  // also stop at its size.
  EXPECT_EQ(rows.find('\0'), std::string_view::npos);

  const AlertTextRecord short_one = AHR_ROWS(std::string(79, 'x'));
  const std::string_view first = as_text(bytes_of(short_one));
  // The line of 78 is filled with two blanks to the row width of 80. The last row is not filled:
  // its zero byte comes right after the text.
  EXPECT_EQ(first.substr(0, alert_row_width), std::string(78, 'x') + "  ");
  EXPECT_EQ(first.substr(alert_row_width, 2), std::string("x\0", 2));
}

TEST(AlertTexts, ANameEndsAtItsFirstBlank) {
  EXPECT_EQ(AHR_COPY_NAME(Text<18>("PRINTER1 REST")), "PRINTER1");
  // Without a blank, 17 of the 18 characters are taken and the R is dropped.
  EXPECT_EQ(AHR_COPY_NAME(Text<18>("ABCDEFGHIJKLMNOPQR")), "ABCDEFGHIJKLMNOPQ");
}

}  // namespace
}  // namespace qel::alerts
