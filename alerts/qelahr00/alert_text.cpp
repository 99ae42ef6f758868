/*
 * Turns the bytes of an alert into data and its text into the forms that are printed and queued.
 * read_alert splits the message into inserts, which AHR_PREP_INSERTS makes into strings behind a
 * first one with the date, time and origin. The message fetched with them gets its identifier from
 * AHR_PREFIX_ID, is broken into lines by wrapped, and is laid out for the queue by AHR_ROWS. The
 * functions keep no state between calls, and lengths claimed by an alert are checked against what
 * arrived.
 */
#include "alerts/qelahr00/alert_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qel::alerts {
namespace {

constexpr std::size_t identifier_start = 7;  // component and number
// A blank counts as a place to break only from the 41st character on, so that an early blank does
// not leave a very short line.
constexpr std::size_t break_after_column = 40;
constexpr WideChar line_feed = u'\n', carriage_return = u'\r', blank = u' ', double_byte_blank = 0x8140;

// The text up to its first zero.
std::string_view terminated(std::string_view text) { return text.substr(0, text.find('\0')); }

// The longest beginning of at most `most` bytes that ends on a whole character; a character cut in two
// becomes a blank. A move from the start of both texts has no other outcome: its status says no more than
// whether that blank was needed.
std::string whole_characters(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  // One byte more than is kept, for the terminator.
  std::string cut(most + 1, '\0');
  const std::string source(text.substr(0, most));
  QEL_MOVECHR(cut.data(), 0, source.c_str(), 0, static_cast<std::uint16_t>(most), nullptr);
  cut.resize(most);
  return cut;
}

// A number of `width` bytes, read from no more bytes than the value has.
template <class Number>
Number number_of(std::string_view value) {
  // Zeroed first, so that a value shorter than the number leaves the other bytes 0: on a
  // little-endian machine the single byte 7 reads as 7. Of a longer value only the first bytes
  // count.
  Number number{};
  std::memcpy(&number, value.data(), std::min(value.size(), sizeof number));
  return number;
}

template <class... Values>
std::string formatted(const char* format, Values... values) {
  char text[insert_area];
  // snprintf returns the length the whole text would have had, or a negative number on an error.
  // The clamp makes those the part that was written and an empty string.
  const int length = std::snprintf(text, sizeof text, format, values...);
  return std::string(text,
                     static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1)));
}

std::string mark_of(const Text<8>& mark) { return mark.str(); }

}  // namespace

// Gives nothing only when the head itself is incomplete. If the forms do not fit, the alert is
// returned without inserts. Head and forms are copied out, since the data need not be aligned for
// them.
std::optional<ReceivedAlert> read_alert(ByteView data) {
  if (data.size() < sizeof(AlertData)) return std::nullopt;
  AlertData head;
  std::memcpy(&head, data.data(), sizeof head);
  ReceivedAlert alert{head.alert.identifier, {}};
  const std::size_t count = head.alert.insert_count;
  // Uses the full count, though fewer inserts may be kept: with twelve sent, the values begin
  // behind twelve forms, not eight.
  const std::size_t forms_end = sizeof head + count * sizeof(AlertInsertForm);
  // The values follow all the forms; when those do not fit, no value does.
  if (forms_end > data.size()) return alert;
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  std::size_t value_at = forms_end;
  for (std::size_t index = 0; index < std::min(count, most_handled_inserts); ++index) {
    AlertInsertForm form;
    std::memcpy(&form, data.data() + sizeof head + index * sizeof form, sizeof form);
    // value_at moves on by the claimed lengths and may pass the end, where substr would throw.
    // With 24 bytes of values, one that claims 500 at offset 6 gets 18 bytes, and the next, due at
    // 506, is empty.
    const std::size_t start = std::min(value_at, bytes.size());
    alert.inserts.push_back(
        {form, bytes.substr(start, std::min<std::size_t>(form.length, bytes.size() - start))});
    value_at += form.length;
  }
  return alert;
}

std::string insert_text(const ReceivedInsert& insert) {
  // Sets the bit that tells small ASCII letters from capitals, so US and us are the same type.
  const auto lower = [](char letter) { return static_cast<char>(letter | ('a' - 'A')); };
  const std::string type{lower(insert.form.type[0]), lower(insert.form.type[1])};
  const std::string_view value = insert.value;
  if (type == "ss" || type == "si") return formatted("%hi", number_of<std::int16_t>(value));
  if (type == "us" || type == "ui") return formatted("%hu", number_of<std::uint16_t>(value));
  if (type == "sl") return formatted("%li", static_cast<long>(number_of<std::int32_t>(value)));
  if (type == "ul") return formatted("%lu", static_cast<unsigned long>(number_of<std::uint32_t>(value)));
  if (type == "ch") return std::string(value.substr(0, 1));
  // Any other type is taken as text up to its first zero, with one byte of the insert area left
  // for the terminator.
  return whole_characters(terminated(value), insert_area - 1);
}

