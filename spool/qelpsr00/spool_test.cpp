/*
 * Drives the spool resource with requests and operator calls, and checks the jobs' status, their
 * files and what the printers put out. Printing goes on apart from the requests, so its outcome is
 * waited for with comes_to() and comes_out(), while status_of() looks once. To catch a job in a
 * certain state, a test holds it, takes the printer's device away, keeps the printer busy or plays
 * the printer itself. Several tests stop or kill a server in the middle of this and check what is
 * left of the jobs.
 */
#include <gmock/gmock.h>

#include "logging/testing/support.h"
#include "qel/exceptions.h"
#include "qel/queue_setup.h"
#include "qel/queues.h"
#include "qel/templates.h"
#include "spool/qelpsr00/job.h"
#include "spool/testing/spooling.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using namespace spool;
using namespace std::string_literals;
using enum SpoolFunction;
constexpr JobStatus none = JobStatus::none, held = JobStatus::held, printing = JobStatus::printing,
                    in_error = JobStatus::in_error;
using Op = UtilityOperation;
// SpoolFunction and JobStatus both have an open, so each gets a name of its own here.
constexpr SpoolFunction open_job = SpoolFunction::open;
constexpr JobStatus still_open = JobStatus::open;

class Spool : public SpoolingTest {
 protected:
  void unplug() { fs::remove(device(first_printer)); }
  // The device is a file, and it comes back empty: printed() then shows only what has come since.
  void plug_in() { write_file(device(first_printer), ""); }

  // Keeps the first printer busy, so that a job stays in the middle of printing.
  void occupy_printer() {
    restart_with("QELPSR01", "PRTO=65535 PRAN=0");
    // The piece is empty and leaves nothing in the output. The printer now waits for the rest of
    // the test's own job, until free_printer() sends the last piece.
    ASSERT_EQ(print(self, PrintState::more_follows, ""), rc::ok);
  }
  void free_printer() { ASSERT_EQ(print(self, PrintState::last_piece, ""), rc::ok); }
  // A message waiting at the printer shows that the job's piece has been sent but not yet taken.
  bool piece_is_waiting() {
    return eventually([this] {
      Call call = self.call(first_printer);
      return QEL_PEEK(&call) == rc::message_waiting;
    });
  }
};

TEST_F(Spool, JobsArePrintedOneAfterTheOtherAndThenGone) {
  SpoolClient client(self);
  ASSERT_EQ(client.send(open_job, "one\n", first_printer), rc::ok);
  EXPECT_EQ(client.block.job, "001");
  ASSERT_EQ(client.send(add, "two\n"), rc::ok);
  ASSERT_EQ(client.send(close_and_print, "three"), rc::ok);
  ASSERT_TRUE(comes_to("001", none));
  EXPECT_TRUE(eventually([&] { return !fs::exists(spool_file("001")); }));

  EXPECT_EQ(spool_job({"0123456789", "", "ab"}, close_and_hold), "002");
  // The lengths 10 and 2 stand with their low byte first, the empty piece has left no trace, and
  // the last four zeros are the end. The literal is split because digits right behind \0 would be
  // read as part of the escape.
  EXPECT_EQ(read_file(spool_file("002")),
            "\x0A\0\0\0"
            "0123456789\x02\0\0\0"
            "ab\0\0\0\0"s);
  // A job without any piece is finished like the others, but adds not even a line end to the
  // output below.
  ASSERT_TRUE(comes_to(spool_job({}, close_and_print), none));
  restart();
  SpoolClient later(self);
  // A client that did not open the job needs only its number to release it, also after the
  // restart.
  later.block.job = "002";
  ASSERT_EQ(later.send(release), rc::ok);
  EXPECT_TRUE(comes_out("one\r\ntwo\r\nthree\r\n0123456789ab\r\n"));
}

