/*
 * Sends real print requests to the printer output resource and compares the results and the text
 * on the device files. The tests build jobs from pieces with a PrintState, restart the resource to
 * change its parameters, and replace a device file by a link to make writing fail. Printers run on
 * threads of their own, so a test polls with eventually where an answer can arrive before its
 * effect is complete.
 */
#include <gmock/gmock.h>

#include <cerrno>

#include "logging/testing/support.h"
#include "qel/templates.h"

namespace qel::test {
namespace {

using enum PrintState;

class Printers : public PrintersTest {
 protected:
  Result start(std::string_view printer) { return self.start_resource(printer, "", patience); }
  Result stop(std::string_view printer) { return self.stop_resource(printer, patience); }

  // Returns with the request queued, as the base logger does.
  void print_without_waiting(std::string_view text) {
    Resource other;
    ASSERT_EQ(other.open("OTHER"), rc::ok);
    // The short wait gives up on the answer and not on the request, which stays in the queue.
    ASSERT_EQ(print(other, whole_job, text, first_printer, 1), rc::timed_out);
  }
};

TEST_F(Printers, JobsAreAppendedWithCompleteLineEndsAndNeverInterleave) {
  ASSERT_EQ(print(self, more_follows, "a\nb\r\nc\r"), rc::ok);
  // Comes from another sender, so it has to wait until the open job has ended.
  print_without_waiting("other");
  // This refusal and the next must leave the open job as it is, which the pieces after them prove.
  EXPECT_EQ(print(self, whole_job, "x"), rc::print_job_open);
  EXPECT_EQ(print(self, PrintState{7}, "x"), rc::unknown_command);
  ASSERT_EQ(print(self, repeated, "\nd"), rc::ok);
  ASSERT_EQ(print(self, last_piece, ""), rc::ok);
  // The \r at the end of the first piece and the \n at the start of the next come out as \r\r\n,
  // because each piece is completed by itself. The empty last piece adds no text; the \r\n behind
  // d is the line end after the job.
  EXPECT_TRUE(comes_out("a\r\nb\r\nc\r\r\nd\r\nother\r\n"));

  restart_with("QELPSR01", "PRAN=0");
  ASSERT_EQ(print(self, whole_job, "bare", second_printer), rc::ok);
  EXPECT_EQ(printed(second_printer), "bare");
}

TEST_F(Printers, TheDefaultPrinterPrintsIntoTheFileOfANewNode) {
  ASSERT_EQ(print(self, whole_job, "hello", locate_segment<NodeSegment>()->default_printer.view()), rc::ok);
  EXPECT_THAT(read_file(node.directory() / "lpt1.txt"), testing::HasSubstr("hello\r\n"));
}

TEST_F(Printers, AJobThatIsLeftOpenTimesOutUnlessThatIsSwitchedOffAndNeverHoldsUpAStop) {
  restart_with("QELPSR01", "PRTO=1");
  ASSERT_EQ(print(self, more_follows, "left open"), rc::ok);
  // The line end shows that the timeout finished the job and did not merely drop it.
  EXPECT_TRUE(comes_out("left open\r\n"));

  restart_with("QELPSR01", "PRTO=65535");
  ASSERT_EQ(print(self, more_follows, "again"), rc::ok);
  print_without_waiting("refused");
  EXPECT_EQ(stop("QELPSR01.QELNODE"), rc::ok);
  // The stop finishes the open job with its line end, while the queued request is refused and
  // leaves no text.
  EXPECT_EQ(printed(), "left open\r\nagain\r\n");
  EXPECT_EQ(print(self, whole_job, "x"), rc::not_running);
  EXPECT_EQ(print(self, whole_job, "x", "NOBODY.QELNODE"), rc::unknown_destination);
}

TEST_F(Printers, FiveFailuresInARowStopThePrinterWhichCanBeStartedAgain) {
  const auto plug = [this](const std::filesystem::path& target) {
    std::filesystem::remove(device(first_printer));
    std::filesystem::create_symlink(target, device(first_printer));
  };
  const auto fail = [&](int times, PrintState state) {
    // This device can be opened, but every write to it fails for lack of space.
    plug("/dev/full");
    for (int i = 0; i < times; ++i) ASSERT_EQ(print(self, state, "x"), rc::device_write_failed);
  };
  fail(4, whole_job);
  // Accepts every write but cannot be synced, which finish_job has to tolerate for the count to be
  // reset.
  plug("/dev/null");
  ASSERT_EQ(print(self, whole_job, "resets the count"), rc::ok);
  // Four failures that count, then three repeats that do not, so the print without a device file
  // below is the fifth.
  fail(4, more_follows);
  fail(3, repeated);

  std::filesystem::remove(device(first_printer));
  // Called directly, because the test needs the system's error number besides the result.
  Call call = self.call(first_printer, patience);
  const PrintBlock block{whole_job};
  EXPECT_EQ(QEL_PRINT(&call, &block), rc::device_not_opened);
  EXPECT_EQ(call.reason, ENOENT);
  // The failed print is answered before the main thread has removed the printer.
  ASSERT_TRUE(eventually([] { return !find_resource(first_printer)->record; }));
  EXPECT_EQ(print(self, whole_job, "x"), rc::not_running);
  ASSERT_TRUE(gets_logged(self, rc::printer_gave_up));
  const std::vector<LogRecord> gave_up = logged(self, rc::printer_gave_up);
  ASSERT_EQ(gave_up.size(), 1U);
  EXPECT_EQ(gave_up[0].log_class, 'E');
  EXPECT_EQ(gave_up[0].operation, "Print");
  EXPECT_EQ(gave_up[0].resource.view(), canonical_name("QELPSR01.QELNODE").view());
  EXPECT_EQ(gave_up[0].origin, self.name());
  EXPECT_EQ(gave_up[0].destination.view(), canonical_name(first_printer).view());

  EXPECT_EQ(start(first_printer), rc::device_unusable);
  write_file(device(first_printer), "");
  ASSERT_EQ(start(first_printer), rc::ok);
  ASSERT_EQ(print(self, whole_job, "back"), rc::ok);
  EXPECT_EQ(printed(), "back\r\n");
}

TEST_F(Printers, StartsAndStopsAreAcknowledgedWithTheirRealResult) {
  node.define(R"(
    [[printer]]
    name = "TWIN"
    device = "prn"
    [[printer]]
    name = "NOWHERE"
    device = "../x")");
  // The device prn stands for LPT1, which the running first printer already uses.
  EXPECT_EQ(start("TWIN.QELNODE"), rc::device_in_use);
  EXPECT_EQ(start("NOWHERE.QELNODE"), rc::device_unusable);
  // TWIN failed to start and is not in the list of printers, so the stop finds nothing to end.
  EXPECT_EQ(stop("TWIN.QELNODE"), rc::stopping);
  EXPECT_EQ(start(first_printer), rc::start_refused);
  EXPECT_EQ(print(self, whole_job, "undisturbed"), rc::ok);
  EXPECT_EQ(stop("PRINTER1.QELNODE"), rc::ok);
  // Works now, because the stop of the first printer has freed the device.
  EXPECT_EQ(start("TWIN.QELNODE"), rc::ok);

  kill_resource("QELPSR01");
  EXPECT_TRUE(eventually([this] { return print(self, whole_job, "after its restart") == rc::ok; }));
}

TEST_F(Printers, RecordsAreDecodedAndMalformedRequestsRefused) {
  const auto request = [this](const std::string& data, Flags<FormFlag> form) {
    Call call = self.call(first_printer, patience);
    Message message = new_message(MessageType::print, self.name(), first_printer, text_bytes(data));
    message->form = form;
    return transact(call, std::move(message), nullptr);
  };
  const std::string state(sizeof whole_job, '\0'), text(700, 'r'), record = described(text);
  const Flags<FormFlag> with_descriptors{FormFlag::transfer, FormFlag::descriptors};
  // One byte too short to hold a PrintState.
  EXPECT_EQ(request(state.substr(1), {}), rc::bad_argument);
  EXPECT_EQ(request(state + record, FormFlag::transfer), rc::no_descriptors);
  EXPECT_NE(request(state + record.substr(0, 100), with_descriptors), rc::ok);
  EXPECT_EQ(request(state + record, with_descriptors), rc::ok);
  // The refused requests have left nothing on the device. The zero bytes of the state make a whole
  // job, hence the line end.
  EXPECT_EQ(printed(), text + "\r\n");
}

}  // namespace
}  // namespace qel::test