std::string AHR_DATE_TIME(const CountryRecord& country, const std::tm& moment) {
  const char date_separator = static_cast<char>(country.date_separator[0]);
  const char time_separator = static_cast<char>(country.time_separator[0]);
  const int year = moment.tm_year % 100, month = moment.tm_mon + 1, day = moment.tm_mday;
  // Month first is the order for any value other than the two tested below.
  std::array<int, 3> parts{month, day, year};
  if (country.date_order == DateOrder::day_month_year) parts = {day, month, year};
  if (country.date_order == DateOrder::year_month_day) parts = {year, month, day};
  constexpr std::size_t most_date = 12, most_mark = 8;
  std::string line =
      formatted("%02d%c%02d%c%02d", parts[0], date_separator, parts[1], date_separator, parts[2])
          .substr(0, most_date);
  const bool twelve_hours = country.twenty_four_hours == 0;
  constexpr int noon = 12;
  int hour = moment.tm_hour;
  // With a twelve-hour clock 15 becomes 03 and gets the mark for after noon; with a 24-hour clock
  // it stays 15 without a mark.
  if (twelve_hours && hour > noon) hour -= noon;
  line += "  ";
  line += formatted("%02d%c%02d%c%02d", hour, time_separator, moment.tm_min, time_separator, moment.tm_sec)
              .substr(0, most_date);
  if (twelve_hours) {
    line += ' ';
    line += mark_of(moment.tm_hour >= noon ? country.after_noon : country.before_noon).substr(0, most_mark);
  }
  return line + "  ";
}

// The order fixes the numbers in the message file: the date, time and origin are %1, and the
// alert's inserts follow from %2.
std::vector<std::string> AHR_PREP_INSERTS(const ReceivedAlert& alert, std::string_view date_time,
                                          std::string_view origin) {
  std::vector<std::string> texts{
      whole_characters(std::string(date_time) + std::string(origin), insert_area - 1)};
  for (const ReceivedInsert& insert : alert.inserts) texts.push_back(insert_text(insert));
  return texts;
}

// A message that already begins with TST1234 is not marked twice; another gets "TST1234: " in
// front. Both are cut to the longest text.
std::string AHR_PREFIX_ID(std::string_view text, const AlertIdentifier& identifier) {
  const std::string start(identifier.raw().substr(0, identifier_start));
  if (text.substr(0, identifier_start) == start) return whole_characters(text, longest_alert_text);
  return whole_characters(start + ": " + std::string(text), longest_alert_text);
}

// The outer loop runs once for each line written, the inner one for each character. It stops at a
// zero, at the end of the text or when the output is full, and then returns what it has.
std::u16string AHR_WRAP(std::u16string_view text) {
  std::u16string out;
  std::size_t at = 0;
  while (at < text.size() && text[at] != 0) {
    std::size_t column = 0;
    std::optional<std::size_t> break_at;  // in `out`, the blank after which the line may end
    std::size_t break_source = 0;         // where the source goes on after that blank
    for (;;) {
      if (out.size() >= longest_alert_text) return out;
      if (at >= text.size() || text[at] == 0) return out;
      const WideChar character = text[at];
      // Tested before the width, so a line that is exactly full and then ends gets no second line
      // feed.
      if (character == line_feed) {
        out += character;
        ++at;
        break;
      }
      // A carriage return is taken even when the line is full, so that one before a line feed does
      // not cause a break of its own.
      if (column < line_width || character == carriage_return) {
        out += character;
        ++at;
        ++column;
        if ((character == blank || character == double_byte_blank) && column > break_after_column) {
          break_at = out.size() - 1;
          break_source = at;
        }
        continue;
      }
      // The line is full.
      if (out.size() >= longest_alert_text - 1) return out;
      // With a usable blank, what was written after it is taken back and read again for the next
      // line. Without one, the word is split: the character at hand has not been consumed and
      // begins the next line.
      if (break_at) {
        out.resize(*break_at + 1);
        // Makes a double-byte blank at the end of the line a plain one.
        out.back() = blank;
        out += line_feed;
        at = break_source;
      } else {
        out += blank;
        out += line_feed;
      }
      break;
    }
  }
  return out;
}

std::string wrapped(std::string_view text) {
  const std::string source = whole_characters(terminated(text), longest_alert_text);
  std::u16string wide(source.size() + 1, 0);
  const std::uint16_t count =
      QEL_MBSTOWC(wide.data(), source.c_str(), static_cast<std::uint16_t>(source.size()));
  wide.resize(count);
  // Lines are broken in wide characters, so that a character of two bytes counts as one column and
  // cannot be split.
  const std::u16string lines = AHR_WRAP(wide);
  const std::uint16_t kept = QEL_WCSNUM(lines.c_str(), static_cast<std::uint16_t>(longest_alert_text));
  std::string out(alert_text_area, '\0');
  out.resize(QEL_WCSTOMBC(out.data(), lines.c_str(), kept));
  return out;
}

// Starts from a record full of blanks and writes row by row, so short lines are padded. Text
// beyond the last row is dropped: after the sixteenth line feed `row` is 16 and the record is
// returned without a closing zero. A text that ends earlier gets a zero behind its last character.
AlertTextRecord AHR_ROWS(std::string_view text) {
  AlertTextRecord record;
  std::ranges::fill(record.rows.bytes, std::byte{' '});
  std::size_t row = 0, column = 0;
  const auto place = [&] { return row * alert_row_width + column; };
  for (const char character : text) {
    if (row >= alert_rows) return record;
    if (character == '\0') break;
    if (character == '\n') {
      ++row;
      column = 0;
      continue;
    }
    if (character == '\r') continue;
    // Starts a new row for a line that was not wrapped to the width beforehand.
    if (column >= line_width) {
      ++row;
      column = 0;
      if (row >= alert_rows) return record;
    }
    record.rows.bytes[place()] = std::byte(static_cast<unsigned char>(character));
    ++column;
  }
  if (row < alert_rows) record.rows.bytes[place()] = std::byte{0};
  return record;
}

// Takes the name up to the first blank or zero, and no more than 17 of the field's 18 characters.
std::string AHR_COPY_NAME(const Text<18>& field) {
  constexpr std::size_t longest_name = 17;
  const std::string_view text = field.raw().substr(0, longest_name);
  return std::string(terminated(text.substr(0, text.find(' '))));
}

}  // namespace qel::alerts
