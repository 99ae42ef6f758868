// Threads, sleeping and priorities.
#pragma once

#include "qel/results.h"

namespace qel {

using ThreadEntry = void (*)(void* argument);

extern "C" {
// Starts a thread and leaves its handle in `stack`. The size must be even and not 0, but the thread runs on
// a normal stack. On rc::thread_not_started the identifier is -1.
Result START_THREAD(ThreadEntry entry, std::uint16_t stack_size, void* argument, std::int16_t* thread_id,
                    void** stack) noexcept;
// Waits for the thread's end and frees its handle.
Result _QEL_CLEANUPTHREAD(void* stack) noexcept;

Result DosSleep(std::uint32_t milliseconds) noexcept;
// Raises (positive) or lowers the calling thread's priority as far as its owner may; never fails.
Result DosSetPrty(std::uint16_t priority_class, std::int16_t delta) noexcept;
}

namespace platform {
// As DosSetPrty, for every thread of this process.
void set_process_priority(std::uint16_t priority_class, std::int16_t delta) noexcept;
}  // namespace platform

}  // namespace qel
