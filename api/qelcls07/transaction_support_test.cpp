// The frame of a transaction program, its configuration and trace files, and its errors, on a real node.
#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/files/paths.h"
#include "qel/transaction.h"
#include "qel/transaction/msg.h"
#include "tests/node/node.h"

namespace qel::transaction {
namespace {

using testing::HasSubstr;

// Gives the tests files on the node's C: drive, seen both as C: paths and as files below
// node.data(), and the last error of the calling thread.
class TransactionSupport : public test::NodeTest {
 protected:
  std::string path_of(std::string_view name) const { return "C:\\" + std::string(name); }
  // Takes the same C: path that the tested calls get and translates it, so the test reads the very
  // file they wrote.
  std::string contents(std::string_view name) const {
    return test::read_file(*platform::linux_path(path_of(name)));
  }
  void write(std::string_view name, std::string_view text) const {
    test::write_file(node.data() / std::string(name), std::string(text));
  }

  // The odd starting values show whether TXEGETLASTERROR wrote anything: with no error set they
  // stay at 99 and "unset".
  struct LastError {
    std::uint16_t category = 99;
    std::uint32_t code = 99;
    char text[256] = "unset";
  };
  // Must be called on the thread whose error is wanted, and before another failing call there
  // replaces it.
  static LastError last_error() {
    LastError error;
    TXEGETLASTERROR(&error.category, &error.code, error.text);
    return error;
  }
};

// The path's steps, as a program writes them: plain functions over the process's data.
std::vector<int> ran;
// How often failing_step still fails. These variables are global because the steps are plain
// functions without an argument; a test has to reset them between two paths.
int failures_left = 0;
std::uint16_t first_step() { return ran.push_back(1), 0; }
std::uint16_t failing_step() {
  ran.push_back(2);
  // With 1 left, the first run compares 1 > 0 and returns 7, the second compares 0 > 0 and returns
  // 0.
  return failures_left-- > 0 ? 7 : 0;
}
// The value of TXEPATHALLDONE ends the path, where a plain 0 lets it go on to the next entry.
std::uint16_t last_step() { return ran.push_back(3), TXEPATHALLDONE(); }
int errors_seen = 0;
// Only counts and returns, which makes the path run the failed step again.
void retry(std::uint16_t) { ++errors_seen; }
void give_up_after_two(std::uint16_t) {
  // TXEERROR ends the path from within the error routine and leaves its number, 12, in the output
  // block.
  if (++errors_seen == 2) TXEERROR(12);
}

TEST_F(TransactionSupport, APathRunsItsStepsAndAFailingStepAgainUntilItsErrorRoutineEndsIt) {
  // The error of 99 and the "old" texts are there to be cleared; with zeros the checks below would
  // prove nothing.
  OutputControl output{.error = 99};
  char reply[8] = "old", files[8] = "old";
  EXPECT_EQ(TXESETAPIVARS(nullptr, &output, nullptr, reply, nullptr, files), files);
  EXPECT_EQ(output.word_2, output_word_2);
  EXPECT_EQ(output.error, 0);
  EXPECT_STREQ(reply, "");
  // The step functions take no argument, so the output block has to be reachable through this
  // pointer while a path runs. It is a local of this test and must outlive both paths.
  EXPECT_EQ(_TxeOutputCbPtr.get(), &output);

  const auto step = [](auto routine) { return Far<void>(reinterpret_cast<void*>(routine)); };
  // Each entry holds the step, its number and the routine to call when the step returns an error.
  const PathEntry retried[] = {{step(first_step), 1, step(retry)},
                               {step(failing_step), 2, step(retry)},
                               {step(last_step), 3, step(retry)}};
  failures_left = 1;
  ASSERT_EQ(TXEEXECPATH(retried, 4, nullptr, nullptr), rc::ok);
  // Step 2 stands twice: it fails once, retry is called, and the same step runs again before step
  // 3.
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 2, 3}));
  EXPECT_EQ(errors_seen, 1);
  EXPECT_EQ(output.error, 0);
  std::uint16_t id = 0;
  TXEGETCURRENTPATH(&id);
  // The current path is the number given to TXEEXECPATH, and it can still be asked for after the
  // path has ended.
  EXPECT_EQ(id, 4);

  ran.clear();
  errors_seen = 0;
  // More failures than the error routine puts up with, so that the routine ends the path and not a
  // step that succeeds at last.
  failures_left = 5;
  const PathEntry ended[] = {{step(first_step), 1, step(give_up_after_two)},
                             {step(failing_step), 2, step(give_up_after_two)},
                             {step(last_step), 3, step(give_up_after_two)}};
  // The call itself still returns rc::ok; that the path ended with an error is seen only in
  // output.error.
  ASSERT_EQ(TXEEXECPATH(ended, 5, nullptr, nullptr), rc::ok);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(output.error, 12);
}

