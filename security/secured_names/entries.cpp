/*
 * Keeps two tables in step: the secured table, which has the records by name and the control
 * record with its map of used slots, and the pointer table, whose records are found by slot. The
 * public methods work in steps and stop at the first one that returns a result other than rc::ok.
 * An add writes the secured record, then the pointer, then the map, so that a later add can
 * complete what was broken off. Name and stamp stand in both records and show whether they belong
 * together.
 */
#include "security/secured_names/entries.h"

#include <ctime>
#include <random>

namespace qel::security {
namespace {

using enum MessageType;

std::uint16_t SC_STAMP() {
  std::mt19937 generator(static_cast<std::uint16_t>(std::time(nullptr)));
  // The mask keeps the low 15 bits, so a stamp lies between 0 and 32767 and fits a signed 16-bit
  // field without turning negative.
  return generator() & INT16_MAX;
}

PointerRecord pointer_to(const SecuredRecord& record, const Text<20>& description) {
  return {record.slot, record.stamp, record.key, {}, description};
}

}  // namespace

// The destructor calls this, so the methods can return early without letting go of a record
// themselves.
void Entries::release() {
  secured_.queue().release();
  pointers_.queue().release();
}

Outcome Entries::failed(Table& table, Result result, Operation operation) const {
  // The log gets the result as it was; the caller gets the family's own message if a record was
  // missing.
  table.logged(result, operation);
  return {Outcome::failed, is_absent_record(result) ? family_.no_such_entry : result};
}

// Reads the control record and keeps it held, so that two adds cannot pick the same slot. A new
// table has none yet: an empty one is added and then read again, because adding does not hold it.
Outcome Entries::hold_control(ControlRecord& control) {
  Result result = secured_.read(control, true);
  if (is_absent_record(result)) {
    control = {};
    if (const Result failure = secured_.add(control)) return failed(secured_, failure, tq_add);
    result = secured_.read(control, true);
  }
  return result == rc::ok ? Outcome() : failed(secured_, result, tq_read);
}

// The map may be behind the pointer table.
Outcome Entries::find_free_slot(ControlRecord& control, U16& slot) {
  // A slot that turns out to be taken is set in the caller's copy of the map. If the map has slot
  // 0 free but a pointer record is there, 0 is set and 1 is tried next. The caller's rewrite of
  // the control record saves these corrections.
  for (;; control.used_slots.set(slot)) {
    slot = control.used_slots.first_free();
    if (slot == SlotMap::size()) return {Outcome::refused, rc::security_table_full};
    PointerRecord pointer{slot};
    const Result result = pointers_.read(pointer);
    if (is_absent_record(result)) return {};
    if (result != rc::ok) return failed(pointers_, result, tq_read);
  }
}

Outcome Entries::write_pointer(const SecuredRecord& record, Text<20>& description) {
  const Result added = pointers_.add(pointer_to(record, description));
  if (added != rc::key_exists) return added == rc::ok ? Outcome() : failed(pointers_, added, tq_add);
  PointerRecord present{record.slot};
  if (const Result failure = pointers_.read(present, true)) return failed(pointers_, failure, tq_read);
  // This is the caller's own text, so it goes blank along with the one in the record.
  description = "";
  const Result result = pointers_.rewrite(pointer_to(record, description));
  return result == rc::ok ? Outcome() : failed(pointers_, result, tq_write);
}

Outcome Entries::add(const LongName& name, Text<20>& description) {
  ControlRecord control;
  SecuredRecord record{.key = name, .stamp = SC_STAMP()};
  if (const Outcome held = hold_control(control); held.result) return held;
  if (const Outcome found = find_free_slot(control, record.slot); found.result) return found;

  const Result added = secured_.add(record);
  if (added == rc::queue_full) return {Outcome::refused, rc::security_table_full};
  // The name is there already. Reading its record replaces the slot and stamp chosen above with
  // its own. If the pointer in that slot has the same name and stamp, the entry is complete and
  // refused; otherwise the pointer is written now.
  if (added == rc::key_exists) {
    if (const Result failure = secured_.read(record)) return failed(secured_, failure, tq_read);
    PointerRecord present{record.slot};
    const Result read = pointers_.read(present);
    if (read != rc::ok && !is_absent_record(read)) return failed(pointers_, read, tq_read);
    if (read == rc::ok && present.name == name && present.stamp == record.stamp) {
      return {Outcome::refused, rc::security_entry_exists};
    }
  } else if (added != rc::ok) {
    return failed(secured_, added, tq_add);
  }
  if (const Outcome written = write_pointer(record, description); written.result) return written;

  // This is needed for a completed entry too, as the earlier add may have stopped before it set
  // the slot.
  control.used_slots.set(record.slot);
  const Result result = secured_.rewrite(control);
  return result == rc::ok ? Outcome() : failed(secured_, result, tq_write);
}

Outcome Entries::change(const LongName& name, Text<20>& description) {
  SecuredRecord record{name};
  const Result read = secured_.read(record);
  if (is_absent_record(read)) return {Outcome::refused, family_.no_such_entry};
  if (read != rc::ok) return failed(secured_, read, tq_read);
  PointerRecord pointer{record.slot};
  // The pointer is read for update because the rewrite replaces the record held by that read. Slot
  // and stamp go back unchanged.
  if (const Result failure = pointers_.read(pointer, true)) return failed(pointers_, failure, tq_read);
  const Result result = pointers_.rewrite(pointer_to(record, description));
  return result == rc::ok ? Outcome() : failed(pointers_, result, tq_write);
}

Outcome Entries::erase(const LongName& name, Text<20>&) {
  SecuredRecord record{name};
  const Result read = secured_.read(record, true);
  if (is_absent_record(read)) return {Outcome::refused, family_.no_such_entry};
  if (read != rc::ok) return failed(secured_, read, tq_read);
  if (const Result failure = secured_.remove(record)) return failed(secured_, failure, tq_delete);

  Outcome outcome;
  PointerRecord pointer{record.slot};
  if (const Result failure = pointers_.read(pointer, true)) return failed(pointers_, failure, tq_read);
  // The name is already gone, so a failure here is only noted and the slot is still freed. If the
  // pointer stays behind, find_free_slot passes over its slot.
  if (const Result failure = pointers_.remove(pointer)) outcome.result = pointers_.logged(failure, tq_delete);

  ControlRecord control;
  if (const Result failure = secured_.read(control, true)) return failed(secured_, failure, tq_read);
  control.used_slots.set(record.slot, false);
  if (const Result failure = secured_.rewrite(control)) outcome.result = secured_.logged(failure, tq_write);
  return outcome;
}

}  // namespace qel::security