TEST_F(Spool, RequestsAreCheckedAgainstTheJobAndItsPrinterName) {
  node.define("[[alias]]\nname = 'OFFICE'\ntarget = 'SECOND.QELNODE'");
  SpoolClient client(self);
  EXPECT_EQ(client.send(SpoolFunction{7}), rc::unknown_command);
  EXPECT_EQ(client.send(open_job, "x", "QELPRT.QELNODE"), rc::bad_printer_name);
  // The name is missed only at close_and_print. The piece that came with that request is kept all
  // the same, as the output "kept too" shows.
  ASSERT_EQ(client.send(open_job, "kept"), rc::ok);
  EXPECT_EQ(client.send(release), rc::wrong_job_status);
  EXPECT_EQ(client.send(close_and_print, " too"), rc::no_printer_name);
  EXPECT_EQ(status_of("001"), in_error);
  EXPECT_EQ(client.send(add, "x"), rc::wrong_job_status);
  // The release brings the missing name, and an alias will do: the output appears on the second
  // printer.
  EXPECT_EQ(client.send(release, {}, "OFFICE"), rc::ok);
  EXPECT_TRUE(comes_out("kept too\r\n", second_printer));

  // Only three digits name a file.
  write_file(spool_file("077"), "left over");
  write_file(spool_file("abc"), "not a spool file");
  // The file 077 has no record, so the first cancel removes it and the second finds nothing. A
  // number like abc leads to no file, and the file of that name has to stay.
  for (const auto& [job, result] : {std::pair<JobNumber, Result>{"077", rc::ok},
                                    {"077", rc::no_such_job},
                                    {"abc", rc::no_such_job},
                                    {"000", rc::wrong_job_status}}) {
    client.block.job = job;
    EXPECT_EQ(client.send(cancel), result) << job.view();
  }
  EXPECT_TRUE(fs::exists(spool_file("abc")));

  for (const MessageType type : {MessageType::spool, MessageType::spool_utility}) {
    // Two bytes are too short for the record of either message type.
    Message cut_short = new_message(type, self.name(), "QELPSR00.QELNODE", bytes_of(U16(1)));
    EXPECT_EQ(transact(client.call, std::move(cut_short), nullptr), rc::bad_argument);
  }
}

TEST_F(Spool, AJobHoldsEitherTextOrRecords) {
  SpoolClient client(self);
  TemplateOptions records{.received_in_transfer_form = data_carry_descriptors};
  client.call.work_area = &records;
  ASSERT_EQ(client.send(open_job, described("first "), first_printer), rc::ok);
  ASSERT_EQ(client.send(add, described("second")), rc::ok);
  // Without the work area the next piece goes out as plain text, which does not fit the job's
  // form.
  client.call.work_area = nullptr;
  EXPECT_EQ(client.send(add, "plain"), rc::data_form_differs);
  UtilityRecord listing{.operation = Op::first_page};
  ASSERT_EQ(utility(listing), rc::ok);
  // 6 bytes of "first " and 6 of "second".
  EXPECT_EQ(listing.entries[0].size, 12U);
  ASSERT_EQ(client.send(close_and_print), rc::ok);
  EXPECT_TRUE(comes_out("first second\r\n"));
}

TEST_F(Spool, ADamagedSpoolFileIsPrintedAsFarAsItIsWhole) {
  struct Case {
    std::string content, output;
    JobStatus status;
  };
  const std::string piece = "\x02\0\0\0"s + "ab";
  // In the first case only the end mark is missing, and the file's end serves instead. In the
  // second, a length of 2 has one byte behind it, so that piece is dropped as the end. In the
  // third, "big" is whole, but its 3 bytes are more than the largest piece of a job spooled with
  // "ab". The last has no first length, so rewind() fails.
  const Case cases[] = {{piece + piece, "abab\r\n", none},
                        {piece + piece.substr(0, 5), "ab\r\n", none},
                        {piece + "\x03\0\0\0"s + "big", "ab\r\n", in_error},
                        {"", "", in_error}};
  for (const Case& damage : cases) {
    plug_in();
    const JobNumber job = spool_job({"ab"}, close_and_hold);
    // The job is held, so no thread reads the file while it is exchanged.
    write_file(spool_file(job), damage.content);
    ASSERT_EQ(operate(Op::print, job), rc::ok);
    ASSERT_TRUE(comes_to(job, damage.status));
    EXPECT_EQ(printed(), damage.output);
  }
}

