// The panel data of the record-file utility. The session keeps its place in a list in the bytes behind
// each column.
#pragma once

#include "qel/file_utility.h"
#include "qel/queues/msg.h"
#include "qel/queues/report.h"
#include "qel/screen.h"
#include "queues/qelfsu00/qelfsu00_screens.h"

namespace qel {

namespace queues {

// The file being worked on: the carried area, and how every panel's data begin.
struct ChosenFile {
  Text<32> file = "";
  NodeName node = "";
};
QEL_ASSERT_SIZE(ChosenFile, 40);

using MainPanel = screen::QELFSD00;
using LockPanel = screen::QELFSD10;
using CounterPanel = screen::QELFSD30;
using SpacePanel = screen::QELFSD40;

// The panel on which each data block is shown first.
template <class Panel>
inline constexpr std::string_view first_panel = "";
template <>
inline constexpr std::string_view first_panel<MainPanel> = screen::panel::QELFSP00;
template <>
inline constexpr std::string_view first_panel<LockPanel> = screen::panel::QELFSP10;
template <>
inline constexpr std::string_view first_panel<CounterPanel> = screen::panel::QELFSP30;
template <>
inline constexpr std::string_view first_panel<SpacePanel> = screen::panel::QELFSP40;

void show_chosen(auto& panel, const ChosenFile& chosen) {
  panel.FILENAME = chosen.file;
  panel.FILENODE = chosen.node;
}

template <class Panel>
Panel panel_for(const ChosenFile& chosen) {
  Panel panel{};
  show_chosen(panel, chosen);
  return panel;
}

inline ChosenFile chosen_on(const auto& panel) { return {panel.FILENAME, panel.FILENODE}; }

inline constexpr std::size_t lock_rows = decltype(LockPanel::RECNUMS)::size();
inline constexpr std::size_t free_run_rows = decltype(SpacePanel::RUNSIZES)::size();
static_assert(free_run_rows == FileSpaceReport::most_free_runs);

// The file's counters 1 to 18.
inline constexpr Text<5> CounterPanel::*counter_fields[] = {
    &CounterPanel::COUNT01, &CounterPanel::COUNT02, &CounterPanel::COUNT03, &CounterPanel::COUNT04,
    &CounterPanel::COUNT05, &CounterPanel::COUNT06, &CounterPanel::COUNT07, &CounterPanel::COUNT08,
    &CounterPanel::COUNT09, &CounterPanel::COUNT10, &CounterPanel::COUNT11, &CounterPanel::COUNT12,
    &CounterPanel::COUNT13, &CounterPanel::COUNT14, &CounterPanel::COUNT15, &CounterPanel::COUNT16,
    &CounterPanel::COUNT17, &CounterPanel::COUNT18};

// The buttons of the counter-reset question.
inline constexpr std::uint16_t reset_confirmed = 1, reset_declined = 2;

// A number as right-aligned text.
template <std::size_t width>
Text<width> figure(std::uint32_t number) {
  const std::string digits = std::string(width, ' ') + std::to_string(number);
  return digits.substr(digits.size() - width);
}

// A file's organisation or kind: its code, its letter on the space panel, and its text in the report.
struct FileProperty {
  std::int16_t code;
  char letter;
  std::uint16_t text;
};

// Both in the order of the create panel's choices.
inline constexpr FileProperty file_organisations[] = {
    {1, 'K', report::keyed}, {3, 'S', report::sequential}, {4, 'D', report::direct}};
inline constexpr FileProperty file_kinds[] = {
    {1, 'C', report::control_blocks},    {7, 'D', report::disk_queue},
    {2, 'N', report::node_information},  {3, 'B', report::first_node_table},
    {4, 'S', report::second_node_table}, {6, 'T', report::log_or_trace}};

// Null when no row has that value.
template <class Value>
const FileProperty* find_property(std::span<const FileProperty> table, Value FileProperty::*field,
                                  Value value) {
  const auto found = std::ranges::find(table, value, field);
  return found == table.end() ? nullptr : &*found;
}

}  // namespace queues
}  // namespace qel
