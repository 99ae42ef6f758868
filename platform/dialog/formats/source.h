// The form that screen sources and panel libraries share: UTF-8 text in blocks. A block begins with a word
// in the first column; its other lines are indented or are picture rows. "#" begins a comment line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qel::dialog {

struct Line {
  std::string place;  // "file:number"
  std::string text;

  bool is_picture_row() const { return text.starts_with('|') || text.starts_with('!'); }
};

class SourceError : public std::runtime_error {
 public:
  SourceError(const Line& line, const std::string& what) : runtime_error(line.place + ": " + what) {}
};

struct Block {
  std::string kind;
  std::string name;  // in capitals
  Line head;
  std::vector<Line> body;
};

// Without comments and empty lines.
std::vector<Line> split_lines(std::string_view file, std::string_view text);
std::vector<Block> split_blocks(std::string_view file, std::string_view text);

// Takes a line apart into words and texts in double quotes. Throws SourceError where it is not as asked.
class Words {
 public:
  explicit Words(const Line& line);
  // What follows the kind and the name in the block's first line.
  explicit Words(const Block& block) : Words(block.head) { next_ = 2; }

  bool done() const { return next_ >= words_.size(); }
  std::string_view peek() const { return done() ? std::string_view() : words_[next_]; }
  // Takes the next word if it is `word`.
  bool take(std::string_view word);
  std::string text();
  // In capitals.
  std::string name(std::size_t longest = 8);
  int number(int least, int most);
  void expect_end() const;

  [[noreturn]] void fail(const std::string& what) const { throw SourceError(line_, what); }
  [[noreturn]] void fail_unknown() const { fail("unknown word \"" + std::string(peek()) + "\""); }

 private:
  const Line& line_;
  std::vector<std::string> words_;
  std::size_t next_ = 0;
};

std::optional<int> to_number(std::string_view digits);
// The control characters of ASCII and of Latin-1, which the screen does not show.
constexpr bool is_control(wchar_t character) {
  return character < L' ' || (character >= 0x7F && character < 0xA0);
}
// Bytes that are not UTF-8, and control characters, become "?".
std::wstring from_utf8(std::string_view text);

}  // namespace qel::dialog
