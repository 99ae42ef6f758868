// Finding a file along a list of directories.
#pragma once

#include <cstdint>

#include "qel/results.h"

namespace qel {

namespace search_flag {
// The node directory, where programs start, comes first.
inline constexpr std::uint16_t current_directory = 0x0001;
// The list is the value of the environment variable that it names.
inline constexpr std::uint16_t environment = 0x0002;
// Directories that cannot be read are passed over, as all are.
inline constexpr std::uint16_t ignore_errors = 0x0004;
}  // namespace search_flag

extern "C" {
// `directories` holds directories separated by ";". The result is the file's system path, and the call
// fails rather than cut it to the buffer.
Result DosSearchPath(std::uint16_t flags, const char* directories, const char* name, char* result,
                     std::uint16_t size) noexcept;
}

}  // namespace qel
