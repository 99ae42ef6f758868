#include "operator/qeloilib/texts.h"

namespace qel::oi {

std::string CENTER(std::string_view text, std::size_t width) {
  text = significant(text.substr(0, width));
  std::string line = std::string((width - text.size()) / 2, ' ') + std::string(text);
  line.resize(width, ' ');
  QEL_BCVT(line.data(), width);
  return line;
}

Text<100> OIF894(std::string_view text) {
  constexpr std::size_t half = 50;
  text = significant(text);
  if (text.size() <= half) return CENTER(text, half);
  const std::size_t blank = text.substr(0, half - 1).rfind(' ');
  if (blank == text.npos) return text;
  return CENTER(text.substr(0, blank), half) + CENTER(text.substr(blank + 1), half);
}

std::vector<Text<80>> OIF440(std::string_view text) {
  constexpr std::size_t width = Text<80>::size();
  std::vector<Text<80>> lines;
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(line.size() + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    for (; line.size() > width; line.remove_prefix(width)) lines.emplace_back(line);
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace qel::oi
