#include "transport/mapdevdr/console.h"

#include <charconv>

namespace qel::map {
namespace {

constexpr std::size_t message_buffer = 525;
constexpr auto hold_time = std::chrono::milliseconds(5000);

// The adapter's number as one digit and a blank, or as two digits.
std::string insert_text(std::uint16_t insert) {
  std::string text = std::to_string(insert);
  return text.size() == 1 ? text + " " : text;
}

}  // namespace

std::string message_line(std::uint16_t message, std::uint16_t insert) {
  std::string_view texts = bound_texts;
  while (!texts.empty()) {
    const std::size_t end = texts.find('\n');
    const std::string_view line = texts.substr(0, end);
    texts = end == std::string_view::npos ? std::string_view() : texts.substr(end + 1);
    std::uint16_t number = 0;
    const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), number);
    if (error != std::errc() || number != message || rest == line.data() + line.size()) continue;
    char head[16];
    std::snprintf(head, sizeof head, "MAP%04u: ", unsigned{message});
    std::string filled = head;
    const std::string_view text = std::string_view(rest + 1, line.data() + line.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
        filled += insert_text(insert);
        ++i;
      } else {
        filled += text[i];
      }
    }
    filled += '\n';
    if (filled.size() > message_buffer) filled.resize(message_buffer);
    return filled;
  }
  return {};
}

void Console::show(std::uint16_t message, std::uint16_t insert) {
  // The terminal's bell stands for the tone.
  std::fputs("\a", output_);
  std::fputs(message_line(message, insert).c_str(), output_);
  std::fflush(output_);
  hold_(hold_time);
}

}  // namespace qel::map
