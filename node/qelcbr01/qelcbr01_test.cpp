/*
 * Runs report commands against a test node and judges them by the text that reaches the printer.
 * Most cases go through report(), which issues the command line and returns just what that command
 * printed. The refused commands and the interrupted walk call QEL_UTIL directly, to see the result
 * code. The expected names, numbers and orders come from the definitions in prepare().
 */
#include <gmock/gmock.h>

#include <regex>

#include "qel/control_block_utility.h"
#include "qel/queues.h"
#include "spool/testing/printers.h"

namespace qel {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// What the first group of the pattern matches, each time.
std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
  // Matches do not overlap, so a pattern that begins and ends with a line break would miss every
  // second one of two adjoining lines.
  const std::regex expression(pattern);
  return {std::sregex_token_iterator(text.begin(), text.end(), expression, 1), std::sregex_token_iterator()};
}

class Reports : public test::PrintersTest {
 protected:
  void prepare() override {
    PrintersTest::prepare();
    // ZULU stands before ALPHA, so a listing sorted by name cannot come out right merely by
    // keeping the order of definition.
    node.define(R"(
      program = [{name = "ZULU", program = "puppet", start_text = "GO=1"},
                 {name = "ALPHA", program = "puppet", on_demand = true}]
      message_queue = [{name = "INBOX", automatic = true}]
      alias = [{name = "OTHER", target = "ZULU"}]
      node_table = [{table = 70, node = "SOUTH", skip = true}, {table = 70, node = "NODEA"}, {table = 71, node = "NORTH"}])");
  }

  std::string report(std::vector<std::string> arguments) {
    // The printer's text grows from command to command; what lies beyond this length is this
    // report's own.
    const std::size_t before = printed().size();
    arguments.insert(arguments.begin(), "report");
    arguments.insert(arguments.end(), {"--printer", "FIRST"});
    const test::CommandResult result = node.qel(arguments);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::string text = printed().substr(before);
    // Lets the patterns use a plain line break. Tests that read printed() directly still see the
    // carriage returns.
    std::erase(text, '\r');
    return text;
  }
};

TEST_F(Reports, OneBlockFromEitherSource) {
  const std::string stored = report({"block", "ZULU", "--kind", "program", "--source", "file"});
  EXPECT_THAT(stored, ContainsRegex("Name +ZULU.NODEA\n +Configuration file +C:.qelcbf01.vqf\n"));
  // The start text GO=1 in the dump, with its closing zero byte.
  EXPECT_THAT(stored, HasSubstr("47 4f 3d 31 00"));
  // Numbers serve as well as words: 5 is the command for one block and 7 the printer kind.
  EXPECT_THAT(report({"5", "FIRST", "--kind", "7"}),
              ContainsRegex("Device +FIRST\n.*Messages waiting +0\n.*with its owner +yes"));
  EXPECT_THAT(report({"resource", "OTHER"}), ContainsRegex("Kind +ANCB\n +Stands for +ZULU.NODEA\n"));
  EXPECT_THAT(report({"member", "QELNODE", "--kind", "70"}),
              ContainsRegex("Name +NODEA\n.*relayed broadcasts +yes"));
}

TEST_F(Reports, AllResourcesOnPagesWithASummary) {
  const std::string text = report({"10"});
  const std::vector<std::string> names = matches(text, "\n +Name +(\\S+)");
  // Walks the live directory independently of the report, so every entry the node has must turn up
  // in it.
  for (DirectoryEntry* entry = nullptr; QEL_GETNEXT_RD(&entry, entry, nullptr, Kind::any) == rc::ok;) {
    EXPECT_THAT(names, testing::Contains(entry->name.str()));
  }
  // The total line gives the count twice, and both must equal the number of names printed.
  const std::string count = std::to_string(names.size());
  EXPECT_THAT(text, ContainsRegex("Total +" + count + " +" + count + "\n"));

  std::istringstream pages(text);
  // A form feed parts the pages, and none may run to more than 61 lines.
  for (std::string page; std::getline(pages, page, '\f');) EXPECT_LE(std::ranges::count(page, '\n'), 61);
  EXPECT_THAT(text, HasSubstr("Page 3\n"));
  // The job has ended, so the printer takes another sender's.
  EXPECT_EQ(test::print(self, PrintState::whole_job, "next"), rc::ok);
}

