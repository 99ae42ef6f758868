// The spool resource prints with one thread per printer. A thread prints the printer's ready jobs and ends
// when no more have come.
#pragma once

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

#include "spool/common/start_numbers.h"
#include "spool/qelpsr00/jobs.h"
#include "spool/qelpsr00/spool_file.h"

namespace qel::spool {

// What is done about a piece that the printer did not take.
struct RetrySettings {
  std::chrono::seconds period{0};                // 0: it is not sent again
  std::uint16_t most = StartNumbers::unlimited;  // repetitions in a row
  bool from_start = false;                       // repeat the job's first piece, and go on from there

  bool allow_another(unsigned failed_repetitions) const {
    return period.count() != 0 && (most == StartNumbers::unlimited || failed_repetitions < most);
  }
};

class PrintThread {
 public:
  PrintThread(const Resource& self, const RESNAME& printer, const RetrySettings& retry)
      : self_(self), printer_(printer), retry_(retry) {}
  ~PrintThread();

  Result start();
  const RESNAME& printer() const { return printer_; }
  bool ended() const;

  // False when the thread has ended, and will not look again.
  bool rescan();
  // Call while holding the job's record.
  void abandon(const JobNumber& job);
  // The job in hand goes back to ready.
  void ask_to_stop();

 private:
  void run();
  bool take_rescan(bool able);
  void print_if_ready(Jobs& jobs, const JobNumber& number);
  void settle(Jobs& jobs, const Job& printed, Result result);
  Result print(const Job& job, PieceReader& reader);
  Result send(const Job& job, PrintState state, ByteView piece) const;

  bool stopping() const;
  bool abandoned(const Job& job) const;
  // Waits up to `time`; true as soon as the job is no longer to be printed.
  bool interrupted(const Job& job, std::chrono::seconds time = {});

  const Resource& self_;
  const RESNAME printer_;
  const RetrySettings retry_;
  void* thread_ = nullptr;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool rescan_ = true;
  bool stopping_ = false;
  bool ended_ = false;
  JobNumber abandoned_;
};

// For the main thread only.
class PrintThreads {
 public:
  PrintThreads(const Resource& self, const RetrySettings& retry) : self_(self), retry_(retry) {}
  ~PrintThreads() { stop(); }

  // Makes sure that a thread looks at the printer's jobs. When none can be had that is logged, and they wait.
  void wake(const RESNAME& printer, std::string_view origin);
  // Ends the printing of a job whose record the caller holds.
  void abandon(const Job& job);
  // Returns when all have ended.
  void stop();

 private:
  const Resource& self_;
  const RetrySettings retry_;
  std::list<PrintThread> threads_;
};

}  // namespace qel::spool
