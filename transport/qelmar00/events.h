// The transport's event thread: it waits for the library's events, each of which ends a receive posted on
// an association, and hands each to the CACB whose association it is. One thread serves the whole process.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "transport/common/log.h"
#include "transport/qelmar00/associations.h"

namespace qel::transport {

class EventThread {
 public:
  Result start(const LogNames& names);
  // Returns once the thread has ended.
  void stop();

  // A CACB's associations take events from attach() until detach() has returned.
  void attach(Associations& associations);
  void detach(Associations& associations);

 private:
  void run();
  void dispatch(const mms::DataControlBlock& event);

  std::mutex mutex_;
  std::set<Associations*> tables_;
  std::atomic<bool> stopping_ = false;
  std::jthread thread_;
};

}  // namespace qel::transport
