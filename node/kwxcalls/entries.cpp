/*
 * Carries out the entry points of the module as thin calls. Handlers, events and conditions go to
 * one shared Events object, which does its own locking. Displays, outputs and options are plain
 * atomic words that are stored and, for some, read back. Results come back through pointers, and
 * the return value is 0 or an error number.
 */
#include <atomic>
#include <cstdio>

#include "node/kwxcalls/events.h"

namespace qel::kwx {
namespace {

constexpr Word seconds_per_minute = 60;

// Its constructor opens the pipe and starts the thread when the module's static objects are set
// up, before an entry is called.
Events events;

using Register = std::atomic<Word>;
// Atomic because they are used outside the lock of Events, by whatever thread calls an entry.
Register key_switch, display, panel_display, outputs_on, system_outputs_on;
Register glitch_time, hard_error_action, battery_limited = 1, watchdog_on, run_time;

Word give(Word value, Word* target) {
  if (target) *target = value;
  return target ? 0 : bad_argument;
}

Word keep(Word value, Register& target) {
  target = value;
  return 0;
}

}  // namespace

// The lambda drops the event number, so both kinds of handler share the one slot in Events, and a
// new registration replaces the one before it.
Word KWXBSETEVENTHANDLER(BareEventHandler handler, Registration) {
  return handler ? events.set_handler([handler](Word) { handler(); }) : bad_argument;
}
Word KWXSETEVENTHANDLER(EventHandler handler, Registration) {
  return handler ? events.set_handler(handler) : bad_argument;
}
// Null is accepted here, unlike above: lines that are no event numbers are then dropped.
Word KWXSETMSGHANDLER(MessageHandler handler) { return events.set_message_handler(handler); }
Word KWXENABLEEVENT(Word event) { return events.enable(event, true); }
Word KWXDISABLEEVENT(Word event) { return events.enable(event, false); }
Word KWXWHATEVENT(Word* event) { return give(events.last_event(), event); }

Word KWXREADSTATUS(Word* enabled, Word* conditions) {
  return enabled && conditions ? events.read_status(*enabled, *conditions) : bad_argument;
}
Word KWXWRITESTATUS(Word conditions) { return events.write_status(conditions); }
Word KWXWRITESTATUSBIT(Word event, Word on) { return events.write_condition(event, on != 0); }
// Clears condition bit 8 but leaves a waiting power failure event in the queue.
Word KWXSERVICEDACFAIL() { return events.write_condition(power_failure_event, false); }

Word KWXREADKEYSWITCH(Word* position) { return give(key_switch, position); }
Word KWXREADHEX(Word* digits) { return give(display, digits); }
Word KWXWRITEHEX(Word digits) { return keep(digits, display); }
Word KWXREADPHEX(Word* digits) { return give(panel_display, digits); }
Word KWXWRITEPHEX(Word digits) { return keep(digits, panel_display); }
Word KWXREADDO(Word* outputs) { return give(outputs_on, outputs); }
Word KWXWRITEDO(Word outputs) { return keep(outputs, outputs_on); }
Word KWXREADSYSDO(Word* outputs) { return give(system_outputs_on, outputs); }
Word KWXWRITESYSDO(Word outputs) { return keep(outputs, system_outputs_on); }

Word KWXSETGLITCHTIME(Word milliseconds) { return keep(milliseconds, glitch_time); }
Word KWXSETHARDERRACTION(HardErrorAction action) {
  return keep(static_cast<Word>(action), hard_error_action);
}
Word KWXDISABLEBATTLIMIT() { return keep(0, battery_limited); }
Word KWXENABLEWATCHDOG() { return keep(1, watchdog_on); }
Word KWXDISABLEWATCHDOG() { return keep(0, watchdog_on); }
// Kept in seconds: 2 minutes and 5 seconds become 125.
Word KWXSETRUNTIME(Word minutes, Word seconds) {
  return keep(minutes * seconds_per_minute + seconds, run_time);
}

// Returns 0 as if it had worked, and the caller goes on running.
Word KWXRESTART() {
  std::fputs("KWXCALLS: a restart of the machine was asked for, and is left to its operator.\n", stderr);
  return 0;
}

}  // namespace qel::kwx