TEST_F(Spool, AFailedPieceIsRepeatedUntilTheDeviceIsBackOrTheRepetitionsAreUsedUp) {
  restart_with("QELPSR00", "PJRP=1 PJRB=2");
  EXPECT_TRUE(gets_logged(self, 1979));
  unplug();
  const JobNumber lucky = spool_job({"a", "b"}, close_and_print);
  // The job counts as printing while its piece is being repeated. Waiting for that makes sure that
  // the device was missed before it comes back.
  ASSERT_TRUE(comes_to(lucky, printing));
  plug_in();
  ASSERT_TRUE(comes_to(lucky, none));
  EXPECT_EQ(printed(), "ab\r\n");

  // With at most 3 repetitions, allow_another(2) still holds and allow_another(3) does not, so the
  // job ends in error.
  restart_with("QELPSR00", "PJRM=3 PJRP=1");
  unplug();
  const JobNumber unlucky = spool_job({"c"}, close_and_print);
  ASSERT_TRUE(comes_to(unlucky, in_error));
  plug_in();
  // A job in error keeps its file, and so can be printed later without being spooled again.
  ASSERT_EQ(operate(Op::print, unlucky), rc::ok);
  EXPECT_TRUE(comes_out("c\r\n"));
}

// The test plays the printer, to see the states.
TEST_F(Spool, WithPjrbARepetitionStartsTheJobAgain) {
  restart_with("QELPSR00", "PJRP=1 PJRB=1");
  SpoolClient client(self);
  ASSERT_EQ(client.send(open_job, "a", self.name()), rc::ok);
  ASSERT_EQ(client.send(close_and_print, "b"), rc::ok);
  std::vector<std::string> seen;
  // One result for each piece taken: "a" is accepted, "b" fails, and the repetition is accepted
  // throughout.
  for (const Result result : {rc::ok, rc::device_write_failed, rc::ok, rc::ok}) {
    Message piece = self.take(patience).message;
    ASSERT_TRUE(piece);
    seen.push_back(std::to_string(*piece->body<U16>()) +
                   std::string(as_text(piece->data().subspan(sizeof(U16)))));
    acknowledge(std::move(piece), result);
  }
  // Each entry is the state's number and the text. After the failed "b" the job goes back to "a",
  // which now carries 100 instead of 1, and "b" follows as before.
  EXPECT_THAT(seen, testing::ElementsAre("1a", "2b", "100a", "2b"));
  EXPECT_TRUE(comes_to("001", none));
}

TEST_F(Spool, AStopEndsARetryWaitAndKeepsEveryJob) {
  // The wait is so long that the stop below must break it off to succeed in time.
  restart_with("QELPSR00", "PJRP=60000");
  unplug();
  const JobNumber waiting = spool_job({"waits"}, close_and_print), unfinished = spool_job({"half"}, add);
  ASSERT_TRUE(comes_to(waiting, printing));
  ASSERT_EQ(self.stop_resource("QELPSR00.QELNODE", patience), rc::ok);
  // The device is back before the resource starts, so the waiting job prints without another
  // failure.
  plug_in();
  ASSERT_EQ(self.start_resource("QELPSR00.QELNODE", "", patience), rc::ok);
  ASSERT_TRUE(comes_to(waiting, none));
  // An orderly stop keeps the data of an open job, which an operator can then print. After a kill
  // it is deleted, as the next test shows.
  EXPECT_EQ(status_of(unfinished), in_error);
  ASSERT_EQ(operate(Op::print, unfinished), rc::ok);
  EXPECT_TRUE(comes_out("waits\r\nhalf\r\n"));
}

TEST_F(Spool, AfterAKillAJobPrintsFromItsStartAndAnOpenOneIsDeleted) {
  occupy_printer();
  const JobNumber interrupted = spool_job({"a", "b"}, close_and_print), unfinished = spool_job({"half"}, add);
  // The first piece must be at the printer before the kill; the output expected below depends on
  // it.
  ASSERT_TRUE(piece_is_waiting());
  kill_resource("QELPSR00");
  ASSERT_TRUE(wait_until_started("QELPSR00"));
  EXPECT_EQ(status_of(unfinished), none);
  EXPECT_FALSE(fs::exists(spool_file(unfinished)));
  EXPECT_TRUE(gets_logged(self, msg::open_job_deleted));
  free_printer();
  ASSERT_TRUE(comes_to(interrupted, none));
  // The first "a" was already waiting at the printer when its sender was killed. Then the job
  // comes again from its start, as "ab".
  EXPECT_EQ(printed(), "aab");
}

