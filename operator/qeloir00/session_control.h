// Creating, stopping and removing operator sessions. Every failure is logged.
#pragma once

#include "qel/resource.h"

namespace qel::oi {

class SessionControl {
 public:
  explicit SessionControl(const Resource& self) : self_(self) {}

  // Opens a window for the session and waits for its program, which is then held back until release().
  Result start_in_window(DirectoryEntry& entry);
  static void release(DirectoryEntry& entry);
  // For a session whose program the process `starter` is going to run.
  Result prepare(DirectoryEntry& entry, std::uint32_t starter);

  // Asks the program to end, so that several can be ending at once.
  void ask_to_stop(DirectoryEntry& entry);
  void await_end_and_remove(DirectoryEntry& entry);
  // Removes the sessions whose process has ended.
  static void remove_orphans();

 private:
  Result create(DirectoryEntry& entry, std::uint32_t process);
  Result open_window(DirectoryEntry& entry);
  Result ask_starter(std::uint16_t doing, ByteView request, ByteSpan answer);
  void log_failed_start(const DirectoryEntry& entry, Result code);

  const Resource& self_;
};

}  // namespace qel::oi
