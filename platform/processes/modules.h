// Code modules by name, the routines that run at a process's end, and the process's own numbers and limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qel/fields.h"
#include "qel/results.h"

namespace qel {

using ModuleHandle = std::uint16_t;
using ExitRoutine = void (*)(std::uint16_t reason);
// A library's start-up, which a module may export under this name: it runs when the module is first
// loaded, and a result of 0 fails the load.
using ModuleStart = std::uint16_t() noexcept;
inline constexpr const char* module_start_entry = "MODULE_START";

namespace exit_list {
inline constexpr std::uint16_t add = 1;
inline constexpr std::uint16_t remove = 2;
// A routine says that it is done; the next one runs.
inline constexpr std::uint16_t done = 3;
}  // namespace exit_list

struct ProcessIds {
  U16 process;
  U16 thread;
  U16 parent;
};
QEL_ASSERT_SIZE(ProcessIds, 6);

// A lock of the threads of one process, which the thread that holds it may take again.
struct FileSystemSemaphore {
  U16 length;
  U16 process;
  U16 thread;
  U16 nesting;
  U16 client;
  U32 reserved;
};
QEL_ASSERT_SIZE(FileSystemSemaphore, 14);

extern "C" {
// A module is known by its name part alone: what follows the last "\" and comes before a ".", as
// "C:\APP\UDEFDEMO.DLL" is UDEFDEMO. Code lies outside every drive, so no path is followed. A module stays
// loaded; loading it again gives the same handle. On a failure the name part is left in `failure`. A module
// whose start-up fails is not loaded, and a later load runs it again.
// A path that leads to a panel file in a drive (a text that holds one object) loads that file as a module
// of resources alone: its pictures are the module's, and it has no entries.
Result DosLoadModule(char* failure, std::uint16_t size, const char* name, ModuleHandle* handle) noexcept;
Result DosGetProcAddr(ModuleHandle handle, const char* name, void** address) noexcept;
// Only for a module that is loaded.
Result DosGetModHandle(const char* name, ModuleHandle* handle) noexcept;

// Routines added run once each, in their order, when the process ends.
Result DosExitList(std::uint16_t action, ExitRoutine routine) noexcept;
Result DosGetPID(ProcessIds* ids) noexcept;
// Raises the number of files that the process may hold open to at least `count`; never lowers it.
Result DosSetMaxFH(std::uint16_t count) noexcept;

// A time-out of -1 waits for ever.
Result DosFSRamSemRequest(FileSystemSemaphore* semaphore, std::int32_t timeout) noexcept;
// Only the holder releases it, once for each time it took it.
Result DosFSRamSemClear(FileSystemSemaphore* semaphore) noexcept;
}

namespace platform {
// The system path of the panel file that a module of resources alone was loaded from; nothing for a code
// module and an unknown handle.
std::optional<std::string> resource_file(ModuleHandle handle);
}  // namespace platform

}  // namespace qel
