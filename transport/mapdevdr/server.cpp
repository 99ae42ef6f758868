/*
 * Serves the driver on a Unix stream socket, with a thread for each connection and a further
 * thread for each ordinary request on it. serve() waits for callers and for the stop signal
 * together; a Connection reads requests, lets the first one open the device, hands the rest to
 * Driver::strategy and sends each answer under the request's id, since answers may overtake one
 * another. At the end the open connections are shut down and waited for, because their threads use
 * the driver and the locals of serve().
 */
#include "transport/mapdevdr/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/file_descriptor.h"
#include "platform/core/node.h"
#include "transport/mapdevdr/client/wire.h"

namespace qel::map {
namespace {

using platform::FileDescriptor;

// The head of a request with the process that wrote it.
bool read_head(int connection, WireRequest& head, pid_t& sender) {
  // A stream may hand the head over in pieces, so this reads until all of it is there. Credentials
  // are taken from the first piece; when none come, sender keeps what the caller put in it.
  ByteSpan rest = as_writable_bytes(head);
  bool first = true;
  while (!rest.empty()) {
    iovec part{rest.data(), rest.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(connection, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item)) {
      if (first && item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_CREDENTIALS) {
        ucred credentials;
        std::memcpy(&credentials, CMSG_DATA(item), sizeof credentials);
        // What was sent before the connection asked for credentials comes with none.
        if (credentials.pid != 0) sender = credentials.pid;
      }
    }
    first = false;
    rest = rest.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

// opened_ belongs to the thread that reads, while running_ is shared with the request threads and
// guarded by mutex_. Those threads are detached and hold a shared pointer to the object, so it has
// to be owned by one.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Driver& driver, int descriptor, pid_t process)
      : driver_(driver), descriptor_(descriptor), process_(process) {}

  void serve() {
    const int on = 1;
    // From here the kernel attaches the writer's credentials to what is received, which tells a
    // process that inherited the connection from the one that opened it.
    setsockopt(descriptor_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    for (;;) {
      auto request = std::make_unique<Request>();
      WireRequest head;
      pid_t sender = process_;
      if (!read_head(descriptor_, head, sender)) break;
      // data_sent becomes the length of a view into a buffer of data_length bytes, so a larger
      // value has to end the connection before the read.
      if (head.data_sent > head.data_length || head.block_count > 1) break;
      request->command = static_cast<Command>(head.command.get());
      request->process = sender;
      request->category = head.ioctl_category;
      request->function = head.function;
      request->parameters.resize(head.parameter_length);
      request->data.resize(head.data_length);
      request->data_readable = head.data_sent == head.data_length;
      request->block_unreadable = head.block_unreadable != 0;
      if (!read_all(descriptor_, request->parameters) ||
          !read_all(descriptor_, std::span(request->data).first(head.data_sent)))
        break;
      if (head.block_count == 1) {
        U32 length;
        // The length is checked before memory is taken for the block.
        if (!read_all(descriptor_, as_writable_bytes(length)) || length > largest_block) break;
        request->block.emplace(length);
        if (!read_all(descriptor_, *request->block)) break;
      }
      if (!take(*request, head.id)) break;
    }
    // A connection that drops without a close still ends the open. The wait after it is needed
    // because request threads write their answers to descriptor_, which the caller may close once
    // this returns.
    if (opened_) driver_.end_of_client(process_);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  // False when the connection is to end.
  bool take(Request& request, std::uint32_t id) {
    if (request.command == Command::open || !opened_) {
      // The first request opens, and nothing else does.
      if (request.command != Command::open || opened_ || request.process != process_) {
        answer(id, request, Status::general_failure);
        // A second open is refused and leaves the first in place, while any other request before
        // the first open ends the connection.
        return opened_;
      }
      const Status status = driver_.strategy(request);
      answer(id, request, status);
      opened_ = status == Status::done;
      return opened_;
    }
    if (request.command == Command::close) {
      // Closed before the answer, so that the process may open again as soon as it has it.
      driver_.end_of_client(process_);
      opened_ = false;
      answer(id, request, Status::done);
      return false;
    }
    {
      // Counted before the thread starts, or serve() could find zero and return while this request
      // has yet to begin.
      const std::scoped_lock lock(mutex_);
      ++running_;
    }
    std::thread([self = shared_from_this(), id,
                 owned = std::make_unique<Request>(std::move(request))]() mutable {
      const Status status = self->driver_.strategy(*owned);
      self->answer(id, *owned, status);
      const std::scoped_lock lock(self->mutex_);
      --self->running_;
      self->finished_.notify_all();
    }).detach();
    return true;
  }

  void answer(std::uint32_t id, const Request& request, Status status) {
    WireAnswer head;
    head.id = id;
    head.status = static_cast<std::uint16_t>(status);
    head.parameter_length = static_cast<std::uint16_t>(request.parameters.size());
    const std::optional<FunctionShape> shape = shape_of(request.function);
    // The head announces a data length of 0 for functions that write no data, and then none may
    // follow, or the reader would take it for the next answer.
    const bool data_back = request.command == Command::ioctl && shape && shape->writes_data;
    head.data_length = data_back ? static_cast<std::uint16_t>(request.data.size()) : std::uint16_t{0};
    // Keeps the head, parameters and data of one answer together when several threads answer at
    // once.
    const std::scoped_lock lock(write_mutex_);
    if (write_all(descriptor_, as_bytes(head)) && write_all(descriptor_, request.parameters) && data_back)
      write_all(descriptor_, request.data);
  }

  Driver& driver_;
  const int descriptor_;
  const pid_t process_;
  bool opened_ = false;
  std::mutex write_mutex_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::size_t running_ = 0;
};

FileDescriptor listen_at(const std::string& path) {
  sockaddr_un address{.sun_family = AF_UNIX};
  // The path must leave room for the ending zero, which the zeroed address already holds.
  if (path.size() >= sizeof address.sun_path) return {};
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  // Whoever could write in the directory could put a socket of theirs in the driver's place.
  try {
    platform::make_private_directory(std::filesystem::path(path).parent_path());
  } catch (const std::exception&) {
    return {};
  }
  FileDescriptor listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return {};
  // A socket that nobody serves is left over from a driver that ended without removing it.
  if (connect(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return {};
  listener = FileDescriptor(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // bind fails on a path that exists, even when nobody listens there.
  unlink(path.c_str());
  // The socket's file is made for its owner alone. The mask belongs to the whole process, so it is
  // put back at once.
  const mode_t before = umask(0077);
  const bool bound = bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(before);
  if (!bound || listen(listener.get(), 32) != 0) return {};
  return listener;
}

}  // namespace

void serve_connection(Driver& driver, int connection, pid_t process) {
  std::make_shared<Connection>(driver, connection, process)->serve();
}

bool serve(Driver& driver, const std::string& socket_path, int stop) {
  const FileDescriptor listener = listen_at(socket_path);
  if (!listener) return false;
  // The connections being served, which end before the driver does.
  std::mutex mutex;
  std::condition_variable ended;
  std::set<int> connections;
  for (;;) {
    pollfd watched[2] = {{listener.get(), POLLIN, 0}, {stop, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents) {
      char byte;
      // Takes one byte off, or poll would report the same request to stop again after a refusal.
      [[maybe_unused]] const ssize_t ignored = read(stop, &byte, 1);
      Request deinstall;
      deinstall.command = Command::deinstall;
      const Status status = driver.strategy(deinstall);
      if (status == Status::done) break;
      std::fprintf(stderr, "MAPDRVR stays: its device is open (status %04X)\n",
                   static_cast<unsigned>(status));
      continue;
    }
    if (!watched[0].revents) continue;
    FileDescriptor connection(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) continue;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) continue;
    // From here the descriptor belongs to the thread below, which closes it.
    const int descriptor = connection.release();
    {
      const std::scoped_lock lock(mutex);
      connections.insert(descriptor);
    }
    std::thread([&, descriptor, process = credentials.pid] {
      serve_connection(driver, descriptor, process);
      const std::scoped_lock lock(mutex);
      // The number leaves the set before it is closed, with the lock held for both, so the
      // shutdown below cannot hit a number that has been reused. The notice is given under the
      // lock as well, since ended is gone once serve() returns.
      connections.erase(descriptor);
      close(descriptor);
      ended.notify_all();
    }).detach();
  }
  unlink(socket_path.c_str());
  std::unique_lock lock(mutex);
  // Wakes the threads that are blocked in a read; each then leaves its loop and closes its own
  // descriptor.
  for (const int descriptor : connections) shutdown(descriptor, SHUT_RDWR);
  ended.wait(lock, [&] { return connections.empty(); });
  return true;
}

}  // namespace qel::map
