#include "platform/dialog/formats/settings.h"

#include <algorithm>
#include <span>

#include "platform/dialog/formats/source.h"
#include "platform/national/national.h"

namespace qel::dialog {
namespace {

constexpr std::string_view style_names[style_count] = {
    "text",  "heading", "output", "input", "selected", "window", "bar",     "bar-selected",
    "title", "message", "legend", "key",   "alert",    "border", "backdrop"};
constexpr std::string_view colour_names[] = {"black", "red",     "green", "yellow",
                                             "blue",  "magenta", "cyan",  "white"};

short position_in(std::span<const std::string_view> names, Words& words) {
  const auto found = std::ranges::find(names, words.peek());
  if (found == names.end()) words.fail_unknown();
  words.text();
  return static_cast<short>(found - names.begin());
}

std::optional<std::uint16_t> code_page(Words& words) {
  if (words.take("node")) return std::nullopt;
  const auto number = static_cast<std::uint16_t>(words.number(1, UINT16_MAX));
  if (std::ranges::count(platform::prepared_code_pages(), number) == 0) words.fail("unknown code page");
  return number;
}

}  // namespace

Configuration parse_configuration(std::string_view file, std::string_view text) {
  Configuration configuration;
  for (const Line& line : split_lines(file, text)) {
    Words words(line);
    if (words.take("code-page")) {
      configuration.code_page = code_page(words);
    } else if (words.take("escape-delay")) {
      configuration.escape_delay = words.number(0, 2000);
    }
    words.expect_end();
  }
  return configuration;
}

Profile parse_profile(std::string_view file, std::string_view text) {
  Profile profile;
  for (const Line& line : split_lines(file, text)) {
    Words words(line);
    Colours& colours = profile[position_in(style_names, words)].emplace();
    colours.foreground = position_in(colour_names, words);
    if (!words.take("on")) words.fail("\"on\" and a background colour must follow");
    colours.background = position_in(colour_names, words);
    colours.bold = words.take("bold");
    colours.underline = words.take("underline");
    words.expect_end();
  }
  return profile;
}

}  // namespace qel::dialog