TEST_F(Spool, AJobWhosePrinterIsKilledPrintsFromItsStartWhenThePrinterIsBack) {
  occupy_printer();
  const JobNumber interrupted = spool_job({"a", "b"}, close_and_print);
  ASSERT_TRUE(piece_is_waiting());
  kill_resource("QELPSR01");
  ASSERT_TRUE(comes_to(interrupted, none));
  // Here the waiting piece is lost with the printer, so the output starts with "ab" and not with
  // "aab".
  EXPECT_THAT(printed(), testing::StartsWith("ab"));
}

TEST_F(Spool, HoldingAJobWhileItPrintsClosesItOnThePrinter) {
  occupy_printer();
  const JobNumber job = spool_job({"a", "b", "c"}, close_and_print);
  ASSERT_TRUE(piece_is_waiting());
  EXPECT_EQ(operate(Op::redirect, job, second_printer), rc::wrong_job_status);
  // A job that is still behind the printing one can be moved, and prints on the other printer
  // while the first is busy.
  const JobNumber behind = spool_job({"moved"}, close_and_print);
  ASSERT_EQ(operate(Op::redirect, behind, second_printer), rc::ok);
  EXPECT_TRUE(comes_out("moved", second_printer));

  ASSERT_EQ(operate(Op::hold, job), rc::ok);
  free_printer();
  // The mark shows where the held job broke off. The printer takes another job here only because
  // the held one was closed on it after "a"; printed later, that job starts again with "a".
  ASSERT_EQ(print(self, PrintState::whole_job, "|"), rc::ok);
  EXPECT_EQ(status_of(job), held);
  ASSERT_EQ(operate(Op::print, job), rc::ok);
  EXPECT_TRUE(comes_out("a|abc"));
}

TEST_F(Spool, TheOpenJobsOfAKilledRequesterAreEnded) {
  // This job gets 001, and those of the child get 002 to 004 in the order of its calls.
  const JobNumber of_another = spool_job({"mine"}, add);
  Signal spooled;
  Child requester = node.run([&] {
    Resource program;
    ASSERT_EQ(program.open("DOOMED"), rc::ok);
    spool_job({"held"}, close_and_hold, &program);
    spool_job({}, add, &program);
    spool_job({"half"}, add, &program);
    // Posted only when all three jobs have been spooled, so the kill does not come between them.
    spooled.post();
    wait_to_be_killed();
  });
  ASSERT_TRUE(spooled.wait());
  requester.kill();
  // Only open jobs are touched: 004 has data and is kept in error, 003 has none and goes, and 002
  // was closed before.
  ASSERT_TRUE(comes_to("004", in_error));
  EXPECT_TRUE(gets_logged(self, msg::job_of_ended_requester));
  EXPECT_EQ(status_of("003"), none);
  EXPECT_EQ(status_of("002"), held);
  EXPECT_EQ(status_of(of_another), still_open);
}

TEST_F(Spool, TheFailureOfANodeOrCoprocessorEndsTheOpenJobsOfItsResources) {
  const auto notify = [this](ExceptionClass what, const char* subject, const std::string& involved = "") {
    Call call = self.call("QELPSR00.QELNODE");
    const ExceptionRecord record{.exception_class = what,
                                 .event = ExceptionEvent::failed,
                                 .subject = subject,
                                 .involved = involved.c_str()};
    ASSERT_EQ(QEL_NOTIFY(&call, &record), rc::ok);
  };
  const std::string other(make_name("OTHER").raw()), own(self.entry().name.raw());
  const JobNumber first = spool_job({"half"}, add);
  notify(ExceptionClass::node, "NODEB");
  notify(ExceptionClass::coprocessor, "1", other);
  EXPECT_EQ(status_of(first), still_open);
  // The names stand one behind the other in a single string, so the requester has to be found in
  // second place as well.
  notify(ExceptionClass::coprocessor, "1", other + own);
  EXPECT_EQ(status_of(first), in_error);
  const JobNumber second = spool_job({"half"}, add);
  notify(ExceptionClass::node, node.name().c_str());
  EXPECT_EQ(status_of(second), in_error);

  // The notification itself succeeds, as the check in notify() demands; the refusal arrives as a
  // message of its own.
  notify(ExceptionClass{4}, "");
  const Message refusal = self.take(patience).message;
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->MSGRC, rc::not_served);
}

