#include "platform/core/node_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <semaphore>
#include <system_error>

#include "platform/core/core_header.h"
#include "platform/core/spin_setting.h"

namespace qel::platform {
namespace {

constexpr std::size_t least_memory = 1U << 20;
constexpr std::size_t most_memory = (std::size_t{1} << 31) - 4096;
constexpr int cannot_execute = 127;

void require(bool done, const std::string& what) {
  if (!done) throw std::system_error(errno, std::generic_category(), what);
}

// The lock is on a file of the node, for only then does it tell a second host from a mere look.
std::string lock_path(const std::string& node_directory) { return node_directory + "/node.lock"; }

struct flock whole_file() {
  return {.l_type = F_WRLCK, .l_whence = SEEK_SET};
}

// True unless the other side has closed.
bool drain(int connection) {
  char rings[256];
  const ssize_t received = recv(connection, rings, sizeof rings, MSG_DONTWAIT);
  return received > 0 || (received < 0 && (errno == EAGAIN || errno == EINTR));
}

[[noreturn]] void become_program(const char* path, pid_t host) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A group of its own keeps the terminal's Ctrl-C for the host, which then stops the node in order.
  setpgid(0, 0);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == host) execl(path, path, nullptr);
  _exit(cannot_execute);
}

}  // namespace

