#include "platform/dialog/formats/source.h"

#include <bit>
#include <charconv>

#include "platform/files/paths.h"

namespace qel::dialog {

std::vector<Line> split_lines(std::string_view file, std::string_view text) {
  std::vector<Line> lines;
  for (int number = 1; !text.empty(); ++number) {
    std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    line = line.substr(0, line.find_last_not_of(" \r") + 1);
    if (line.empty() || line[line.find_first_not_of(' ')] == '#') continue;
    lines.push_back({std::string(file) + ":" + std::to_string(number), std::string(line)});
  }
  return lines;
}

std::vector<Block> split_blocks(std::string_view file, std::string_view text) {
  std::vector<Block> blocks;
  for (const Line& line : split_lines(file, text)) {
    if (line.text.starts_with(' ') || line.is_picture_row()) {
      if (blocks.empty()) throw SourceError(line, "this line belongs to no block");
      blocks.back().body.push_back(line);
    } else {
      Words words(line);
      blocks.push_back({.kind = words.text(), .name = words.name(), .head = line});
    }
  }
  return blocks;
}

Words::Words(const Line& line) : line_(line) {
  const std::string_view text = line.text;
  for (std::size_t at = 0; (at = text.find_first_not_of(' ', at)) != text.npos;) {
    const bool quoted = text[at] == '"';
    const std::size_t end = text.find(quoted ? '"' : ' ', at + 1);
    if (quoted && end == text.npos) fail("a closing quote is missing");
    words_.emplace_back(text.substr(at + quoted, end - at - quoted));
    at = end + quoted;
  }
}

bool Words::take(std::string_view word) {
  if (done() || peek() != word) return false;
  ++next_;
  return true;
}

std::string Words::text() {
  if (done()) fail("the line ends too early");
  return words_[next_++];
}

std::string Words::name(std::size_t longest) {
  const std::string word = text();
  if (word.empty() || word.size() > longest || word.find(' ') != word.npos) {
    fail("\"" + word + "\" is not a name of at most " + std::to_string(longest) + " characters");
  }
  return platform::upper_case(word);
}

int Words::number(int least, int most) {
  const std::string word = text();
  const std::optional<int> value = to_number(word);
  if (!value || *value < least || *value > most) {
    fail("\"" + word + "\" is not a number from " + std::to_string(least) + " to " + std::to_string(most));
  }
  return *value;
}

void Words::expect_end() const {
  if (!done()) fail_unknown();
}

std::optional<int> to_number(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.begin(), digits.end(), value);
  return error == std::errc() && end == digits.end() ? std::optional(value) : std::nullopt;
}

std::wstring from_utf8(std::string_view text) {
  std::wstring result;
  for (std::size_t at = 0; at < text.size();) {
    const auto first = static_cast<unsigned char>(text[at++]);
    const int length = std::countl_one(first);
    wchar_t character = first & (0x7F >> length);
    int taken = 1;
    for (; taken < std::min(length, 4) && at < text.size() && (text[at] & 0xC0) == 0x80; ++taken) {
      character = character << 6 | (text[at++] & 0x3F);
    }
    const bool whole = length == 0 || (length > 1 && taken == length);
    result += whole && !is_control(character) ? character : L'?';
  }
  return result;
}

}  // namespace qel::dialog
