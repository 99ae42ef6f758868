#include "platform/core/node.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <semaphore>

#include "platform/core/core_header.h"
#include "platform/core/file_descriptor.h"

namespace qel::platform {
namespace {

// Never destroyed: threads may use the node while the process exits.
struct Membership {
  std::mutex mutex;
  int connection = -1;
  std::optional<pthread_t> watcher;
};

Membership* membership = new Membership;
std::atomic<ProcessNumber> own_process;
std::atomic<int> doorbell{-1};
std::atomic<bool> gone;

// A process number with core memory's descriptor attached.
struct Admission {
  ProcessNumber number = 0;
  iovec data{&number, sizeof number};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
  msghdr packet{.msg_iov = &data, .msg_iovlen = 1, .msg_control = control, .msg_controllen = sizeof control};
};

FileDescriptor receive_admission(int connection, ProcessNumber& number) {
  Admission admission;
  ssize_t received;
  do {
    received = recvmsg(connection, &admission.packet, MSG_CMSG_CLOEXEC);
  } while (received < 0 && errno == EINTR);
  const cmsghdr* rights = CMSG_FIRSTHDR(&admission.packet);
  if (received != sizeof number || !rights || rights->cmsg_type != SCM_RIGHTS) return {};
  int memory;
  std::memcpy(&memory, CMSG_DATA(rights), sizeof memory);
  number = admission.number;
  return FileDescriptor(memory);
}

FileDescriptor connect_to_host(const char* node_directory) {
  FileDescriptor connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = host_address(node_directory);
  if (connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  ucred host{};
  socklen_t length = sizeof host;
  if (getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &host, &length) != 0) return {};
  return host.uid == geteuid() ? std::move(connection) : FileDescriptor();
}

struct WatcherStart {
  int connection;
  std::binary_semaphore running{0};
};

void* watch_host(void* argument) {
  auto* start = static_cast<WatcherStart*>(argument);
  const int connection = start->connection;
  start->running.release();
  char ignored;
  while (recv(connection, &ignored, 1, 0) < 0 && errno == EINTR) {
  }
  gone = true;
  wake_all_sleepers();
  return nullptr;
}

// The watcher must not take signals that the program means for its own threads. Attaching returns only once
// it runs: a fork while a thread is still being set up can leave the child with a lock of the C library or
// of a sanitizer that no thread of its own will ever release.
void start_watcher() {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_t thread;
  WatcherStart start{membership->connection};
  if (pthread_create(&thread, nullptr, watch_host, &start) == 0) {
    membership->watcher = thread;
    start.running.acquire();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// A forked child is another process: it must neither keep its parent alive nor act under its number. Its
// only thread is the one that forked, which holds the lock.
void leave_in_child() {
  if (membership->connection >= 0) close(membership->connection);
  membership->connection = -1;
  membership->watcher.reset();
  membership->mutex.unlock();
  unmap_core();
}

[[maybe_unused]] const int fork_handlers =
    pthread_atfork([] { membership->mutex.lock(); }, [] { membership->mutex.unlock(); }, leave_in_child);

const ProcessSlot* slot_of(ProcessNumber process) {
  if (process == 0 || !core_header()) return nullptr;
  const ProcessSlot& slot = core_header()->processes[process % most_processes];
  return slot.number == process ? &slot : nullptr;
}

}  // namespace

bool send_admission(int connection, ProcessNumber number, int memory) noexcept {
  Admission admission;
  admission.number = number;
  cmsghdr* rights = CMSG_FIRSTHDR(&admission.packet);
  rights->cmsg_len = CMSG_LEN(sizeof memory);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  std::memcpy(CMSG_DATA(rights), &memory, sizeof memory);
  return sendmsg(connection, &admission.packet, MSG_NOSIGNAL) == sizeof number;
}

bool map_core(int memory, ProcessNumber own_number) noexcept {
  struct stat status {};
  if (fstat(memory, &status) != 0) return false;
  void* base = mmap(nullptr, status.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
  if (base == MAP_FAILED) return false;
  if (own_number != host_process && static_cast<CoreHeader*>(base)->format != core_format) {
    munmap(base, status.st_size);
    return false;
  }
  far_space::core_base = static_cast<std::byte*>(base);
  far_space::core_size = static_cast<std::uint32_t>(status.st_size);
  own_process = own_number;
  return true;
}

void unmap_core() noexcept {
  if (far_space::core_base) munmap(far_space::core_base, far_space::core_size);
  far_space::core_size = 0;
  far_space::core_base = nullptr;
  own_process = 0;
  doorbell = -1;
  gone = false;
}

bool attach() noexcept {
  if (own_process != 0) return true;
  std::scoped_lock lock(membership->mutex);
  if (own_process != 0) return true;
  const char* node_directory = std::getenv(node_variable);
  if (!node_directory) return false;
  FileDescriptor connection = connect_to_host(node_directory);
  if (!connection) return false;
  ProcessNumber number = 0;
  const FileDescriptor memory = receive_admission(connection.get(), number);
  doorbell = connection.get();
  if (!memory || !map_core(memory.get(), number)) {
    doorbell = -1;
    return false;
  }
  membership->connection = connection.release();
  start_watcher();
  return true;
}

void detach() noexcept {
  std::unique_lock lock(membership->mutex);
  const FileDescriptor connection(std::exchange(membership->connection, -1));
  if (!connection) return;
  const auto watcher = std::exchange(membership->watcher, std::nullopt);
  lock.unlock();
  shutdown(connection.get(), SHUT_RDWR);
  if (watcher) pthread_join(*watcher, nullptr);
  unmap_core();
}

bool node_gone() noexcept { return gone; }

ProcessNumber this_process() noexcept { return own_process.load(std::memory_order_relaxed); }

bool process_alive(ProcessNumber process) noexcept {
  const ProcessSlot* slot = slot_of(process);
  // Without a host nobody keeps the table any more.
  return slot && (!gone || kill(slot->id, 0) == 0);
}

pid_t process_id(ProcessNumber process) noexcept {
  const ProcessSlot* slot = slot_of(process);
  return slot ? slot->id.load() : 0;
}

void set_host_doorbell(int descriptor) noexcept { doorbell = descriptor; }

void ring_doorbell() noexcept {
  // When the socket is full, the bell is ringing already.
  send(doorbell, "!", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

ByteSpan runtime_area() noexcept {
  if (!far_space::core_base) return {};
  return ByteSpan(far_space::core_base, far_space::core_size).subspan(sizeof(CoreHeader));
}

}  // namespace qel::platform
