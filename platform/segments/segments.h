// Segments of memory that processes share: unnamed ones that a process allocates for itself and may give
// away, and named ones ("\SHAREMEM\NAME") that every process of the node can get.
//
// A segment is at most 64 KiB and is known by its selector: its address is Far<void>::from_value(selector
// << 16). Each lies in a 64 KiB window of a range that the process reserves once, so allocating and freeing
// over and over uses no further far-pointer selectors. A named segment lasts until its owner frees it or
// dies; after that it cannot be got again, also not by a process that got it earlier, and another process
// may create it anew. Getting the same segment again in a process gives the same selector.
#pragma once

#include <string>

#include "qel/results.h"

namespace qel {

using Selector = std::uint16_t;

namespace segment_flag {
inline constexpr std::uint16_t giveable = 0x01;
inline constexpr std::uint16_t gettable = 0x02;
}  // namespace segment_flag

extern "C" {
// A size of 0 is 65,536 bytes. The memory is zeroed.
Result DosAllocSeg(std::uint16_t size, Selector* selector, std::uint16_t flags) noexcept;
// Creates a named segment that this process owns; dos_rc::already_exists while a living owner has it.
Result DosAllocShrSeg(std::uint16_t size, const char* name, Selector* selector) noexcept;
// dos_rc::file_not_found when nobody has created it, or its owner has freed it.
Result DosGetShrSeg(const char* name, Selector* selector) noexcept;
// The owner's free ends a named segment for everyone; another process's only gives its own view up.
Result DosFreeSeg(Selector selector) noexcept;
}

void* segment_address(Selector selector) noexcept;

namespace platform {
// Removes what the killed owners of a node's named segments have left. For tests, after the node's end.
void remove_named_segments(const std::string& node_directory) noexcept;
}  // namespace platform

}  // namespace qel