TEST_F(TransactionSupport, AFileIsReadIntoAnArrayOfLines) {
  write("LINES.TXT", "one\ntwo\nthree\nfour\nfive");
  // Opens the file anew for each attempt, since a stream already read would go on where it
  // stopped. The '?' filling makes any byte the call leaves unwritten visible.
  const auto read_into = [&](std::uint16_t size, std::uint16_t count, std::vector<char>& array,
                             std::uint16_t& read) {
    std::FILE* stream = std::fopen((node.data() / "LINES.TXT").c_str(), "r");
    array.assign(std::size_t{size} * count, '?');
    read = 0;
    const Result result = TXECOPYFILETOARRAY(array.data(), size, count, stream, &read);
    std::fclose(stream);
    return result;
  };
  std::vector<char> array;
  std::uint16_t read = 0;
  ASSERT_EQ(read_into(8, 5, array, read), rc::ok);
  EXPECT_EQ(read, 5);
  // Element 2 starts at 2 * 8 = 16. Its 8 bytes are the 5 letters, a blank where the line end
  // stood, one more blank as padding and the terminator.
  EXPECT_STREQ(array.data() + 16, "three  ");
  EXPECT_STREQ(array.data() + 32, "five   ") << "a last line without its end keeps every character";
  // Four elements for five lines: the call fills what there is, reports 4 and still returns an
  // error.
  EXPECT_EQ(read_into(8, 4, array, read), 1);
  EXPECT_EQ(read, 4);
  EXPECT_STREQ(last_error().text, "Entire file could not be read, array too small.");
  // An element needs one byte for the line end and one for the terminator, so only from size 3 on
  // does it hold a character of the line.
  for (const std::uint16_t size : {0, 1, 2}) {
    EXPECT_EQ(read_into(size, 5, array, read), 1) << "no room for a character in " << size;
    const LastError error = last_error();
    EXPECT_EQ(error.category, static_cast<std::uint16_t>(Category::library));
    EXPECT_EQ(error.code, local_error::array_too_small);
    EXPECT_EQ(read, 0);
  }
  // Size 4 leaves two characters each: "on", "e", "tw", "o" and "th" use up the five elements
  // within the third line, hence the result 1.
  ASSERT_EQ(read_into(4, 5, array, read), 1);
  EXPECT_STREQ(array.data(), "on ") << "a line longer than two characters goes on in the next element";
  EXPECT_STREQ(array.data() + 4, "e  ");
}

TEST_F(TransactionSupport, ATraceFileOfOneBlockWrapsWithItsMark) {
  const std::string file = path_of("TRACE.BIN");
  ASSERT_EQ(TXEINITTRACE(file.c_str(), 1), rc::ok);
  const std::string text(100, 'x');
  int records = 0;
  // The first eight records end at 8 * 117 = 936. The ninth no longer fits into the block and goes
  // to its beginning, over the first record.
  while (records < 9) {  // 9 records of 117 bytes reach 1053
    ASSERT_EQ(TXECLTWRITETRACE(file.c_str(), text.c_str()), rc::ok);
    ++records;
  }
  const std::string bytes = contents("TRACE.BIN");
  ASSERT_EQ(bytes.size(), trace_block);
  // Copied out with memcpy because position 117 is not aligned for the record's numbers.
  TraceRecordHead first, wrapped;
  std::memcpy(&first, bytes.data() + 117, sizeof first);
  EXPECT_EQ(first.mark, record_mark);
  EXPECT_EQ(first.counter, 2);
  EXPECT_EQ(first.position, 117u);
  // The 100 characters and their terminator, which leaves 16 of the 117 bytes for the head.
  EXPECT_EQ(first.text_length, 101);
  std::memcpy(&wrapped, bytes.data(), sizeof wrapped);
  EXPECT_EQ(wrapped.mark, 0) << "the record after a wrap mark";
  EXPECT_EQ(wrapped.counter, 9);
  // The wrapped record lies at offset 0 but keeps the position it would have had, 936, the place
  // where the wrap mark stands.
  EXPECT_EQ(wrapped.position, 8u * 117);
  EXPECT_EQ(bytes.substr(8 * 117, 2), std::string(2, '\0')) << "the wrap mark";

  // The level is a character, and at '0' the filtered call returns rc::ok although it writes
  // nothing; only the file tells the difference.
  TXESETTRACELEVEL('0');
  EXPECT_EQ(TXEFILTERWRITETRACE(file.c_str(), "filtered"), rc::ok);
  EXPECT_EQ(contents("TRACE.BIN").find("filtered"), std::string::npos);
  TXESETTRACELEVEL('1');
  EXPECT_EQ(TXEFILTERWRITETRACE(file.c_str(), "filtered"), rc::ok);
  EXPECT_NE(contents("TRACE.BIN").find("filtered"), std::string::npos);
  char level = 0;
  TXEGETTRACELEVEL(&level);
  EXPECT_EQ(level, '1');
  // The level belongs to no single test object and would otherwise stay set for whatever runs next
  // here.
  TXESETTRACELEVEL(0);
}

