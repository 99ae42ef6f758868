// `merge_messages DIRECTORY SOURCE...` checks the *.messages sources and writes the message files.
//
//   # a comment
//   [VOM]                                 results, log and operator messages
//   401 There is no record with this key.
//     Check the key, or add the record.   indented lines are the help, which each of these must have
//   [INSERTS]                             texts that are inserted by number
//   [OPERATIONS]                          what the operation code of a log entry means
//   [QELCOMSG]                            any other section becomes the file NAME.MSG
//   27 "  blanks are kept in quotes  "
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>

#include "platform/messages/messages.h"

namespace {

constexpr std::size_t longest_operation_text = 35;
constexpr std::size_t line_width = 80;
// A line with its head.
constexpr std::size_t longest_result_text = line_width - qel::message_head_length;
constexpr int highest_number = 9999;

std::string longer_than(std::size_t most) {
  return "the text is longer than " + std::to_string(most) + " characters";
}

struct Entry {
  std::string text;
  std::string help;
  std::string place;
};
using Section = std::map<int, Entry>;

class Merger {
 public:
  void read(const std::string& file);
  void check();
  void write(const std::filesystem::path& directory);
  bool failed() const { return failed_; }

 private:
  Entry* add(Section& section, const std::string& line, const std::string& place);
  void complain(const std::string& place, const std::string& what) {
    std::cerr << place << ": " << what << '\n';
    failed_ = true;
  }

  std::map<std::string, Section> sections_{
      {"VOM", {}}, {"INSERTS", {}}, {"OPERATIONS", {}}, {"QELCOMSG", {}}};
  bool failed_ = false;
};

Entry* Merger::add(Section& section, const std::string& line, const std::string& place) {
  int number = -1;
  const char* rest = std::from_chars(line.data(), line.data() + line.size(), number).ptr;
  if (number < 0 || number > highest_number || *rest != ' ') {
    complain(place, "expected a number up to " + std::to_string(highest_number) + ", a blank and a text");
    return nullptr;
  }
  std::string text = rest + 1;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  const auto [entry, is_new] = section.try_emplace(number, Entry{text, "", place});
  if (!is_new) complain(place, "message " + std::to_string(number) + " is also at " + entry->second.place);
  return &entry->second;
}

void Merger::read(const std::string& file) {
  std::ifstream input(file);
  if (!input) complain(file, "cannot be read");
  Section* section = nullptr;
  Entry* last = nullptr;
  int line_number = 0;
  for (std::string line; std::getline(input, line);) {
    const std::string place = file + ":" + std::to_string(++line_number);
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = &sections_[line.substr(1, line.size() - 2)];
      last = nullptr;
    } else if (start == 0 && section) {
      last = add(*section, line, place);
    } else if (last) {
      last->help += (last->help.empty() ? "" : " ") + line.substr(start);
    } else {
      complain(place, "this line belongs to no section or message");
    }
  }
}

void Merger::check() {
  for (const auto& [number, entry] : sections_["VOM"]) {
    if (entry.help.empty()) complain(entry.place, "the message has no help");
    if (entry.text.size() > longest_result_text) complain(entry.place, longer_than(longest_result_text));
  }
  for (const auto& [number, entry] : sections_["OPERATIONS"]) {
    if (entry.text.size() > longest_operation_text)
      complain(entry.place, longer_than(longest_operation_text));
  }
}

// Readers walk these files from 0 and stop at the first number that is missing, so none is.
void write_with_heads(const std::filesystem::path& file, const Section& section, std::string Entry::*part) {
  std::ofstream output(file);
  for (int number = 0; !section.empty() && number <= section.rbegin()->first; ++number) {
    output << number << " VOM" << std::setw(4) << std::setfill('0') << number << ": "
           << (section.contains(number) ? section.at(number).*part : "") << '\n';
  }
}

void Merger::write(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  write_with_heads(directory / qel::message_file::operations, sections_["OPERATIONS"], &Entry::text);
  write_with_heads(directory / qel::message_file::help, sections_["VOM"], &Entry::help);
  write_with_heads(directory / qel::message_file::results, sections_["VOM"], &Entry::text);
  for (const auto& [name, section] : sections_) {
    if (name == "VOM" || name == "OPERATIONS") continue;
    std::ofstream output(directory / (name == "INSERTS" ? qel::message_file::inserts : name + ".MSG"));
    for (const auto& [number, entry] : section) output << number << ' ' << entry.text << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Merger merger;
  for (int i = 2; i < argc; ++i) merger.read(argv[i]);
  merger.check();
  if (!merger.failed()) merger.write(argv[1]);
  return merger.failed() ? 1 : 0;
}
