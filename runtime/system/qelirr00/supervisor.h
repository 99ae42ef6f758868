// Launches the programs that core memory asks for, and clears up after every process that ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>

#include "platform/core/node_host.h"
#include "qel/resource.h"

namespace qel::system {

// The work runs on a thread of its own, which may wait for locks; the host's thread, which notices the
// deaths that free them, only hands it over.
class Supervisor {
 public:
  Supervisor(platform::NodeHost& host, const Resource& self);
  ~Supervisor();

 private:
  using Clock = std::chrono::steady_clock;

  struct History {
    Clock::time_point launched;
    std::optional<Clock::time_point> waiting_since;  // for the previous process to end
    Clock::time_point not_before;                    // after a failure, for a pause
    int quick_failures = 0;
  };

  void work();
  // When a launch has to wait, the time to look again.
  std::optional<Clock::time_point> launch_wanted_programs();
  void launch(DirectoryEntry& entry);

  void clear_up_after(const platform::ProcessEnd& end);
  void purge_program(DirectoryEntry& entry, const platform::ProcessEnd& end) QEL_RELEASE(entry.lock);
  bool deserves_restart(DirectoryEntry& entry, const platform::ProcessEnd& end);
  // `judged`: purge_program() has already decided whether the program comes back.
  void forget_process(DirectoryEntry& entry, const platform::ProcessEnd& end, bool judged);
  void tell_servers(platform::ProcessNumber dead) const;

  platform::NodeHost& host_;
  const Resource& self_;
  std::map<const DirectoryEntry*, History> history_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<platform::ProcessEnd> ended_;
  bool rung_ = false;
  bool closing_ = false;
  std::thread worker_;
};

}  // namespace qel::system