TEST_F(TransactionSupport, EveryThreadReadsItsOwnLastError) {
  LastError none;
  // A new thread is used because this one may have an error left from an earlier call.
  std::thread([&] { none = last_error(); }).join();
  EXPECT_EQ(none.category, 99) << "a thread that has set no error";
  const auto fail_with = [](std::uint32_t code, std::string text, LastError& seen) {
    SETLASTERROR(static_cast<std::uint16_t>(Category::library), code, text.c_str());
    // Gives the other thread a chance to set its error between the two calls; with one shared
    // error the texts could then be mixed up.
    std::this_thread::yield();
    seen = last_error();
  };
  LastError a, b;
  // std::thread copies its arguments, so the results need std::ref to reach a and b.
  std::thread first(fail_with, 1, "first", std::ref(a)), second(fail_with, 2, "second", std::ref(b));
  first.join();
  second.join();
  EXPECT_EQ(a.code, 1u);
  EXPECT_STREQ(a.text, "first");
  EXPECT_EQ(b.code, 2u);
  EXPECT_STREQ(b.text, "second");
  SETLASTERROR(static_cast<std::uint16_t>(Category::core), 3, "mine");
  // Joined before the check, so the foreign error has certainly been set by the time this thread
  // reads its own.
  std::thread(fail_with, 4, "third", std::ref(a)).join();
  EXPECT_STREQ(last_error().text, "mine") << "nor their errors this one's";
}

TEST_F(TransactionSupport, TheConfigurationTakesItsKeysAndStopsAtAnUnknownOne) {
  char trace[16] = {}, mode = 0;
  // Neither -1 is a value the file gives, so a key that was not stored would be noticed.
  std::int16_t slots = -1;
  std::int32_t timeout = -1;
  // The type of an entry decides how its value is written to the target, so the two must match.
  // The entry with the empty key ends the table.
  const ConfigurationKey keys[] = {{":TRACE", KeyType::text, trace},
                                   {":MODE", KeyType::character, &mode},
                                   {":SLOTS", KeyType::number16, &slots},
                                   {":TIMEOUT", KeyType::number32, &timeout},
                                   {"", KeyType::text, nullptr}};
  // A value may follow with or without an equals sign, and the key may be in lower case; all three
  // lines must give the same text.
  for (const char* line : {":TRACE = 2", ":TRACE=2", ":trace 2"}) {
    // The comment and the empty line are skipped. A character key takes just the first letter, so
    // "Yes" becomes 'Y'.
    write("CLIENT.cfg", std::string("* a comment\n\n") + line + "\n:MODE Yes\n:SLOTS -3\n:TIMEOUT\n");
    // Otherwise the "2" of the round before would pass for this one.
    std::memset(trace, 0, sizeof trace);
    ASSERT_EQ(TXEREADCONFIG(keys, "CLIENT"), rc::ok) << line;
    EXPECT_STREQ(trace, "2") << line;
    EXPECT_EQ(mode, 'Y');
    EXPECT_EQ(slots, -3);
    EXPECT_EQ(timeout, 0) << "a key without a value";
  }
  write("CLIENT.cfg", ":TRACE 1\n:COLOUR blue\n:MODE N\n");
  // The keys are stored as they are read: :TRACE lies before the unknown key and :MODE behind it.
  EXPECT_EQ(TXEREADCONFIG(keys, "CLIENT"), 1);
  EXPECT_STREQ(last_error().text, "Unrecognized parameter :COLOUR in configuration file.");
  EXPECT_EQ(mode, 'Y') << "nothing is read behind it";

  // A name of no directory is looked for in the current directory, then in those of DPATH.
  std::filesystem::create_directory(node.data() / "CFG");
  // The move takes the file out of the current directory, so that a name alone no longer finds it
  // there.
  std::filesystem::rename(node.data() / "CLIENT.cfg", node.data() / "CFG" / "CLIENT.cfg");
  write("CFG/CLIENT.cfg", ":MODE Q\n");
  EXPECT_EQ(TXEREADCONFIG(keys, "CLIENT"), 1);
  EXPECT_EQ(last_error().code, local_error::path_search);
  // The first directory does not exist, so the search must go on to the second instead of ending
  // with an error.
  setenv("DPATH", "C:\\NONE;C:\\CFG", 1);
  EXPECT_EQ(TXEREADCONFIG(keys, "CLIENT"), rc::ok);
  unsetenv("DPATH");
  EXPECT_EQ(mode, 'Q');
  EXPECT_EQ(TXEREADCONFIG(keys, "C:\\CFG\\CLIENT"), rc::ok) << "a path is taken as it is";
  EXPECT_EQ(TXEREADCONFIG(keys, "C:\\NONE\\CLIENT"), 1);
  EXPECT_THAT(last_error().text, HasSubstr("Could not open config file C:\\NONE\\CLIENT.cfg"));
}

