// For tests: a driver over simulated adapters in this process, and requests made as a client's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "tests/support/support.h"
#include "transport/mapdevdr/driver.h"
#include "transport/mapdevdr/packet.h"

namespace qel::map::test {

using Bytes = std::vector<std::byte>;

// A packet of words; a 32-bit value takes two.
inline Bytes words(std::initializer_list<std::uint16_t> values) {
  Bytes bytes(values.size() * 2);
  std::size_t at = 0;
  for (const std::uint16_t value : values) {
    set_word_of(bytes, at, value);
    at += 2;
  }
  return bytes;
}
inline std::uint16_t low(std::uint32_t value) { return static_cast<std::uint16_t>(value); }
inline std::uint16_t high(std::uint32_t value) { return static_cast<std::uint16_t>(value >> 16); }

struct Shown {
  std::uint16_t message, insert;
  bool operator==(const Shown&) const = default;
};

class Rig {
 public:
  // The adapters at `cards`, configured by the parameter file `parameters`.
  explicit Rig(std::string_view parameters, std::vector<Bus::Card> cards = {{3}})
      : cards_(std::move(cards)),
        bus_(std::make_unique<Bus>(cards_)),
        driver_(std::make_unique<Driver>(*bus_)) {
    installed_ =
        driver_->initialise(std::string(parameters), [this](std::uint16_t message, std::uint16_t insert) {
          shown_.push_back({message, insert});
        });
  }
  ~Rig() {
    driver_.reset();
    bus_.reset();
  }

  Driver& driver() { return *driver_; }
  Bus& bus() { return *bus_; }
  bool installed() const { return installed_; }
  const std::vector<Shown>& shown() const { return shown_; }

  Status open(pid_t process) { return command(Command::open, process); }
  Status close(pid_t process) { return command(Command::close, process); }
  Status command(Command command, pid_t process) {
    Request request;
    request.command = command;
    request.process = process;
    return driver_->strategy(request);
  }

  // An IOCtl whose packet and buffer come back in place.
  Status ioctl(pid_t process, Function function, Bytes& parameters, Bytes& data) {
    Request request;
    request.process = process;
    request.category = category;
    request.function = static_cast<std::uint8_t>(function);
    request.parameters = parameters;
    request.data = data;
    request.data_readable = true;
    request.block = block;
    const Status status = driver_->strategy(request);
    parameters = request.parameters;
    data = request.data;
    return status;
  }
  Status ioctl(pid_t process, Function function, Bytes parameters = {}) {
    Bytes data;
    return ioctl(process, function, parameters, data);
  }

  bool ready(std::uint16_t adapter = 0) {
    return qel::test::eventually([&] { return driver_->is_ready(adapter); });
  }

  // The block that the next send's reference names.
  std::optional<Bytes> block;

 private:
  std::vector<Bus::Card> cards_;
  std::unique_ptr<Bus> bus_;
  std::unique_ptr<Driver> driver_;
  bool installed_ = false;
  std::vector<Shown> shown_;
};

// A request of `code` with room for its fields, the rest zero.
inline Bytes request_of(std::uint16_t code, std::size_t length) {
  Bytes request(std::max<std::size_t>(length, 2));
  set_word_of(request, 0, code);
  request.resize(length);
  return request;
}

}  // namespace qel::map::test