TEST_F(Reports, ListsOfBlocksSegmentsAndNodes) {
  const std::string programs =
      report({"blocks", "--kind", "3", "--source", "file", "--names", "applications"});
  // Only a superset is asked for, since the node has programs of its own beside the two defined
  // here.
  EXPECT_THAT(matches(programs, "\n +Name +(\\S+)"), testing::IsSupersetOf({"ZULU.NODEA", "ALPHA.NODEA"}));
  EXPECT_THAT(programs, Not(ContainsRegex("Name +QEL")));
  for (const char* source : {"live", "file"}) {
    EXPECT_THAT(report({"6", "--source", source}),
                ContainsRegex("Name +QELBCR00.NODEA\n.*Name +SECOND.NODEA\n"));
    // One for each of the thirteen segment titles in labels.h.
    EXPECT_EQ(matches(report({"8", "--source", source}), "\n +Segment  +(\\d+)\n").size(), 13U);
    EXPECT_THAT(matches(report({"14", "--kind", "71", "--source", source}), "Name +(\\S+)"),
                testing::ElementsAre("NORTH"));
  }
  // Without a kind, command 12 goes through both node tables, the first before the second, so
  // NORTH comes last.
  EXPECT_THAT(matches(report({"12"}), "Name +(\\S+)"), testing::ElementsAre("SOUTH", "NODEA", "NORTH"));
}

TEST_F(Reports, AKeyedQueueAfterARestart) {
  node.define(R"(
    [[queue]]
    name = "ORDERS"
    elements = 10
    element_size = 20
    alternate_copy = true
    key = {offset = 0, length = 4}
    alternate_key = [{name = "CUSTOMER", offset = 4, length = 12}])");
  restart();
  // Source 2 is the file, where a keyed queue shows little more than its owner; the live report
  // below has the copies and the keys.
  EXPECT_THAT(report({"6", "--kind", "5", "--source", "2"}),
              ContainsRegex("Name +ORDERS.NODEA\n[^\n]*\n +Owner +QELTQR00"));

  // The server gives up the copy that it cannot open, and marks it.
  std::filesystem::remove(node.data() / "orders.dt1");
  // Opening the queue succeeds although one file is gone, because the other copy is still there.
  // Only then can the live report show the missing one as out of date.
  OpenQueue queue(self.name(), "ORDERS.QELNODE");
  ASSERT_EQ(queue.result(), rc::ok);
  const std::string live = report({"6", "--kind", "5", "--source", "1"});
  EXPECT_THAT(live, ContainsRegex("Primary copy +yes\n +Primary copy out of date +no\n"
                                  " +Alternate copy +yes\n +Alternate copy out of date +yes\n"));
  // A longer key leaves fewer entries to an index block: 62 with a key of 4 bytes, and 31 with the
  // alternate key of 12.
  EXPECT_THAT(live, ContainsRegex("Key length +4\n +Entries per index block +62\n"));
  EXPECT_THAT(live, ContainsRegex("Alternate key +CUSTOMER\n(.*\n){2} +Entries per index block +31\n"));
}

TEST_F(Reports, ALongReportIsSpooledAsOneJob) {
  // Opens a job just to learn its number, and so uses up one number itself.
  const auto next_job = [this] {
    Call call = self.call("QELPSR00.QELNODE", test::patience);
    SpoolBlock block{.function = SpoolFunction::open, .printer = "SECOND.QELNODE"};
    EXPECT_EQ(QEL_SPOOL(&call, &block), rc::ok);
    return std::stoi(block.job.str());
  };
  const int before = next_job();
  report({"resources", "--spooler", "QELPSR00"});
  // The report takes before + 1, so the next job is before + 2. A report split into several jobs
  // would push it higher.
  EXPECT_EQ(next_job(), before + 2);
  // Spooled text may reach the printer after the command has returned, so the test waits for the
  // total at the end before it looks at the first page.
  EXPECT_TRUE(test::eventually([this] { return printed().find("  Total") != std::string::npos; }));
  EXPECT_THAT(printed(), ContainsRegex("Page 1\r\n.*Name +ZULU.NODEA"));
}

TEST_F(Reports, SortedListings) {
  // Only rows whose length column reads 166 match, and the group yields the name.
  const auto programs =
      matches(report({"15", "--kind", "3", "--source", "2"}), "\n  (\\S+\\.NODEA) +\\d+ +166");
  EXPECT_THAT(programs, testing::IsSupersetOf({"ALPHA.NODEA", "QELCBR01.NODEA", "ZULU.NODEA"}));
  EXPECT_TRUE(std::ranges::is_sorted(programs));
  // The columns are number, length and state: SOUTH is record 1 with state 4, NODEA record 2 with
  // state 0.
  EXPECT_THAT(report({"by-number", "--kind", "70", "--source", "2"}),
              ContainsRegex("SOUTH +1 +42 +4\n +NODEA +2 +42 +0\n"));
  // By state the order turns round, as 0 comes before 4.
  EXPECT_THAT(report({"by-state", "--kind", "70", "--source", "2"}), ContainsRegex("0\n +SOUTH"));
}

