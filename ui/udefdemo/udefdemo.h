// The sample library of a window class of one's own: "UJACK", a flag of four quarters drawn to the size
// of its window. A program that connects to the windowed interface names the library; the interface
// loads it and calls INITUDEF, as often as it connects.
#pragma once

#include "qel/window_system.h"

namespace qel {

inline constexpr const char* sample_class = "UJACK";

extern "C" {
// Registers the class with the toolkit; its result is always 0.
std::uint16_t INITUDEF() noexcept;
// The class's window procedure.
MessageResult PAINTITW(WindowHandle window, MessageNumber message, MessageParameter first,
                       MessageParameter second) noexcept;
}

}  // namespace qel