bool node_has_host(const std::string& node_directory) {
  const FileDescriptor file(::open(lock_path(node_directory).c_str(), O_RDONLY | O_CLOEXEC));
  struct flock lock = whole_file();
  return file && fcntl(file.get(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

NodeHost::NodeHost(std::string node_directory, std::size_t memory_size, const std::vector<Setting>& settings)
    : directory_(std::move(node_directory)),
      directory_lock_(
          ::open(lock_path(directory_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR)) {
  require(static_cast<bool>(directory_lock_), lock_path(directory_));
  struct flock lock = whole_file();
  if (fcntl(directory_lock_.get(), F_OFD_SETLK, &lock) != 0) {
    throw std::runtime_error("the node is running already");
  }

  const std::filesystem::path sockets = run_directory(directory_);
  make_private_directory(sockets.parent_path());
  std::filesystem::remove_all(sockets);
  make_private_directory(sockets);

  int bell[2];
  require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, bell) == 0, "socketpair");
  own_bell_ = FileDescriptor(bell[0]);
  own_bell_pull_ = FileDescriptor(bell[1]);

  make_memory(memory_size, settings);
  set_host_doorbell(own_bell_pull_.get());
  enter(getpid());
}

void NodeHost::make_memory(std::size_t size, const std::vector<Setting>& settings) {
  if (size < least_memory || size > most_memory) {
    throw std::runtime_error("core memory must be at least 1 MiB and less than 2048 MiB");
  }
  std::string packed;
  for (const Setting& entry : settings) {
    for (const std::string* text : {&entry.section, &entry.key, &entry.value}) {
      packed.append(text->c_str()).push_back('\0');
    }
  }
  if (packed.size() > sizeof(CoreHeader::settings))
    throw std::runtime_error("the node has too many settings");

  memory_ = FileDescriptor(memfd_create("qel-core", MFD_CLOEXEC));
  require(memory_ && fallocate(memory_.get(), 0, 0, static_cast<off_t>(size)) == 0 &&
              map_core(memory_.get(), host_process),
          "cannot reserve core memory");
  core_header()->format = core_format;
  std::uint32_t spin = default_spin_microseconds;
  for (const Setting& entry : settings) {
    if (entry.section == section::waits && entry.key == spin_key) spin = std::stoul(entry.value);
  }
  core_header()->spin_nanoseconds = std::min(spin, longest_spin_microseconds) * 1000;
  core_header()->settings_length = packed.copy(core_header()->settings, packed.size());
}

void NodeHost::close() {
  if (!watcher_.joinable()) return;
  {
    std::scoped_lock lock(mutex_);
    closing_ = true;
  }
  ring_doorbell();
  watcher_.join();
}

NodeHost::~NodeHost() {
  close();
  for (const auto& [number, member] : members_) {
    if (member.exit_notice && ::kill(member.id, SIGKILL) == 0) waitpid(member.id, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(run_directory(directory_), ignored);
  unmap_core();
  // Before the connections close, so that whoever waits for the node's end can start it again at once.
  directory_lock_ = {};
}

void NodeHost::open(Listener listener) {
  listener_ = std::move(listener);
  listening_ = FileDescriptor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const sockaddr_un address = host_address(directory_);
  require(bind(listening_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              listen(listening_.get(), SOMAXCONN) == 0,
          address.sun_path);
  // Returns only once the watcher runs: a fork while a thread is still being set up can leave the child with
  // a lock that no thread of its own will ever release.
  std::binary_semaphore running{0};
  watcher_ = std::thread([this, &running] {
    running.release();
    watch();
  });
  running.acquire();
}

ProcessNumber NodeHost::enter(pid_t id) {
  for (std::size_t tries = 0; tries < most_processes && last_number_ < last_process_number - 1; ++tries) {
    ProcessSlot& slot = core_header()->processes[++last_number_ % most_processes];
    if (slot.number != 0) continue;
    slot.id = id;
    slot.spinning = 0;
    slot.number = last_number_;
    return last_number_;
  }
  errno = EAGAIN;
  return 0;
}

bool NodeHost::launch(const std::string& path, const std::function<void(ProcessNumber)>& entered) {
  if (access(path.c_str(), X_OK) != 0) return false;
  // Held until the child is a member, so that it is known when it connects.
  std::scoped_lock lock(mutex_);
  const pid_t host = getpid();
  const pid_t id = _Fork();
  if (id == 0) become_program(path.c_str(), host);
  if (id < 0) return false;
  FileDescriptor exit_notice(static_cast<int>(syscall(SYS_pidfd_open, id, 0)));
  const ProcessNumber number = exit_notice ? enter(id) : 0;
  if (number == 0) {
    const int cause = errno;
    ::kill(id, SIGKILL);
    waitpid(id, nullptr, 0);
    errno = cause;
    return false;
  }
  members_[number] = {id, {}, std::move(exit_notice)};
  entered(number);
  ring_doorbell();
  return true;
}

void NodeHost::kill_all() {
  std::scoped_lock lock(mutex_);
  for (const auto& [number, member] : members_) {
    if (member.exit_notice) ::kill(member.id, SIGKILL);
  }
}

void NodeHost::kill(ProcessNumber number) {
  std::scoped_lock lock(mutex_);
  const auto member = members_.find(number);
  if (member != members_.end() && member->second.exit_notice) ::kill(member->second.id, SIGKILL);
}

void NodeHost::admit() {
  FileDescriptor connection(accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid())
    return;

  const auto launched = std::ranges::find_if(members_, [&](const auto& member) {
    return member.second.id == peer.pid && member.second.exit_notice && !member.second.connection;
  });
  const ProcessNumber number = launched != members_.end() ? launched->first : enter(peer.pid);
  if (number == 0) return;
  // If this fails the process is gone, which the next round sees.
  send_admission(connection.get(), number, memory_.get());
  members_[number].id = peer.pid;
  members_[number].connection = std::move(connection);
}

// True when the member rang the doorbell.
bool NodeHost::serve(ProcessNumber process, int ready) {
  const auto found = members_.find(process);
  if (found == members_.end()) return false;
  Member& member = found->second;
  ProcessEnd end{process, member.id};
  if (ready == member.connection.get()) {
    if (drain(ready)) return true;
    member.connection = {};
    if (member.exit_notice) return false;
  } else {
    int status = 0;
    waitpid(member.id, &status, 0);
    if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  }
  members_.erase(found);
  declare_dead(end);
  return false;
}

void NodeHost::declare_dead(const ProcessEnd& end) {
  ProcessSlot& slot = core_header()->processes[end.process % most_processes];
  core_header()->spinning.fetch_sub(slot.spinning.exchange(0));
  slot.number = 0;
  wake_all_sleepers();
  if (listener_.process_ended) listener_.process_ended(end);
}

void NodeHost::watch() {
  // The host's own two sockets come first; the members' follow.
  constexpr std::size_t listening_slot = 0, bell_slot = 1;
  std::unique_lock lock(mutex_);
  while (!closing_) {
    std::vector<pollfd> watched{{listening_.get(), POLLIN}, {own_bell_.get(), POLLIN}};
    std::vector<ProcessNumber> owners(watched.size());
    for (const auto& [number, member] : members_) {
      for (const FileDescriptor* descriptor : {&member.connection, &member.exit_notice}) {
        if (!*descriptor) continue;
        watched.push_back({descriptor->get(), POLLIN});
        owners.push_back(number);
      }
    }
    lock.unlock();
    poll(watched.data(), watched.size(), -1);
    lock.lock();

    bool rung = watched[bell_slot].revents != 0 && drain(own_bell_.get());
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (owners[i] != 0 && watched[i].revents != 0) rung |= serve(owners[i], watched[i].fd);
    }
    if (watched[listening_slot].revents != 0) admit();
    if (rung && listener_.doorbell) listener_.doorbell();
  }
}

}  // namespace qel::platform
