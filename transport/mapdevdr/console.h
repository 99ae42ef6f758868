// How the driver tells the operator what is wrong while it starts: a beep, the message from the copy of its
// message file that is bound into it, and a hold so that the message can be read.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace qel::map {

// The driver's message file, bound in by the build.
extern const std::string_view bound_texts;

// "MAP0004: Physical Adapter 3 :  Invalid Window Segment" with its insert, or nothing for a number that the
// file lacks.
std::string message_line(std::uint16_t message, std::uint16_t insert);

class Console {
 public:
  using Hold = std::function<void(std::chrono::milliseconds)>;
  Console(std::FILE* output, Hold hold) : output_(output), hold_(std::move(hold)) {}

  void show(std::uint16_t message, std::uint16_t insert);

 private:
  std::FILE* output_;
  Hold hold_;
};

}  // namespace qel::map
