// KWXCALLS, the device services: a module that is loaded by name.
//
// A machine without the monitoring hardware gets its events from the named pipe "kwxcalls.events" in the
// node's directory, one decimal number from 0 to 15 a line. An event sets its condition bit. Displays,
// outputs and options are kept in the process's memory.
#pragma once

#include <cstdint>

namespace qel::kwx {

inline constexpr const char* module_name = "KWXCALLS";
inline constexpr const char* event_pipe = "kwxcalls.events";

using Word = std::uint16_t;
inline constexpr Word event_count = 16;
inline constexpr Word all_events = 0xFFFF;
inline constexpr Word power_failure_event = 8;

inline constexpr Word bad_argument = 1;
inline constexpr Word no_event_pipe = 2;

// A handler is called on the module's thread. One for events is called once for each registration; an event
// waits until it is enabled and there is a handler.
using EventHandler = void (*)(Word event);
// It learns the event from KWXWHATEVENT.
using BareEventHandler = void (*)();
// It gets the lines of the pipe that are no event numbers.
using MessageHandler = void (*)(const char* line);

enum class Registration : Word { first = 1, again = 2 };
enum class HardErrorAction : Word { halt = 0, restart = 1 };

// clang-format off
#define QEL_DEVICE_SERVICES(ENTRY) \
  ENTRY(KWXBSETEVENTHANDLER, BareEventHandler handler, Registration registration) \
  ENTRY(KWXSETEVENTHANDLER, EventHandler handler, Registration registration) \
  ENTRY(KWXSETMSGHANDLER, MessageHandler handler) \
  ENTRY(KWXENABLEEVENT, Word event) \
  ENTRY(KWXDISABLEEVENT, Word event) /* returns when no handler runs on another thread */ \
  ENTRY(KWXSERVICEDACFAIL) \
  ENTRY(KWXWHATEVENT, Word* event) \
  ENTRY(KWXREADKEYSWITCH, Word* position) \
  ENTRY(KWXREADHEX, Word* digits) \
  ENTRY(KWXWRITEHEX, Word digits) \
  ENTRY(KWXREADPHEX, Word* digits) \
  ENTRY(KWXWRITEPHEX, Word digits) \
  ENTRY(KWXREADDO, Word* outputs) \
  ENTRY(KWXWRITEDO, Word outputs) \
  ENTRY(KWXREADSYSDO, Word* outputs) \
  ENTRY(KWXWRITESYSDO, Word outputs) \
  ENTRY(KWXREADSTATUS, Word* enabled, Word* conditions) \
  ENTRY(KWXWRITESTATUS, Word conditions) /* drops the waiting events of the conditions that it clears */ \
  ENTRY(KWXWRITESTATUSBIT, Word event, Word on) \
  ENTRY(KWXSETGLITCHTIME, Word milliseconds) \
  ENTRY(KWXSETHARDERRACTION, HardErrorAction action) \
  ENTRY(KWXDISABLEBATTLIMIT) \
  ENTRY(KWXENABLEWATCHDOG) \
  ENTRY(KWXDISABLEWATCHDOG) \
  ENTRY(KWXRESTART) /* only says so on the console: the machine is never restarted */ \
  ENTRY(KWXSETRUNTIME, Word minutes, Word seconds)
// clang-format on

extern "C" {
#define QEL_DECLARE_ENTRY(name, ...) Word name(__VA_ARGS__);
QEL_DEVICE_SERVICES(QEL_DECLARE_ENTRY)
#undef QEL_DECLARE_ENTRY
}

}  // namespace qel::kwx