TEST_F(Reports, RefusedCommandsPrintNothing) {
  const struct {
    std::uint16_t command, kind, source;
    const char* name;
    Result result;
    // Rows that end after the result use no file name and the printer FIRST; the last rows replace
    // the printer to have it refused.
    const char *file = "", *printer = "FIRST.QELNODE";
  } cases[] = {
      {5, 0, 1, "ZULU.QELNODE", 1628},
      {5, 16, 1, "ZULU.QELNODE", 1629},
      {5, 9, 1, "OTHER", 1628},
      {5, 3, 3, "ZULU.QELNODE", 1631},
      {5, 3, 2, "QELFSR00.QELNODE", 1723},
      {5, 3, 2, "ZULU", 1602},
      {5, 3, 2, "", 1653},
      {5, 3, 2, "NOBODY.QELNODE", 1678},
      {7, 3, 2, "ZULU.QELNODE", 1628},
      {9, 0, 1, "NOBODY.QELNODE", 1615},
      {10, 12, 1, "", 1615},
      {10, 0, 2, "", 1631},
      {6, 12, 2, "", 1680},
      {6, 0, 2, "", 901, "absent.vqf"},
      {12, 71, 2, "", 1608},
      {15, 4, 2, "", 1628},
      {18, 3, 1, "", 1631},
      {10, 0, 1, "", 1633, "", ""},
      {10, 0, 1, "", 173, "", "ABSENT.QELNODE"},
  };
  for (const auto& [command, kind, source, name, result, file, printer] : cases) {
    UtilityRequest request{.kind = kind,
                           .command = UtilityCommand(command),
                           .source = UtilitySource(source),
                           .filter = NameFilter::all,
                           .file = file,
                           .name = name,
                           .printer = printer};
    Call call = self.call(system_name::control_blocks, test::patience);
    // Prints the row's values on a mismatch, as all rows share this one line.
    EXPECT_EQ(QEL_UTIL(&call, &request), result) << command << ' ' << kind << ' ' << source << ' ' << name;
  }
  // Looked at once after all the rows, so a refusal that printed even a heading would show here.
  EXPECT_EQ(printed(), "");
}

// The test stands in for a report task, which goes away in the middle of the walk.
TEST_F(Reports, AWalkThatIsCutShortFailsAndFreesThePrinter) {
  test::Signal opened;
  test::Child task = node.run([&] {
    Resource resource;
    // The name that report task 10 has, its number being the hexadecimal digit A.
    ASSERT_EQ(resource.open("QELCBT0A"), rc::ok);
    opened.post();
    // Five requests are answered and then the task ends, so the sixth finds nobody.
    for (int served = 0; served < 5; ++served) {
      const Message request = resource.take(test::patience).message;
      // A reply is the command followed by the block. It is the task's own entry each time, so its
      // name is never blank and the walk does not end by itself.
      Message reply = with_new_data(*request, sizeof(ControlBlockCommand) + sizeof(DirectoryEntry));
      copy_bytes(reply->data().subspan(sizeof(ControlBlockCommand)), bytes_of(resource.entry()));
      answer(std::move(reply), rc::ok);
    }
  });
  // Without this wait the request could arrive before the task has opened its resource.
  ASSERT_TRUE(opened.wait());
  UtilityRequest request{.command = UtilityCommand(10),
                         .source = UtilitySource::live,
                         .filter = NameFilter::all,
                         .from_report_task = 1,
                         .report_task = 10,
                         .printer = "FIRST.QELNODE"};
  Call call = self.call(system_name::control_blocks, test::patience);
  // Only success is ruled out; which failure comes back is left open.
  EXPECT_NE(QEL_UTIL(&call, &request), rc::ok);
  EXPECT_TRUE(task.passed());
  // A whole job from another sender is accepted only if the failed report has let go of the
  // printer.
  EXPECT_EQ(test::print(self, PrintState::whole_job, "next"), rc::ok);
  // The blocks received before the break were printed, but the summary that closes a full report
  // was not.
  EXPECT_THAT(printed(), AllOf(HasSubstr("QELCBT0A"), Not(HasSubstr("Summary"))));
}

}  // namespace
}  // namespace qel
