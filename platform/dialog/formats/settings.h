// The configuration (.CNF) and the profile (.PRO). TRVRUN checks both files and passes their texts on in
// the environment; without them the dialog manager uses the process's code page and no colours.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::dialog {

inline constexpr const char* configuration_variable = "TRV_CONFIGURATION";
inline constexpr const char* profile_variable = "TRV_PROFILE";

struct Configuration {
  std::optional<std::uint16_t> code_page;  // of the variables; none: that of the process
  int escape_delay = 25;                   // milliseconds
};

enum class Style : std::uint8_t {
  text,
  heading,
  output,
  input,
  selected,
  window,
  bar,
  bar_selected,
  title,
  message,
  legend,
  key,
  alert,
  border,
  backdrop,
};
inline constexpr std::size_t style_count = static_cast<std::size_t>(Style::backdrop) + 1;

struct Colours {
  short foreground = 0;  // as the terminal numbers them
  short background = 0;
  bool bold = false;
  bool underline = false;
};

using Profile = std::array<std::optional<Colours>, style_count>;

// Both throw SourceError.
Configuration parse_configuration(std::string_view file, std::string_view text);
Profile parse_profile(std::string_view file, std::string_view text);

}  // namespace qel::dialog
