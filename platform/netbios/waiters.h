// A condition variable whose sleepers also wake for their sockets.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>

#include <climits>
#include <mutex>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/core/node.h"
#include "platform/core/spinning.h"
#include "qel/semaphores.h"

namespace qel::netbios {

class Waiters {
 public:
  // Gives `lock` up meanwhile, and leaves in `sockets` what has happened to them. It may return early.
  // Before it sleeps in the kernel it looks at the sockets for a while, as the node's waiters do at their
  // semaphores.
  void wait(std::unique_lock<std::mutex>& lock, std::vector<pollfd>& sockets, Deadline deadline) {
    thread_local const platform::FileDescriptor bell(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    bells_.push_back(bell.get());
    sockets.push_back({bell.get(), POLLIN});
    lock.unlock();
    const std::int64_t begun = platform::monotonic_nanoseconds();
    const auto ready = [&] { return poll(sockets.data(), sockets.size(), 0) > 0; };
    // A look costs a call of the kernel, so the clock is read after each.
    constexpr int looks_per_reading = 1;
    bool spun = false;
    if (!platform::spin_for_hand_off(ready, platform::this_process() != 0, begun,
                                     deadline.never() ? INT64_MAX : deadline.nanoseconds(), spun,
                                     looks_per_reading)) {
      poll(sockets.data(), sockets.size(), deadline.remaining());
      platform::Spinning::slept(spun, platform::monotonic_nanoseconds() - begun);
    }
    if (eventfd_t rings = 0; sockets.back().revents != 0) eventfd_read(bell.get(), &rings);
    lock.lock();
    sockets.pop_back();
    std::erase(bells_, bell.get());
  }

  // Call with the lock held.
  void notify_all() const {
    for (const int bell : bells_) eventfd_write(bell, 1);
  }

 private:
  std::vector<int> bells_;
};

}  // namespace qel::netbios