TEST_F(TransactionSupport, ErrorsReachTheBlocksWithTheirTexts) {
  // The high part belongs to the number: 3 with high 0 has a text of its own, while 3 with high 1
  // is another number and gets the general text, as 3301 does.
  const struct {
    std::uint16_t category, number, high;
    const char* begins;
  } texts[] = {{1, 30, 0, "The input data are too long."},
               {5, 4, 0, "The number is not in the list"},
               {6, 1234, 0, "The core or the transaction server"},
               {7, 3, 0, "The distribution requester or server could not find the path."},
               {7, 3301, 0, "The distribution requester or server gave"},
               {7, 3, 1, "The distribution requester or server gave"}};
  for (const auto& one : texts) {
    char text[128];
    EXPECT_EQ(_TxeGetErrorMessage(text, sizeof text, one.category, one.number, one.high, 0), rc::ok);
    EXPECT_THAT(text, testing::StartsWith(one.begins)) << one.category << " " << one.number;
  }

  Call call(self.name(), "TXSERVER");
  TransactionBlock transaction{};
  // Room for "The input", 9 characters, and the terminator.
  char output[10];
  transaction.output = output;
  transaction.output_size = sizeof output;
  ASSERT_EQ(TXESETERRORINFO(&call, &transaction, 1, 1, 30), rc::ok);
  EXPECT_EQ(call.result, msg::transaction_failed);
  EXPECT_EQ(transaction.error_category, Category::check);
  EXPECT_EQ(transaction.error_detail, 30);
  EXPECT_STREQ(output, "The input") << "cut to the buffer, and ended";
  // With 0 in place of 1 and category 6, the number itself becomes the call's result and not the
  // general transaction_failed.
  ASSERT_EQ(TXESETERRORINFO(&call, &transaction, 0, 6, 102), rc::ok);
  EXPECT_EQ(call.result, rc::timed_out);
  transaction.output = nullptr;
  EXPECT_EQ(TXESETERRORINFO(nullptr, &transaction, 1, 1, 38), rc::ok) << "no buffer is written";
}

TEST_F(TransactionSupport, AProgramBecomesAResourceAndEndsOne) {
  test::Child program = node.run([] {
    ASSERT_EQ(TXEINITCOMM("TXCLIENT", "QELNODE"), rc::ok) << last_error().text;
    // Starting twice is allowed and needs no second end: one TXEENDCOMM is enough, as the check
    // after the child shows.
    ASSERT_EQ(TXEINITCOMM("TXCLIENT", "QELNODE"), rc::ok) << "running already";
    ASSERT_NE(test::find_resource("TXCLIENT"), nullptr);
    ASSERT_EQ(TXEENDCOMM("TXCLIENT", "QELNODE"), rc::ok);
  });
  EXPECT_TRUE(program.passed());
  // Checked only after passed() has reported the child's result; before that the name could still
  // belong to the running program.
  EXPECT_EQ(test::process_of("TXCLIENT"), 0);
}

