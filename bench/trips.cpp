#include "bench/trips.h"

#include <linux/futex.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <optional>

#include "bench/measure.h"
#include "qel/resource.h"

namespace qel::bench {
namespace {

using Payload = std::array<char, payload>;

Payload filled_payload() {
  Payload data;
  for (std::size_t at = 0; at < data.size(); ++at) data[at] = static_cast<char>('a' + at % 26);
  return data;
}

constexpr int warm_up_trips = 200;

// Times `trips` calls of `trip` after a warm-up, and gives microseconds per trip.
template <class Trip>
double time_trips(int trips, Trip&& trip) {
  for (int done = 0; done < warm_up_trips; ++done) trip();
  const Clock::time_point begun = Clock::now();
  for (int done = 0; done < trips; ++done) trip();
  return microseconds_since(begun) / trips;
}

// ---- The futex ping-pong ----

enum Turn : std::uint32_t { asked, answered, finished };

struct SharedExchange {
  std::atomic<std::uint32_t> turn;
  Payload data;
};

void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

std::uint32_t await_turn(std::atomic<std::uint32_t>& turn, std::uint32_t not_this) {
  for (std::uint32_t seen; (seen = turn.load()) == not_this;) futex_wait(turn, seen);
  return turn.load();
}

void pass_turn(SharedExchange& exchange, Turn turn) {
  exchange.turn.store(turn);
  futex_wake(exchange.turn);
}

// ---- TCP ----

void no_delay(int socket) {
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool transfer_whole(int socket, char* data, std::size_t size, bool sending) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t moved = sending ? send(socket, data + done, size - done, MSG_NOSIGNAL)
                                  : recv(socket, data + done, size - done, 0);
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

// ---- Through the core ----

std::string server_name(int pair) { return "BSRV" + std::to_string(pair); }
std::string client_name(int pair) { return "BCLI" + std::to_string(pair); }

std::vector<double> serve_trips(const BenchNode& node, int pair, Gate& ready) {
  node.enter();
  Resource self;
  if (self.open(server_name(pair)) != rc::ok) fail("cannot open " + server_name(pair));
  ready.open();
  Payload buffer;
  TerminatedName sender;
  // Kept while the sender stays the same, as the core then need not look its name up again.
  std::optional<Call> answer;
  for (Call block = self.call(self.name());;) {
    ReceiveBlock receive{payload, buffer.data(), &sender, ReceiveMode::cut};
    if (const Result failure = QEL_RECEIVE(&block, &receive)) fail("receive: " + std::to_string(failure));
    if (block.type != MessageType::request) continue;
    if (!answer || answer->target_block.text != sender) answer.emplace(self.name(), sender.view());
    answer->sequence = block.sequence;
    const ReplyBlock reply{rc::ok, block.length, buffer.data()};
    if (const Result failure = QEL_REPLY(&*answer, &reply)) fail("reply: " + std::to_string(failure));
    if (block.length == 0) return {};
  }
}

std::vector<double> ask_trips(const BenchNode& client_node, const BenchNode& server_node, int pair, int trips,
                              Gate& ready, Gate& go) {
  client_node.enter();
  Resource self;
  if (self.open(client_name(pair)) != rc::ok) fail("cannot open " + client_name(pair));
  const bool remote = &client_node != &server_node;
  const std::string target = server_name(pair) + "." + (remote ? server_node.name() : "QELNODE");
  constexpr Timeout ten_seconds = 10'000;
  Call block = self.call(target, ten_seconds);
  const Payload data = filled_payload();
  Payload answer{};
  SendReceiveBlock exchange{payload, data.data(), payload, answer.data()};
  const auto trip = [&] {
    if (const Result failure = QEL_SNDREC(&block, &exchange)) fail("request: " + std::to_string(failure));
    if (block.length != payload || answer != data) fail("a wrong answer");
  };
  for (int done = 0; done < warm_up_trips; ++done) trip();
  ready.open();
  go.pass();
  const double each = time_trips(trips, trip);
  exchange.length = 0;
  QEL_SNDREC(&block, &exchange);
  return {each};
}

}  // namespace

double futex_trip(int trips) {
  void* shared =
      mmap(nullptr, sizeof(SharedExchange), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) fail("no shared memory");
  auto& exchange = *new (shared) SharedExchange{{answered}, {}};
  Worker server([&] {
    Payload local;
    while (await_turn(exchange.turn, answered) == asked) {
      std::memcpy(local.data(), exchange.data.data(), payload);
      std::memcpy(exchange.data.data(), local.data(), payload);
      pass_turn(exchange, answered);
    }
    return std::vector<double>{};
  });
  const Payload data = filled_payload();
  Payload answer;
  const double each = time_trips(trips, [&] {
    std::memcpy(exchange.data.data(), data.data(), payload);
    pass_turn(exchange, asked);
    await_turn(exchange.turn, asked);
    std::memcpy(answer.data(), exchange.data.data(), payload);
  });
  pass_turn(exchange, finished);
  server.results();
  munmap(shared, sizeof(SharedExchange));
  return each;
}

double tcp_trip(int trips) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("cannot listen on loopback");
  }
  Worker server([&] {
    const int connection = accept(listener, nullptr, nullptr);
    no_delay(connection);
    Payload buffer;
    while (transfer_whole(connection, buffer.data(), payload, false)) {
      if (!transfer_whole(connection, buffer.data(), payload, true)) break;
    }
    return std::vector<double>{};
  });
  close(listener);
  const int connection = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("cannot connect");
  no_delay(connection);
  Payload data = filled_payload(), answer;
  const double each = time_trips(trips, [&] {
    if (!transfer_whole(connection, data.data(), payload, true) ||
        !transfer_whole(connection, answer.data(), payload, false)) {
      fail("the TCP ping-pong broke");
    }
  });
  close(connection);
  server.results();
  return each;
}

std::vector<double> qel_trips(const BenchNode& server_node, const BenchNode& client_node, int pairs,
                              int trips) {
  Gate servers_ready, clients_ready, go;
  std::vector<Worker> servers, clients;
  for (int pair = 1; pair <= pairs; ++pair) {
    servers.emplace_back([&, pair] { return serve_trips(server_node, pair, servers_ready); });
  }
  for (int pair = 1; pair <= pairs; ++pair) servers_ready.pass();
  for (int pair = 1; pair <= pairs; ++pair) {
    clients.emplace_back(
        [&, pair] { return ask_trips(client_node, server_node, pair, trips, clients_ready, go); });
  }
  for (int pair = 1; pair <= pairs; ++pair) clients_ready.pass();
  go.open(pairs);
  std::vector<double> figures;
  for (Worker& client : clients) figures.push_back(client.results().at(0));
  for (Worker& server : servers) server.results();
  return figures;
}

}  // namespace qel::bench
