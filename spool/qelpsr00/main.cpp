// QELPSR00, the spool resource: it keeps print jobs on the disk and feeds them to their printers.
#include "platform/processes/threads.h"
#include "qel/exceptions.h"
#include "spool/common/names.h"
#include "spool/common/start_numbers.h"
#include "spool/qelpsr00/spooler.h"

namespace qel::spool {
namespace {

// After a failed take of a message, so that a lasting failure does not keep a processor busy.
constexpr std::uint32_t failure_pause = 1'000;

RetrySettings read_settings(StartNumbers& numbers) {
  RetrySettings retry;
  retry.period = std::chrono::seconds(numbers.value("PJRP").value_or(0));
  const bool repeats = retry.period.count() != 0;
  if (repeats) numbers.note_taken("PJRP");

  const auto accept = [&](const char* keyword, std::uint16_t largest) {
    const std::uint16_t value = numbers.value(keyword).value_or(0);
    if (value == 0) return false;
    const bool usable = repeats && value <= largest;
    usable ? numbers.note_taken(keyword) : numbers.note_refused(keyword);
    return usable;
  };
  if (accept("PJRM", StartNumbers::unlimited)) retry.most = *numbers.value("PJRM");
  retry.from_start = accept("PJRB", 1);
  return retry;
}

class SpoolResource : public Server {
 public:
  SpoolResource() : Server(spooler_name) {}

 private:
  Result on_start(const Start& start) override {
    StartNumbers numbers(start, {"PJRP", "PJRM", "PJRB"});
    // The queue server may die while the jobs are recovered. The node starts it again, and the recovery,
    // which only finishes what was interrupted, is made again from the start.
    constexpr int most_recoveries = 20;
    constexpr std::uint32_t recovery_pause = 250;
    Result result = rc::cancelled;
    for (int tried = 0; server_went_away(result) && tried < most_recoveries; ++tried) {
      if (tried != 0) DosSleep(recovery_pause);
      spooler_.emplace(*this, read_settings(numbers));
      if (tried == 0) numbers.log(*this);
      result = spooler_->recover();
    }
    if (result != rc::ok) spooler_.reset();
    return result;
  }
  bool logs_failed_start() const override { return false; }
  // Without a log entry.
  bool outlives(Result) override {
    DosSleep(failure_pause);
    return true;
  }

  void serve(Message message) override {
    switch (message->MSGTYPE) {
      case MessageType::spool:
        return spooler_->serve_spool_request(std::move(message));
      case MessageType::spool_utility:
        return spooler_->serve_utility_request(std::move(message));
      case MessageType::notification:
        return take_notice(std::move(message));
      default:
        refuse(std::move(message), rc::not_served);
    }
  }

  void take_notice(Message notice) {
    const RESNAME sender = notice->MSGSRC;
    Result result = rc::ok;
    const ExceptionRecord* exception = unpacked_notice(*notice, result);
    if (result == rc::not_served) {
      refuse(std::move(notice), result);
    } else if (exception && exception->event == ExceptionEvent::failed) {
      result =
          spooler_->end_open_jobs([&](const RESNAME& requester) { return concerns(*exception, requester); });
    }
    if (result != rc::ok) log(MessageType::notification, result, {.origin = sender.view()});
  }

  Result on_stop() override {
    spooler_->shut_down();
    spooler_.reset();
    return rc::ok;
  }

  std::optional<Spooler> spooler_;
};

}  // namespace
}  // namespace qel::spool

int main(int argc, char** argv) { return qel::spool::SpoolResource().run(argc, argv); }
