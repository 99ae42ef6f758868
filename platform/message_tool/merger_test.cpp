/*
 * Runs small message sources through the merger and compares its complaints and the headers it
 * generates with what is expected. A source is read from a string under a short place name, so
 * that a complaint can be matched down to its line. The later tests leave the merger aside and
 * read the merged files and the source tree at the paths that the macros SNAPSHOT, MERGED and
 * SOURCES give. The result names they use come from the generated header qel/rc.h, which must
 * therefore exist before this test compiles.
 */
#include "platform/message_tool/merger.h"

#include "qel/rc.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace qel::messages {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;

Merger merged(std::initializer_list<std::string> sources) {
  Merger merger;
  int count = 0;
  for (const std::string& source : sources) {
    std::istringstream input(source);
    merger.read(input, "m" + std::to_string(++count));
  }
  merger.check();
  return merger;
}

TEST(Names, AreDeclaredInTheHeaderOfTheirNamespace) {
  // Message 402 has a text and a help but no name, which is allowed: it gets no constant, so 403
  // follows 401 directly in the header.
  const Merger merger =
      merged({"[VOM qel::rc]\n401 no_such_key: There is no record.\n  Check the key.\n"
              "402 Not named.\n  Help.\n403 queue_not_open: Closed.\n  Open it.\n"
              "set lost: no_such_key 300-339\n[CODES qel::nls]\n3 bad_argument\n",
              "[INSERTS qel::oi::term]\n5 alarm: \"alarm \"\n"});
  ASSERT_THAT(merger.complaints(), IsEmpty());
  const auto headers = merger.headers();
  ASSERT_THAT(headers, testing::SizeIs(3));
  const std::string& results = headers.at("qel/rc.h");
  EXPECT_THAT(results, HasSubstr("namespace qel::rc {"));
  EXPECT_THAT(results, HasSubstr("inline constexpr qel::Result no_such_key = 401;  // There is no record.\n"
                                 "inline constexpr qel::Result queue_not_open = 403;  // Closed.\n"));
  // A name in a set becomes a range of one number: no_such_key turns into {401, 401} and 300-339
  // into {300, 339}, in the order of the source rather than of the numbers.
  EXPECT_THAT(results, HasSubstr("inline constexpr qel::ResultSet<2> lost{{{{401, 401}, {300, 339}}}};"));
  EXPECT_THAT(headers.at("qel/nls.h"), HasSubstr("inline constexpr qel::Result bad_argument = 3;\n"));
  // The quotes go, and the blank that they protect stays, here at the end of the comment.
  EXPECT_THAT(headers.at("qel/oi/term.h"),
              HasSubstr("inline constexpr std::uint16_t alarm = 5;  // alarm \n"));
}

TEST(Names, ThatMeanTwoThingsFail) {
  struct Case {
    std::vector<std::string> sources;
    std::string complaint;
  };
  const std::vector<Case> cases{
      {{"[VOM qel::rc]\n1 gone: A.\n  H.\n2 gone: B.\n  H.\n"},
       "m1:4: the name qel::rc::gone is also at m1:2"},
      {{"[VOM qel::rc]\n1 gone: A.\n  H.\n", "[CODES qel::rc]\n1 lost\n"},
       "m2:2: the number 1 is also named qel::rc::gone"},
      {{"[VOM]\n1 gone: A.\n  H.\n"}, "m1:2: the name gone is in a section without a namespace"},
      {{"[VOM qel::rc]\n1 gone: A.\n  H.\n", "[VOM qel::rc]\n1 lost: B.\n  H.\n"},
       "message 1 is also at m1:2"},
      {{"[VOM qel::rc]\nset few: gone 3-2\n"}, "gone is neither a result of qel::rc nor a range FIRST-LAST"},
      {{"[CODES qel::rc]\n7 Has a text.\n"}, "m1:2: a code has a name and no text"},
      {{"[VOM Qel]\n1 A.\n  H.\n"}, "m1:1: expected [SECTION] or [SECTION namespace]"},
      {{"[VOM qel::rc]\n7 lost: A.\n  H.\n", "[VOM qel::x]\n8 gone: B.\n  H.\n[CODES qel::x]\n7 lost\n"},
       "m2:5: the result 7 has a text at m1:2"},
      {{"[QELAAA qel::x]\n1 A\n[QELBBB qel::x]\n1 B\n"}, "the texts of two files are named in qel::x"},
      {{"[QELAAA qel::x]\n1 count: A\n"}, "the name count is that of the texts in qel::x"},
  };
  for (const Case& c : cases) {
    // Each case needs a merger of its own, as complaints add up in it. The helper above takes an
    // initializer list, which cannot be made from the vector of a case.
    Merger merger;
    int count = 0;
    for (const std::string& source : c.sources) {
      std::istringstream input(source);
      merger.read(input, "m" + std::to_string(++count));
    }
    merger.check();
    // One matching complaint is enough, as a mistake may bring others with it. The first source is
    // printed to tell which case failed.
    EXPECT_THAT(merger.complaints(), testing::Contains(HasSubstr(c.complaint))) << c.sources[0];
  }
}

// A program reads the texts of its own file up to their count; the shared files have none.
TEST(Names, OfAProgramsOwnFileComeWithTheirCount) {
  // The highest number here is 7, so the count is 8, though only two texts exist and that one has
  // no name.
  const Merger merger = merged({"[QELXYZ qel::xyz::label]\n0 title: Report\n7 \"Total\"\n",
                                "[QELCOMSG qel::xyz::shared]\n3 yes: Yes\n"});
  ASSERT_THAT(merger.complaints(), IsEmpty());
  const auto headers = merger.headers();
  EXPECT_THAT(headers.at("qel/xyz/label.h"),
              HasSubstr("inline constexpr std::uint16_t title = 0;  // Report\n"));
  EXPECT_THAT(headers.at("qel/xyz/label.h"), HasSubstr("inline constexpr std::uint16_t count = 8;\n"));
  EXPECT_THAT(headers.at("qel/xyz/shared.h"), testing::Not(HasSubstr("count")));
}