TEST_F(Spool, JobsAreListedByThePageAndAnOperationStopsAtItsFirstFailure) {
  UtilityRecord record{.operation = Op::first_page};
  EXPECT_EQ(utility(record), rc::no_jobs);
  for (int i = 0; i < 9; ++i) spool_job({"text"}, close_and_hold);
  ASSERT_EQ(utility(record), rc::ok);
  EXPECT_EQ(record.count, 7);
  EXPECT_EQ(record.entries[6].printer, canonical_name(first_printer));
  EXPECT_EQ(record.entries[6].requester, self.name());
  // The page left by the first call says where to go on: nine jobs give one page of 7 and one of
  // 2.
  record.operation = Op::next_page;
  ASSERT_EQ(utility(record), rc::ok);
  EXPECT_EQ(record.count, 2);
  EXPECT_EQ(record.page, "009");
  EXPECT_EQ(utility(record), rc::no_more_jobs);

  // Erasing goes on past the missing 050: 003 is gone too, so 004 follows 001 in the new listing.
  record = {.operation = Op::erase, .page = "001", .count = 3, .entries = {{"002"}, {"050"}, {"003"}}};
  EXPECT_EQ(utility(record), rc::some_jobs_missing);
  EXPECT_EQ(record.entries[0].number, "001");
  EXPECT_EQ(record.entries[1].number, "004");
  // Printing, in contrast, stops at the missing 002, and 004 stays held.
  record = {.operation = Op::print, .page = "001", .count = 2, .entries = {{"002"}, {"004"}}};
  EXPECT_EQ(utility(record), rc::listed_job_missing);
  EXPECT_EQ(record.stopped_at, "002");
  EXPECT_EQ(status_of("004"), held);
  EXPECT_EQ(operate(Op::redirect, "004"), rc::no_printer_name);
  EXPECT_EQ(operate(Op::hold, "004"), rc::wrong_job_status);
  // One more than the 7 entries that a page holds.
  record = {.operation = Op::hold, .count = 8};
  EXPECT_EQ(utility(record), rc::bad_job_count);
}

TEST_F(Spool, EveryJobNumberIsTriedBeforeTheyRunOut) {
  OpenQueue jobs(self.name(), job_queue_name);
  // The records go straight into the queue, which takes up every number without making any files.
  for (int i = 1; i <= last_job_number; ++i) ASSERT_EQ(jobs.add(bytes_of(Job{job_number(i)})), rc::ok);
  EXPECT_EQ(SpoolClient(self).send(open_job), rc::no_free_job_number);
  // Just one number is free each time. After 999 comes 002, so the search has to go on from the
  // start when it reaches the end.
  for (const JobNumber free : {"999", "002"}) {
    ASSERT_EQ(jobs.remove(bytes_of(free)), rc::ok);
    EXPECT_EQ(spool_job({}, close_and_hold), free);
  }
}

TEST_F(Spool, ItOutlivesARestartOfTheQueueServer) {
  const JobNumber job = spool_job({"kept"}, close_and_hold);
  // The job's record is in a queue of this server and must still be there after the kill. The
  // operator's call also shows that the spool resource finds its way back to the queue.
  kill_resource("QELTQR00");
  ASSERT_TRUE(wait_until_started("QELTQR00"));
  ASSERT_EQ(operate(Op::print, job), rc::ok);
  EXPECT_TRUE(comes_out("kept\r\n"));
}

// A queue server that has just been started again reads a queue's definition through the record-file
// server, which may itself be on its way back.
TEST_F(Spool, ItStartsWhileTheRecordFileServerIsAway) {
  const JobNumber job = spool_job({"kept"}, close_and_hold);
  // The order matters: the record-file server goes first, so that the queue server comes back
  // without it, and the spool resource then starts while definitions cannot be read.
  ASSERT_EQ(self.stop_resource("QELFSR00.QELNODE", patience), rc::ok);
  kill_resource("QELTQR00");
  ASSERT_TRUE(wait_until_started("QELTQR00"));
  kill_resource("QELPSR00");
  // The log entry proves that a start ran into the missing definition before the record-file
  // server is brought back.
  ASSERT_TRUE(gets_logged(self, rc::definition_file_failed));
  ASSERT_EQ(self.start_resource("QELFSR00.QELNODE", "", patience), rc::ok);
  ASSERT_TRUE(wait_until_started("QELPSR00"));
  ASSERT_EQ(operate(Op::print, job), rc::ok);
  EXPECT_TRUE(comes_out("kept\r\n"));
}

}  // namespace
}  // namespace qel::test
