/*
 * Merges message sources into message files and C++ headers that name the numbers. read() sorts
 * the lines of each source into sections_ and names_, and records complaints instead of stopping,
 * so that one run shows them all. check() then looks at what can be judged only when everything is
 * read. write() and write_names() come last and expect input without complaints; write() also
 * needs sections that check() creates.
 */
#include "platform/message_tool/merger.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "platform/messages/message_files.h"

namespace qel::messages {
namespace {

constexpr std::size_t longest_operation_text = 35;
constexpr std::size_t line_width = 80;
// A line with its head.
constexpr std::size_t longest_result_text = line_width - message_head_length;
// Four digits, the width to which write_with_heads() pads a number.
constexpr int highest_number = 9999;
// A code without a text is any result.
constexpr int highest_code = 65535;
// The section of results that have no text, which is written to no file.
constexpr std::string_view codes = "CODES";
// The files that several programs' texts go to; any other section is a file of one program's texts.
constexpr std::string_view shared_files[] = {"VOM", "INSERTS", "OPERATIONS", "QELCOMSG"};
// What a namespace of the texts of a file calls their number: one more than the highest.
constexpr std::string_view text_count = "count";

std::string longer_than(std::size_t most) {
  return "the text is longer than " + std::to_string(most) + " characters";
}

// Lower-case ASCII letters, digits and "_", beginning with a letter. The words become C++
// identifiers in the headers.
bool is_name(std::string_view word) {
  return !word.empty() && word.front() >= 'a' && word.front() <= 'z' &&
         std::all_of(word.begin(), word.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9'); });
}

bool is_namespace(std::string_view words) {
  for (std::size_t start = 0;;) {
    const std::size_t end = words.find("::", start);
    // At the last part `end` is npos, and substr() takes the overlong count as the rest. "qel::"
    // fails, because its last part is empty.
    if (!is_name(words.substr(start, end - start))) return false;
    if (end == std::string_view::npos) return true;
    start = end + 2;
  }
}

// "NAME: rest" gives NAME and moves `rest` behind the blank; anything else gives "".
std::string name_of(std::string& rest) {
  const std::size_t colon = rest.find(':');
  if (colon == std::string::npos || !is_name(std::string_view(rest).substr(0, colon))) return "";
  // "open:now" is therefore text and not a name.
  if (colon + 1 < rest.size() && rest[colon + 1] != ' ') return "";
  std::string name = rest.substr(0, colon);
  // The minimum covers a name with nothing after its colon.
  rest = rest.substr(std::min(rest.size(), colon + 2));
  return name;
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream input(text);
  std::vector<std::string> words;
  for (std::string word; input >> word;) words.push_back(word);
  return words;
}

// "FIRST-LAST" with FIRST <= LAST.
bool range_of(const std::string& word, int& first, int& last) {
  // "10-19" gives 10 and 19, while "19-10" and "10-" are refused. The outputs may be changed even
  // when the answer is false.
  const char* end = word.data() + word.size();
  const auto [dash, error] = std::from_chars(word.data(), end, first);
  if (error != std::errc() || dash == end || *dash != '-') return false;
  const auto [tail, second_error] = std::from_chars(dash + 1, end, last);
  return second_error == std::errc() && tail == end && first <= last && last <= highest_number;
}

// "qel::files" gives "qel/files.h".
std::string header_path(const std::string& space) {
  std::string path = space;
  for (std::size_t at; (at = path.find("::")) != std::string::npos;) path.replace(at, 2, "/");
  return path + ".h";
}

}  // namespace

// Enters a name into its namespace. A name may occur once there, and a number may have one name
// for each group, so a result and an insert can share a number. The first entry stands, and a
// later one with the same name is only complained about.
void Merger::name(const std::string& space, const std::string& name, int number, const std::string& group,
                  const std::string& text, const std::string& place) {
  if (space.empty()) return complain(place, "the name " + name + " is in a section without a namespace");
  Names& names = names_[space];
  const auto [named, is_new] = names.by_name.try_emplace(name, Name{number, group, text, place});
  if (!is_new)
    return complain(place, "the name " + space + "::" + name + " is also at " + named->second.place);
  for (const auto& [other, entry] : names.by_name) {
    if (other != name && entry.number == number && entry.group == group) {
      complain(place, "the number " + std::to_string(number) + " is also named " + space + "::" + other +
                          " at " + entry.place);
    }
  }
}

// A null `section` means codes, which have a name but no text. Returns the entry to which the
// following help lines belong, or null when there is none.
Merger::Entry* Merger::add(Section* section, const std::string& space, const std::string& group,
                           const std::string& line, const std::string& place) {
  // Stays -1 when the line has no number or one too large for an int, so the check below catches
  // both. Reading *rest is valid even at the end of the line, where the string has its terminating
  // zero.
  int number = -1;
  const char* rest = std::from_chars(line.data(), line.data() + line.size(), number).ptr;
  const int highest = section ? highest_number : highest_code;
  if (number < 0 || number > highest || *rest != ' ') {
    complain(place, "expected a number up to " + std::to_string(highest) + ", a blank and a text");
    return nullptr;
  }
  std::string text = rest + 1;
  std::string name;
  if (!section) {
    if (!is_name(text)) complain(place, "a code has a name and no text");
    name = text;
    text.clear();
  } else {
    name = name_of(text);
  }
  // Quotes let a text begin with what looks like a name: in `3 "note: x"` the quote keeps
  // name_of() from taking "note", and the text is then `note: x`.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  // The local variable hides the method, hence `this`.
  if (!name.empty()) this->name(space, name, number, group, text, place);
  if (!section) return nullptr;
  const auto [entry, is_new] = section->try_emplace(number, Entry{text, "", place});
  if (!is_new) complain(place, "message " + std::to_string(number) + " is also at " + entry->second.place);
  // For a repeated number this is the first entry. The caller keeps the pointer while it reads on,
  // so an entry must not move when others are added.
  return &entry->second;
}

void Merger::add_set(const std::string& space, const std::string& line, const std::string& place) {
  // Skips "set ", which read() has already matched.
  std::string rest = line.substr(4);
  const std::string set = name_of(rest);
  if (set.empty() || space.empty())
    return complain(place, "expected \"set NAME: members\" in a named section");
  // Members are not looked up yet, since they may be named further on or in a later source.
  // check() does that.
  names_[space].sets.push_back({set, words_of(rest), place});
}

// Where a line belongs depends on the lines before it. This state is local, so each source must
// open its own section, while sections of the same title in several sources are merged.
void Merger::read(std::istream& input, const std::string& file) {
  Section* section = nullptr;
  bool in_section = false;
  std::string space;
  std::string group;
  Entry* last = nullptr;
  int line_number = 0;
  for (std::string line; std::getline(input, line);) {
    const std::string place = file + ":" + std::to_string(++line_number);
    const std::size_t start = line.find_first_not_of(' ');
    // "#" begins a comment only in the first column; after a blank it is help text.
    if (start == std::string::npos || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::vector<std::string> words = words_of(line.substr(1, line.size() - 2));
      const std::string title = words.empty() ? "" : words[0];
      space = words.size() > 1 ? words[1] : "";
      // Reading goes on after the complaint, so that later mistakes are found too.
      if (words.size() > 2 || (!space.empty() && !is_namespace(space))) {
        complain(place, "expected [SECTION] or [SECTION namespace]");
      }
      in_section = true;
      // Only a file of one program's texts has a count, which the program reads them by.
      const bool own_file =
          title != codes && std::ranges::find(shared_files, title) == std::end(shared_files);
      // A title opened again keeps the place where it was first seen.
      if (!space.empty() && own_file) names_[space].files.try_emplace(title, place);
      // Creates the section even if no message follows, so its file is still written.
      section = title == codes ? nullptr : &sections_[title];
      // Codes are results as well, so their names share the group of those that have a text.
      group = title == codes ? "VOM" : title;
      // An indented line right after a heading has no message to belong to and is complained
      // about. The same holds after a set.
      last = nullptr;
    } else if (start == 0 && in_section && line.starts_with("set ")) {
      add_set(space, line, place);
      last = nullptr;
    } else if (start == 0 && in_section) {
      last = add(section, space, group, line, place);
    } else if (last) {
      // Help lines are joined by one blank: "  Check the" and "  cable." become "Check the cable."
      last->help += (last->help.empty() ? "" : " ") + line.substr(start);
    } else {
      complain(place, "this line belongs to no section or message");
    }
  }
}

// Must run after the last read() and before write(). Looking up "VOM" and "OPERATIONS" with []
// creates them when no source has them, and write() fetches both with at(), which would throw.
void Merger::check() {
  for (const auto& [number, entry] : sections_["VOM"]) {
    if (entry.help.empty()) complain(entry.place, "the message has no help");
    if (entry.text.size() > longest_result_text) complain(entry.place, longer_than(longest_result_text));
  }
  for (const auto& [number, entry] : sections_["OPERATIONS"]) {
    if (entry.text.size() > longest_operation_text)
      complain(entry.place, longer_than(longest_operation_text));
  }
  for (const auto& [space, names] : names_) {
    // The header has room for one count only, so a namespace can name the texts of one file.
    if (names.files.size() > 1) {
      complain(names.files.rbegin()->second, "the texts of two files are named in " + space);
    }
    // headers() defines a constant of that name itself.
    if (!names.files.empty() && names.by_name.contains(std::string(text_count))) {
      complain(names.by_name.at(std::string(text_count)).place,
               "the name count is that of the texts in " + space);
    }
    // A result that has a text is named beside it, and nowhere else.
    for (const auto& [name, entry] : names.by_name) {
      const auto text = sections_["VOM"].find(entry.number);
      // Applies only where the namespace names at least one text. One made up of codes alone may
      // name a number whose text is elsewhere.
      if (entry.group == "VOM" && entry.text.empty() && text != sections_["VOM"].end() &&
          std::ranges::any_of(names.by_name, [](const auto& named) { return !named.second.text.empty(); })) {
        complain(entry.place,
                 "the result " + std::to_string(entry.number) + " has a text at " + text->second.place);
      }
    }
    for (const Set& set : names.sets) {
      if (names.by_name.contains(set.name))
        complain(set.place, "the set " + set.name + " is also a message's name");
      // Only needed for the call; the values themselves are worked out again in headers().
      int first = 0, last = 0;
      for (const std::string& member : set.members) {
        const auto named = names.by_name.find(member);
        // A known name must be a result, and any other word must be a range. A name from another
        // group is refused even though it is known.
        if (named == names.by_name.end() ? !range_of(member, first, last) : named->second.group != "VOM") {
          complain(set.place, member + " is neither a result of " + space + " nor a range FIRST-LAST");
        }
      }
      if (set.members.empty()) complain(set.place, "the set " + set.name + " is empty");
    }
  }
}

namespace {

// Readers walk these files from 0 and stop at the first number that is missing, so none is.
template <typename Section, typename Entry>
void write_with_heads(const std::filesystem::path& file, const Section& section, std::string Entry::*part) {
  // With texts for 0 and 2 only, three lines are written, and the middle one is "1 VOM0001: " with
  // nothing behind it. An empty section gives an empty file; the test for it comes first because
  // rbegin() needs an element.
  std::ofstream output(file);
  for (int number = 0; !section.empty() && number <= section.rbegin()->first; ++number) {
    output << number << " VOM" << std::setw(4) << std::setfill('0') << number << ": "
           << (section.contains(number) ? section.at(number).*part : "") << '\n';
  }
}

}  // namespace

void Merger::write(const std::filesystem::path& directory) const {
  std::filesystem::create_directories(directory);
  // `part` chooses what goes behind the head, so results and help are two files made from the same
  // section.
  write_with_heads(directory / message_file::operations, sections_.at("OPERATIONS"), &Entry::text);
  write_with_heads(directory / message_file::help, sections_.at("VOM"), &Entry::help);
  write_with_heads(directory / message_file::results, sections_.at("VOM"), &Entry::text);
  for (const auto& [name, section] : sections_) {
    // Already written above, with heads.
    if (name == "VOM" || name == "OPERATIONS") continue;
    std::ofstream output(directory / (name == "INSERTS" ? message_file::inserts : name + ".MSG"));
    // No heads here, and missing numbers stay missing.
    for (const auto& [number, entry] : section) output << number << ' ' << entry.text << '\n';
  }
}

// Gives the text of each header by its path relative to the root. Nothing is written, so
// write_names() can compare first.
std::map<std::string, std::string> Merger::headers() const {
  std::map<std::string, std::string> headers;
  for (const auto& [space, names] : names_) {
    std::ostringstream out;
    out << "// Generated by merge_messages from the *.messages files, which hold each number and its name.\n"
        << "#pragma once\n\n#include \"qel/result_set.h\"\n\nnamespace " << space << " {\n\n";
    // Points to the names held in names_, which does not change meanwhile.
    std::vector<std::pair<int, const std::string*>> by_number;
    for (const auto& [name, entry] : names.by_name) by_number.emplace_back(entry.number, &name);
    std::sort(by_number.begin(), by_number.end(), [](const auto& a, const auto& b) {
      // Ordered by number, then by name, so the same input gives the same text and the comparison
      // in write_names() holds.
      return std::tie(a.first, *a.second) < std::tie(b.first, *b.second);
    });
    for (const auto& [number, name] : by_number) {
      const Name& entry = names.by_name.at(*name);
      // Codes count as results here, because read() gave them that group.
      out << "inline constexpr " << (entry.group == "VOM" ? "qel::Result " : "std::uint16_t ") << *name
          << " = " << number << ";" << (entry.text.empty() ? "" : "  // " + entry.text) << '\n';
    }
    for (const auto& [title, place] : names.files) {
      const Section& texts = sections_.at(title);
      // One more than the highest number, not how many there are: texts 0, 1 and 4 give 5.
      const int count = texts.empty() ? 0 : texts.rbegin()->first + 1;
      out << (by_number.empty() ? "" : "\n") << "// The texts of the file are numbered below this.\n"
          << "inline constexpr std::uint16_t " << text_count << " = " << count << ";\n";
    }
    // After the names, in the order in which the sets were read.
    for (const Set& set : names.sets) {
      out << "\ninline constexpr qel::ResultSet<" << set.members.size() << "> " << set.name << "{{{";
      for (std::size_t i = 0; i < set.members.size(); ++i) {
        int first = 0, last = 0;
        const auto named = names.by_name.find(set.members[i]);
        if (named != names.by_name.end())
          first = last = named->second.number;
        else
          range_of(set.members[i], first, last);
        out << (i ? ", " : "") << '{' << first << ", " << last << '}';
      }
      out << "}}};\n";
    }
    out << "\n}  // namespace " << space << '\n';
    // With "/" between the parts, the form in which write_names() looks up the files it finds.
    headers[header_path(space)] = out.str();
  }
  return headers;
}

// Brings the directory in line with headers(). Every other regular file below `root` is deleted,
// so that the header of a namespace that is gone cannot be included any longer; nothing else may
// be kept there.
void Merger::write_names(const std::filesystem::path& root) const {
  const auto headers = this->headers();
  if (std::filesystem::exists(root)) {
    for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
      const std::string path = std::filesystem::relative(file.path(), root).generic_string();
      if (file.is_regular_file() && !headers.contains(path)) std::filesystem::remove(file.path());
    }
  }
  // A header is written only when it changes, so that what includes it is not compiled again for nothing.
  for (const auto& [path, text] : headers) {
    const std::filesystem::path file = root / path;
    std::ifstream old(file);
    // A header that does not exist yet fails the first test and is written.
    if (old && std::string(std::istreambuf_iterator<char>(old), {}) == text) continue;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
}

}  // namespace qel::messages
