/*
 * Measures the mean round trip over ZeroMQ by playing ping-pong between a forked server process
 * and this one. The server binds a REP socket, opens a gate and echoes each message. The client
 * connects once the gate is open, runs its warm-up and timed trips, and ends the server with an
 * empty message. The server is then collected, and the directory that held an ipc endpoint is
 * removed.
 */
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "bench/measure.h"
#include "bench/trips.h"

namespace qel::bench {
namespace {

// A port on loopback that nobody listened on a moment ago.
int free_port() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t length = sizeof address;
  // Binding to port 0 lets the kernel pick an unused port, which getsockname then reads back.
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("no free port on loopback");
  }
  close(probe);
  return ntohs(address.sin_port);
}

// A context and one socket, closed in the order that ZeroMQ wants.
class Socket {
 public:
  explicit Socket(int type) : context_(zmq_ctx_new()), socket_(zmq_socket(context_, type)) {
    if (!socket_) fail("no ZeroMQ socket");
  }
  ~Socket() {
    // With a linger of 0, unsent messages are dropped at close. Otherwise zmq_ctx_term, which
    // waits for the context's sockets to finish, could block on them.
    const int linger = 0;
    zmq_setsockopt(socket_, ZMQ_LINGER, &linger, sizeof linger);
    zmq_close(socket_);
    zmq_ctx_term(context_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  void* get() const { return socket_; }

 private:
  // Declared before socket_, because members are initialised in this order and the socket is made
  // from the context.
  void* context_;
  void* socket_;
};

constexpr int warm_up_trips = 200;

}  // namespace

double zeromq_trip(ZeroMqTransport transport, int trips) {
  std::string endpoint;
  std::filesystem::path directory;
  if (transport == ZeroMqTransport::ipc) {
    // mkdtemp writes the final name over the X's, so it needs a modifiable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "qelbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("no temporary directory");
    directory = pattern;
    endpoint = "ipc://" + (directory / "trip").string();
  } else {
    endpoint = "tcp://127.0.0.1:" + std::to_string(free_port());
  }

  // Forked before this process makes a context of its own: a context does not survive a fork.
  Gate bound;
  Worker server([&] {
    Socket reply(ZMQ_REP);
    if (zmq_bind(reply.get(), endpoint.c_str()) != 0) fail("ZeroMQ cannot bind " + endpoint);
    bound.open();
    std::array<char, payload> buffer;
    for (;;) {
      const int received = zmq_recv(reply.get(), buffer.data(), buffer.size(), 0);
      if (received < 0) fail("ZeroMQ receive");
      if (zmq_send(reply.get(), buffer.data(), static_cast<std::size_t>(received), 0) != received)
        fail("ZeroMQ send");
      // The empty message is echoed before the loop ends, so the client's last receive is answered
      // too.
      if (received == 0) return std::vector<double>{};
    }
  });
  bound.pass();

  double each = 0;
  {
    Socket request(ZMQ_REQ);
    if (zmq_connect(request.get(), endpoint.c_str()) != 0) fail("ZeroMQ cannot connect to " + endpoint);
    std::array<char, payload> data{}, answer{};
    for (std::size_t at = 0; at < data.size(); ++at) data[at] = static_cast<char>('a' + at % 26);
    const auto trip = [&](std::size_t size) {
      if (zmq_send(request.get(), data.data(), size, 0) != static_cast<int>(size) ||
          zmq_recv(request.get(), answer.data(), answer.size(), 0) != static_cast<int>(size)) {
        fail("the ZeroMQ ping-pong broke");
      }
    };
    // Untimed, so that setting up the connection does not count in the mean.
    for (int done = 0; done < warm_up_trips; ++done) trip(payload);
    const Clock::time_point begun = Clock::now();
    for (int done = 0; done < trips; ++done) trip(payload);
    each = microseconds_since(begun) / trips;
    trip(0);
  }
  server.results();
  if (!directory.empty()) std::filesystem::remove_all(directory);
  return each;
}

}  // namespace qel::bench
