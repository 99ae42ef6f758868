// A condition variable whose sleepers also wake for their sockets.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>

#include <mutex>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "qel/semaphores.h"

namespace qel::netbios {

class Waiters {
 public:
  // Gives `lock` up meanwhile, and leaves in `sockets` what has happened to them. It may return early.
  void wait(std::unique_lock<std::mutex>& lock, std::vector<pollfd>& sockets, Deadline deadline) {
    thread_local const platform::FileDescriptor bell(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    bells_.push_back(bell.get());
    sockets.push_back({bell.get(), POLLIN});
    lock.unlock();
    poll(sockets.data(), sockets.size(), deadline.remaining());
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
