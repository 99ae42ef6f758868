// One started printer: a thread that takes the print requests from the printer's queue and writes them to
// its device. The device is open only while a job is.
#pragma once

#include <atomic>

#include "platform/files/file.h"
#include "qel/resource.h"
#include "spool/common/print_data.h"

namespace qel::spool {

struct OutputSettings {
  bool line_end_after_job = true;
  Timeout job_timeout = 15'000;   // for the next piece of an open job
  std::uint16_t most_errors = 5;  // in a row, before the printer is stopped
};

// A result, and the system's error number that goes with it.
struct Outcome {
  Result result = rc::ok;
  Result reason = 0;
};

// The program outlives a failed take of a message, from its own queue or a printer's: the first four
// failures of the process are logged, and each is followed by a pause. The pause ends early once `ended`
// is set and the queue's readers are woken.
void outlive_failed_take(const Resource& owner, Result failure, DirectoryEntry& queue,
                         const std::atomic<bool>* ended = nullptr);

class Printer {
 public:
  // Takes over a started control block, which it purges when it goes.
  Printer(const Resource& owner, DirectoryEntry& entry, const OutputSettings& settings);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Tries the device and starts the thread.
  Outcome start();
  // The thread closes an open job, refuses what is queued, and ends.
  void ask_to_stop();

  const DirectoryEntry& entry() const { return entry_; }
  bool stopping() const { return stopping_; }
  bool shares_device_with(const Printer& other) const;

 private:
  void run();
  Taken next_request();
  void serve(Message request);
  Outcome print(PrintState state, ByteView text, const MessageHeader& request);
  Outcome write(ByteView text);
  Outcome finish_job();
  void drop_job();
  void count_error(const MessageHeader& request);
  void mark_started(bool started);
  void log(Operation operation, std::uint16_t message, const RESNAME& origin) const;

  const Resource& owner_;
  DirectoryEntry& entry_;
  PrinterRecord& record_;
  const OutputSettings settings_;
  const std::string device_path_;
  void* thread_ = nullptr;
  std::atomic<bool> stopping_ = false;

  // The thread's own.
  platform::File device_;
  RESNAME job_owner_;
  std::uint16_t errors_ = 0;
};

}  // namespace qel::spool
