// The resident environment of a co-processor, as the tasks see it: each task is a process of the node, and
// the environment's services are calls of this process. A task's number is given when it starts and names it
// to the services that take one; posts and waits are the task's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace qel::platform::coprocessor {

using TaskNumber = std::uint8_t;

// The unit of the environment's timers and time limits.
inline constexpr std::chrono::milliseconds tick{5};

// The functions of the task services.
enum class TaskFunction : std::uint8_t {
  end_task = 0x38,      // the task of the argument
  end_own_task = 0x3B,  // both end the calling task
  abort_own_task = 0x3D,
  set_up = 0x48,
};

// The codes of a post. Each is latched on its own until a wait clears it.
enum class PostCode : std::uint16_t {
  answered = 0x0001,  // a record has come back
  timer = 0x0002,
  command = 0x0004,  // the environment called the command handler
  queued = 0x8000,   // a system message waits on the task's queue
};

// The co-processor whose mailboxes and timers the process uses; a task sets it once it knows its own.
void use_coprocessor(std::uint16_t number) noexcept;
std::uint16_t coprocessor_in_use() noexcept;

// Gives this process its task number, once; later calls give the same.
TaskNumber start_task() noexcept;
TaskNumber own_task() noexcept;

// 0, or the service's one-byte error code. The functions that end a task end its process and never return.
std::uint8_t task_service(TaskFunction function, std::uint8_t argument) noexcept;

// What the process's exit code will be when the task ends itself: the result of its main routine.
void set_exit_code(int code) noexcept;

// The probe: true when the environment answers, with its result byte.
bool probe(std::uint8_t& result) noexcept;

// Posts the task. Only this process's own task can be posted, which is all that the tasks do.
std::uint8_t post_task(TaskNumber task, PostCode code) noexcept;
// Called once per post, after its code is latched, to wake a wait that sleeps elsewhere.
void on_post(std::function<void()> waker);
// The latched codes among `mask`, which a wait then clears; 0 while none is latched.
std::uint16_t take_posts(std::uint16_t mask) noexcept;

// How a wait for PostCode::queued sleeps: in the task's own waiter, which returns true once a system message
// waits on the task's queue, or false when the waker of on_post() has woken it. The waiter runs `latched`
// while it holds what the waker needs, so that no post can slip in between the test and the sleep.
using QueueWaiter = std::function<bool(const std::function<bool()>& latched)>;
void on_queue_wait(QueueWaiter waiter);

inline constexpr std::uint16_t no_time_limit = 0xFFFF;
// The task word after a wait: `wait_timed_out` when the wait ended by its limit, else 0.
inline constexpr std::uint16_t wait_timed_out = 84;
// Waits until one of the codes in `mask` is posted, or `limit` ticks have passed, and clears
// the codes that it takes. Other codes stay latched. 0, or an error code. A wait for PostCode::queued
// sleeps in the queue waiter, when there is one, and has no time limit.
std::uint8_t wait_for_post(std::uint16_t mask, std::uint16_t limit = no_time_limit) noexcept;
std::uint16_t task_word() noexcept;

// Interrupts off: a lock of the process, for the few steps that move records between the lists that
// callbacks change too. It is never held across a send.
void interrupts_off() noexcept;
void interrupts_on() noexcept;

}  // namespace qel::platform::coprocessor
