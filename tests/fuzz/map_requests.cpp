// What a client of the MAP adapter driver sends once it has opened the device: requests of any command,
// function, packet and buffer, cut off anywhere. Every wait that they start ends with the connection.
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "transport/mapdevdr/client/wire.h"
#include "transport/mapdevdr/server.h"

namespace {

using namespace qel::map;

struct Rig {
  Bus bus{std::vector<Bus::Card>{{3}}};
  Driver driver{bus};
  Rig() {
    if (!driver.initialise(std::string("# 3 0 D000 ;"), [](std::uint16_t, std::uint16_t) {})) std::abort();
  }
};

Rig& rig() {
  static Rig& made = *new Rig;
  return made;
}

// Brings the adapter back to ready for the next input, as a client would.
void reset_adapter() {
  Request open;
  open.command = Command::open;
  open.process = 1;
  if (rig().driver.strategy(open) != Status::done) std::abort();
  Request reset;
  reset.process = 1;
  reset.category = category;
  reset.function = static_cast<std::uint8_t>(Function::reset);
  reset.parameters = {std::byte{0},    std::byte{0},    std::byte{0xFF},
                      std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}};
  if (rig().driver.strategy(reset) != Status::done) std::abort();
  Request close;
  close.command = Command::close;
  close.process = 1;
  rig().driver.strategy(close);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  std::thread client([&] {
    WireRequest open;
    open.command = static_cast<std::uint8_t>(Command::open);
    write_all(ends[0], as_bytes(open));
    write_all(ends[0], {reinterpret_cast<const std::byte*>(data), size});
    shutdown(ends[0], SHUT_WR);
    char answers[4096];
    while (recv(ends[0], answers, sizeof answers, 0) > 0) {
    }
  });
  serve_connection(rig().driver, ends[1], getpid());
  shutdown(ends[1], SHUT_RDWR);
  client.join();
  close(ends[0]);
  close(ends[1]);
  if (rig().driver.open_count() != 0) std::abort();
  reset_adapter();
  return 0;
}
