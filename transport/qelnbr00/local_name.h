// A name of this node on the network, with its two threads: one receives, the other accepts calls.
#pragma once

#include <thread>

#include "transport/common/frame.h"
#include "transport/qelnbr00/sessions.h"

namespace qel::transport {

inline Result nb_thread_start(std::jthread& thread, std::function<void()> body, const LogNames& names) {
  return tp_thread_start(thread, std::move(body), names);
}

class LocalName {
 public:
  // `on_failure` runs on one of the threads if both have ended although the block is still started.
  LocalName(DirectoryEntry& block, Lan& lan, Sessions& sessions, std::function<void()> on_failure)
      : block_(block),
        name_(network_name(block)),
        lan_(lan),
        sessions_(sessions),
        on_failure_(std::move(on_failure)) {}
  // Deletes the name, which ends the threads, and waits for them.
  ~LocalName();

  // Adds the name and marks the block as started.
  Result start();

 private:
  void receive_all();
  void accept_all();
  void thread_ended();

  DirectoryEntry& block_;
  const NodeName name_;
  Lan& lan_;
  Sessions& sessions_;
  const std::function<void()> on_failure_;
  static constexpr int thread_count = 2;  // the receiver and the listener

  std::uint8_t number_ = 0;
  std::atomic<int> ended_threads_ = 0;
  std::jthread receiver_;
  std::jthread listener_;
};

}  // namespace qel::transport
