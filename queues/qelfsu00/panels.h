// The panel data of the record-file utility. The session keeps its place in a list in the bytes behind
// each column.
#pragma once

#include "qel/file_utility.h"
#include "qel/screen.h"

namespace qel {

namespace rc {
inline constexpr Result bad_file_organisation = 1900;
inline constexpr Result unknown_file_panel = 1901;
inline constexpr Result file_expanded = 1902;
inline constexpr Result file_counters_reset = 1903;
inline constexpr Result bad_file_kind = 1904;
inline constexpr Result bad_lock_count = 1905;
inline constexpr Result file_created = 1906;
inline constexpr Result file_lock_released = 1907;
inline constexpr Result file_copied = 1908;
inline constexpr Result file_compressed = 1909;
inline constexpr Result file_locks_listed = 1910;
inline constexpr Result record_locks_released = 1911;
inline constexpr Result record_lock_released = 1912;
inline constexpr Result file_counters_shown = 1913;
inline constexpr Result file_opens_cleared = 1914;
inline constexpr Result file_space_shown = 1915;
inline constexpr Result no_file_locks = 1916;
inline constexpr Result file_counters_printed = 1920;
inline constexpr Result nothing_to_print = 1921;
inline constexpr Result file_locks_printed = 1922;
inline constexpr Result file_space_printed = 1923;
}  // namespace rc

namespace queues {

// The file being worked on: the carried area, and how every panel's data begin.
struct ChosenFile {
  Text<32> file = "";
  NodeName node = "";
};
QEL_ASSERT_SIZE(ChosenFile, 40);

struct PrintNames {
  RESNAME spooler = "";
  RESNAME printer = "";
};

struct PanelControl {
  Flags<PanelFlag> flags;
  Bytes<2> spare;
};

// A number as right-aligned text.
template <std::size_t width>
struct Figure {
  Text<width> text = "";

  static Figure of(std::uint32_t number) {
    const std::string digits = std::string(width, ' ') + std::to_string(number);
    return {digits.substr(digits.size() - width)};
  }
  bool operator==(const Figure&) const = default;
};

struct MainPanel {
  static constexpr std::string_view data_name = "QELFSD00", panel_name = "QELFSP00";

  ChosenFile chosen;
  Text<32> target = "";
  U16 slots;
  U16 largest_record;
  Text<2> reserved_76 = "";
  U16 fifth_value;
  Text<1> confirmation = "";
  Bytes<1> reserved_81;
  U16 organisation_choice;
  U16 kind_choice;
  PanelControl control;
};
QEL_ASSERT_SIZE(MainPanel, 90);

struct LockPanel {
  static constexpr std::string_view data_name = "QELFSD10", panel_name = "QELFSP10";
  static constexpr std::size_t rows = 20;

  ChosenFile chosen;
  Figure<5> numbers[rows];
  Bytes<4> numbers_place;
  RecordKey keys[rows];
  Bytes<4> keys_place;
  Text<33> holders[rows];
  Bytes<4> holders_place;
  PrintNames print;
  U16 number_to_release;
  PanelControl control;
};
QEL_ASSERT_SIZE(LockPanel, 1212);
QEL_ASSERT_OFFSET(LockPanel, holders, 508);

struct CounterPanel {
  static constexpr std::string_view data_name = "QELFSD30", panel_name = "QELFSP30";
  static constexpr std::uint16_t reset_confirmed = 1, reset_declined = 2;

  ChosenFile chosen;
  Figure<5> counters[18];  // the file's counters 1 to 18
  PrintNames print;
  Text<1> confirmation = "";
  Bytes<1> reserved_165;
  U16 reset_choice;
  PanelControl control;
};
QEL_ASSERT_SIZE(CounterPanel, 172);

struct SpacePanel {
  static constexpr std::string_view data_name = "QELFSD40", panel_name = "QELFSP40";
  static constexpr std::size_t rows = FileSpaceReport::most_free_runs;

  ChosenFile chosen;
  Text<20> created = "";
  Figure<5> largest_record;
  Figure<5> slots;
  Figure<5> in_use;
  Figure<10> used_bytes;
  char organisation = ' ';
  Figure<10> total_bytes;
  char kind = ' ';
  Figure<5> fifth_value;
  U16 run_numbers[rows];  // from 1; 0 in an empty row
  Bytes<4> run_numbers_place;
  Figure<10> run_sizes[rows];
  Bytes<4> run_sizes_place;
  PrintNames print;
  PanelControl control;
};
QEL_ASSERT_SIZE(SpacePanel, 508);
QEL_ASSERT_OFFSET(SpacePanel, run_numbers, 102);

// A file's organisation or kind: its code, its letter on the space panel, and its text in the report.
struct FileProperty {
  std::int16_t code;
  char letter;
  std::uint16_t text;
};

// Both in the order of the create panel's choices.
inline constexpr FileProperty file_organisations[] = {{1, 'K', 53}, {3, 'S', 54}, {4, 'D', 55}};
inline constexpr FileProperty file_kinds[] = {{1, 'C', 57}, {7, 'D', 58}, {2, 'N', 59},
                                              {3, 'B', 56}, {4, 'S', 60}, {6, 'T', 61}};

// Null when no row has that value.
template <class Value>
const FileProperty* find_property(std::span<const FileProperty> table, Value FileProperty::*field,
                                  Value value) {
  const auto found = std::ranges::find(table, value, field);
  return found == table.end() ? nullptr : &*found;
}

}  // namespace queues
}  // namespace qel