TEST_F(TransactionSupport, FileListsAreBuiltAndRead) {
  // The list must start as an empty string, because each call appends at its end.
  char list[200] = "";
  ASSERT_EQ(TXEAPPENDFILETOLIST(list, "C:\\APP\\A.TXT", nullptr, ""), rc::ok);
  ASSERT_EQ(TXEAPPENDFILETOLIST(list, "B.BIN", nullptr, nullptr), rc::ok);
  // A third argument other than null, an empty name and a null name are refused, and the list must
  // then stay as it was.
  for (const auto& [specification, reserved] :
       {std::pair<const char*, const char*>{"C.TXT", "x"}, {"", nullptr}, {nullptr, nullptr}}) {
    EXPECT_EQ(TXEAPPENDFILETOLIST(list, specification, reserved, nullptr), 1);
  }
  EXPECT_STREQ(list, "!FC:\\APP\\A.TXT !FB.BIN ");

  char name[84] = "";
  // Files are counted from 1. This call drops the directory; TXEGETQUALFILENAME keeps the name as
  // it stands in the list.
  ASSERT_EQ(TXEGETFILENAME(1, list, name), rc::ok);
  EXPECT_STREQ(name, "A.TXT");
  ASSERT_EQ(TXEGETQUALFILENAME(1, list, name), rc::ok);
  EXPECT_STREQ(name, "C:\\APP\\A.TXT");
  ASSERT_EQ(TXEGETFILENAME(2, list, name), rc::ok);
  EXPECT_STREQ(name, "B.BIN");
  // Just below and just above the two files of the list. The two calls report the failure with
  // different results, and the second also empties the name.
  for (const std::int16_t missing : {0, 3}) {
    EXPECT_EQ(TXEGETFILENAME(missing, list, name), 1);
    const LastError error = last_error();
    EXPECT_EQ(error.category, static_cast<std::uint16_t>(Category::library));
    EXPECT_STREQ(error.text,
                 ("File number " + std::to_string(missing) + " not found in outfile list").c_str());
    EXPECT_EQ(TXEGETQUALFILENAME(missing, list, name), msg::transaction_failed);
    EXPECT_STREQ(name, "");
  }
  const std::string too_long = "!FC:\\" + std::string(50, 'L') + " ";
  EXPECT_EQ(TXEGETFILENAME(1, too_long.c_str(), name), 1);
  EXPECT_EQ(last_error().code, check_error::name_too_long);
}

TEST_F(TransactionSupport, FileNamesAreMadeFromTheNodeAndItsSequence) {
  char first[4] = "", second[4] = "";
  // The second argument is the set of characters to draw from. Three of them and a terminator fill
  // the 4 bytes.
  TXEGENEXTENSION(first, "KLMNOPQRSTUVWXYZ");
  TXEGENEXTENSION(second, "KLMNOPQRSTUVWXYZ");
  EXPECT_THAT(first, testing::MatchesRegex("[K-Z][K-Z][K-Z]"));
  EXPECT_STRNE(first, second);

  char id[9] = "x";
  ASSERT_EQ(TXEGETREGID("QELDSRDS.QELNODE", id), rc::ok);
  EXPECT_STREQ(id, "NODEA");
  // A name that cannot be resolved also clears the NODEA left from the call before, so no old node
  // name can be taken for an answer.
  EXPECT_NE(TXEGETREGID("NOBODY.NOWHERE", id), rc::ok);
  EXPECT_STREQ(id, "");

  char unique[made_name_room] = "";
  ResourceBlock resource{};
  resource.set(self.name());
  TXEUNIQFILENAME(&resource, nullptr, 0, unique);
  EXPECT_THAT(unique, testing::MatchesRegex("NODEA\\.[K-Z][K-Z][K-Z]"));
  resource.set("NOBODY.NOWHERE");
  // Without a known node the name falls back to a fixed base, and the call still gives a usable
  // file name.
  TXEUNIQFILENAME(&resource, nullptr, 0, unique);
  EXPECT_THAT(unique, testing::MatchesRegex("TXE_FILE\\.[K-Z][K-Z][K-Z]"));

  ResponseNameRecord record{};
  record.base = Text<9>::terminated("QELDBR00");
  ASSERT_EQ(TXECREATERESPFILENAME(unique, 0, &record), rc::ok);
  // Response files draw their extension from 20 characters, which gives 20 * 20 * 20 = 8000 names
  // for one base.
  EXPECT_THAT(unique, testing::MatchesRegex("QELDBR00\\.[0-9A-J][0-9A-J][0-9A-J]"));
}

}  // namespace
}  // namespace qel::transaction
