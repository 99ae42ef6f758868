/*
 * Lays texts out in fixed widths for panels. A notice gets one or two centred lines of 50, and the
 * same split decides both how OIF894 shows a text and whether fits_notice accepts it. Alert texts
 * are cut into lines of 80 instead.
 */
#include "operator/qeloilib/texts.h"

namespace qel::oi {

std::string CENTER(std::string_view text, std::size_t width) {
  // Cut before the subtraction below, which is unsigned and would wrap for a text wider than the
  // line.
  text = significant(text.substr(0, width));
  // An odd blank goes to the right: 7 characters in 50 get 21 blanks before and 22 after.
  std::string line = std::string((width - text.size()) / 2, ' ') + std::string(text);
  line.resize(width, ' ');
  QEL_BCVT(line.data(), width);
  return line;
}

namespace {

constexpr std::size_t notice_line = 50;

// Where the second line of a notice begins; the end when it has one line, npos when it cannot have two.
std::size_t second_line(std::string_view text) {
  if (text.size() <= notice_line) return text.size();
  // With its last usable blank at index 40, the second line begins at 41 and the first keeps 40
  // characters.
  const std::size_t blank = text.substr(0, notice_line - 1).rfind(' ');
  return blank == text.npos ? blank : blank + 1;
}

}  // namespace

Text<100> OIF894(std::string_view text) {
  text = significant(text);
  const std::size_t second = second_line(text);
  if (second == text.size()) return CENTER(text, notice_line);
  if (second == text.npos) return text;
  return CENTER(text.substr(0, second - 1), notice_line) + CENTER(text.substr(second), notice_line);
}

bool fits_notice(std::string_view text) {
  text = significant(text);
  const std::size_t second = second_line(text);
  return second != text.npos && text.size() - second <= notice_line;
}

std::vector<Text<80>> OIF440(std::string_view text) {
  constexpr std::size_t width = Text<80>::size();
  std::vector<Text<80>> lines;
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n'));
    // The last line may have no newline, so the step is limited to what is left.
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // 200 characters give lines of 80, 80 and 40; exactly 160 give two, with no empty third.
    for (; line.size() > width; line.remove_prefix(width)) lines.emplace_back(line);
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace qel::oi
