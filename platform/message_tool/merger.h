// Checks the *.messages sources, writes the merged message files, and generates the C++ names of the
// messages from the same sources, so that a number is written once.
//
//   # a comment
//   [VOM qel::rc]                         results, log and operator messages; their names go to qel::rc
//   401 no_such_key: There is no record with this key.
//     Check the key, or add the record.   indented lines are the help, which each of these must have
//   402 A text that C++ does not name.
//   set queue_failures: no_such_key 405-409
//                                         a named set of results: names of the namespace, and ranges
//   [CODES qel::nls]                      results that have no text, up to 65535: named, written to no file
//   3 bad_argument
//   [INSERTS qel::oi::term]               texts that are inserted by number
//   [OPERATIONS]                          what the operation code of a log entry means
//   [QELCOMSG]                            labels that several programs share
//   27 "  blanks are kept in quotes  "
//   [QELCBR01 qel::reports::label]        any other section becomes the file NAME.MSG of one program's
//   1 title: Control-block report         texts; its namespace also gets `count`, one above the highest
//
// A section's namespace gets a header of its own, qel/rc.h for qel::rc. Within a namespace a name stands for
// one number, and a number has one name; a named message in a section without a namespace fails too, and so
// does a code without a text on a number that has one in a namespace of messages.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace qel::messages {

class Merger {
 public:
  // `place` names the source in complaints.
  void read(std::istream& input, const std::string& place);
  void check();
  void write(const std::filesystem::path& directory) const;
  // Writes a header under `root` for each namespace, and removes the headers of namespaces gone.
  void write_names(const std::filesystem::path& root) const;
  std::map<std::string, std::string> headers() const;  // by path under the root
  const std::vector<std::string>& complaints() const { return complaints_; }

 private:
  struct Entry {
    std::string text;
    std::string help;
    std::string place;
  };
  using Section = std::map<int, Entry>;
  struct Name {
    int number;
    std::string group;  // of numbers: "VOM" for results, with or without a text, else the section
    std::string text;   // empty for a code
    std::string place;
  };
  struct Set {
    std::string name;
    std::vector<std::string> members;  // names, or ranges "FIRST-LAST"
    std::string place;
  };
  struct Names {
    std::map<std::string, Name> by_name;
    std::vector<Set> sets;
    std::map<std::string, std::string> files;  // the titles of its sections of texts, by where one begins
  };

  Entry* add(Section* section, const std::string& space, const std::string& group, const std::string& line,
             const std::string& place);
  void add_set(const std::string& space, const std::string& line, const std::string& place);
  void name(const std::string& space, const std::string& name, int number, const std::string& group,
            const std::string& text, const std::string& place);
  void complain(const std::string& place, const std::string& what) {
    complaints_.push_back(place + ": " + what);
  }

  std::map<std::string, Section> sections_{
      {"VOM", {}}, {"INSERTS", {}}, {"OPERATIONS", {}}, {"QELCOMSG", {}}};
  std::map<std::string, Names> names_;  // by namespace
  std::vector<std::string> complaints_;
};

}  // namespace qel::messages