TEST(Names, OfTheSameNumberInTwoNamespacesMeanTwoThings) {
  // A code may have the number of a message as long as its own namespace holds no messages. The
  // failing case m2:5 above differs in that its code stands in qel::x, which has a message too.
  const Merger merger =
      merged({"[VOM qel::rc]\n3 message_waiting: Waiting.\n  H.\n[CODES qel::nls]\n3 bad_argument\n"});
  EXPECT_THAT(merger.complaints(), IsEmpty());
}

// Every text that the message files held before their numbers were named is still there, by the same number.
TEST(MergedFiles, KeepEveryTextByItsNumber) {
  // Each line of the snapshot is a file name, a blank and then a whole line of that file. Without
  // the blank, the substr below would start past the end and throw.
  std::ifstream snapshot(SNAPSHOT);
  ASSERT_TRUE(snapshot);
  std::map<std::string, std::set<std::string>> merged;
  int count = 0;
  for (std::string line; std::getline(snapshot, line); ++count) {
    const std::string file = line.substr(0, line.find(' '));
    // A merged file is read once, when the snapshot first names it. Its lines go into a set, so
    // their order and any added texts do not matter, and only a text that is gone or changed
    // fails.
    if (!merged.contains(file)) {
      std::ifstream input(std::string(MERGED) + "/" + file);
      ASSERT_TRUE(input) << file;
      for (std::string text; std::getline(input, text);) merged[file].insert(text);
    }
    EXPECT_TRUE(merged[file].contains(line.substr(file.size() + 1))) << line;
  }
  // An empty or cut snapshot would pass the loop with little or nothing compared.
  EXPECT_GT(count, 1000);
}

// These numbers had two names each, one of which meant what the text does not say; the name that each has
// now is the one whose meaning the caller shows.
TEST(MergedFiles, ShowTheMeaningOfTheOneNameOfEachNumber) {
  std::map<Result, std::string> texts;
  std::ifstream input(std::string(MERGED) + "/VOM.MSG");
  for (std::string line; std::getline(input, line);) {
    // In a line such as "16 VOM0016: Some text", stoi takes 16 and stops at the blank, and the
    // first ": " is the end of the head; so 16 maps to "Some text".
    const std::size_t head = line.find(": ");
    if (head != std::string::npos) texts[static_cast<Result>(std::stoi(line))] = line.substr(head + 2);
  }
  const std::pair<Result, std::string_view> shown[] = {
      {rc::bad_queue_name, "The name of the queue or resource is missing or not valid."},
      {rc::bad_file_name, "The file name is missing or not valid."},
      {rc::open_error, "Result %1 on opening the file %2."},
      {rc::screen_not_exchanged, "The screen could not be exchanged with %1 (code %2)."},
      {rc::file_open_failed, "The file could not be opened. %1"},
      {rc::unknown_body_kind, "The request is of a kind that the resource does not know."},
      {rc::password_expires, "You are logged on, but your password expires in %1 days."},
      {rc::no_view_found, "No view was found."},
      {rc::reply_buffer_too_small, "The buffer is too small for the result."},
      {rc::unknown_command, "The command is not known."},
      {rc::file_copied, "The file has been copied."},
      {rc::unknown_function, "The request's function is not known to the resource."},
      {rc::unusable_message, "The message is of a kind or form that its receiver cannot use."},
  };
  // A number that the file lacks yields an empty text from the map, and so fails the comparison
  // instead of throwing.
  for (const auto& [result, text] : shown) EXPECT_EQ(texts[result], text) << result;
  EXPECT_EQ(texts[rc::queue_user_gone], "") << "a code that no caller sees as a text";
}

// A result's number is written in its message file only.
TEST(Sources, TypeNoResultNumberByHand) {
  // Matches a constant of type Result, qualified or not, whose value begins with a digit, as in
  // "constexpr Result lost = 401". A ResultSet does not match, since a blank must follow Result,
  // nor does a constant that is set from a name.
  const std::regex typed(R"(constexpr\s+(qel::)?Result\s+\w+\s*(=|\{)\s*[0-9])");
  std::vector<std::string> typing;
  // The iterator is stepped by hand because skipping a directory needs the iterator itself, and
  // must be asked for before the next step would enter the directory.
  for (auto file = std::filesystem::recursive_directory_iterator(SOURCES);
       file != std::filesystem::recursive_directory_iterator(); ++file) {
    const std::string name = file->path().filename().string();
    // Generated headers hold constants of just the form searched for, so one in a build directory
    // would count as typed by hand.
    if (file->is_directory() && (name == "build" || name.starts_with("."))) file.disable_recursion_pending();
    if (!file->is_regular_file() || !(name.ends_with(".h") || name.ends_with(".cpp"))) continue;
    std::ifstream input(file->path());
    const std::string text(std::istreambuf_iterator<char>(input), {});
    const std::string path = std::filesystem::relative(file->path(), SOURCES).generic_string();
    // This tool's tests show what it generates.
    if (!path.starts_with("platform/message_tool/") && std::regex_search(text, typed)) typing.push_back(path);
  }
  EXPECT_THAT(typing, IsEmpty()) << "name these results in their message files";
}

}  // namespace
}  // namespace qel::messages
