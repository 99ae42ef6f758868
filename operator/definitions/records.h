// The definitions of the operator interface, and the four transaction queues that hold them. Each record's
// key is its first bytes, and what no field covers is blank.
#pragma once

#include <algorithm>
#include <string>

#include "qel/fields.h"

namespace qel::definitions {

using Name = Text<8>;

struct DefinitionQueue {
  std::string_view name;
  std::size_t node_slot;  // in OperatorSegment::definition_nodes
  std::uint16_t record_length;
  std::uint16_t key_length;
};

inline constexpr DefinitionQueue data_queue{"QELOIFD0", 0, 512, 10};
inline constexpr DefinitionQueue view_queue{"QELOIFV0", 1, 154, 8};
inline constexpr DefinitionQueue panel_table_queue{"QELOIFS0", 2, 512, 8};
inline constexpr DefinitionQueue key_set_queue{"QELOIFK0", 3, 928, 8};

// The index of the views on ViewRecord::resource. It allows duplicates.
inline constexpr std::string_view view_resource_index = "VIEWVRES";

inline constexpr std::string_view system_panel_library = "QELOIPAN.LIB";

enum class ViewKind : char { menu = 'M', application = 'A' };

// The options of a view are these letters, or blank.
inline constexpr char yes = 'Y';
inline constexpr char no = 'N';

// The beeps with which a view's panel may be shown.
inline constexpr int most_beeps = 3;

struct ViewRecord {
  static constexpr const DefinitionQueue& queue = view_queue;

  Name name = "";
  ViewKind kind = ViewKind::application;
  Text<17> resource = "";
  Text<62> description = "";
  Name panel_table = "";
  Name data_definition = "";
  Text<17> destination = "";
  Text<1> reserved_121 = "";
  Name cursor_field = "";
  I16 cursor_row;
  I16 cursor_position;
  I16 refresh_seconds;
  I16 beeps;
  I32 reserved_value = -1;
  char secured = no;  // '*' when the security server gave no clear answer
  char process_panel = ' ';
  char create_buffer = ' ';
  char command_entry = yes;
  Text<8> user_options = "";
};
QEL_ASSERT_SIZE(ViewRecord, view_queue.record_length);
QEL_ASSERT_OFFSET(ViewRecord, panel_table, 88);
QEL_ASSERT_OFFSET(ViewRecord, reserved_value, 138);

// The panel libraries that a panel table may name, joined by ",".
inline constexpr std::size_t most_libraries = 5;

enum class PanelTableKind : char { menu = 'M', panel = 'P', not_a_panel_table = 'K' };

struct PanelTableRecord {
  static constexpr const DefinitionQueue& queue = panel_table_queue;

  Name name = "";
  PanelTableKind kind = PanelTableKind::panel;
  Name panel = "";
  Name help_index = "";
  Name key_set = "";
  Text<255> libraries = "";
  Text<129> reserved_288 = "";
  Name extended_help = "";
  Text<87> reserved_425 = "";
};
QEL_ASSERT_SIZE(PanelTableRecord, panel_table_queue.record_length);
QEL_ASSERT_OFFSET(PanelTableRecord, extended_help, 417);

// F1 to F10, then shifted F1 to F10.
inline constexpr std::size_t function_keys = 20;
inline constexpr std::size_t unshifted_keys = function_keys / 2;
// F1 gives help and F10 the action bar, in the default key set and in those of the screen sources.
inline constexpr std::size_t help_key = 0;
inline constexpr std::size_t actions_key = 9;
inline constexpr std::string_view actions_command = "%ACTIONS";

// "F1" to "F10" and "SF1" to "SF10".
inline std::string key_name(std::size_t key) {
  return (key < unshifted_keys ? "F" : "SF") + std::to_string(key % unshifted_keys + 1);
}

struct KeySetRecord {
  static constexpr const DefinitionQueue& queue = key_set_queue;

  KeySetRecord() {
    std::ranges::fill(commands, "");
    std::ranges::fill(labels, "");
    std::ranges::fill(descriptions, "");
  }

  Name name = "";
  Text<8> commands[function_keys];
  Text<8> labels[function_keys];
  Text<30> descriptions[function_keys];
};
QEL_ASSERT_SIZE(KeySetRecord, key_set_queue.record_length);

inline constexpr std::size_t legend_line_width = 80;

// The columns that a key's entry, such as "SF10=Label ", takes in the legend; 0 without a label.
inline std::size_t legend_width(const KeySetRecord& keys, std::size_t key) {
  const std::size_t label = std::min(keys.labels[key].view().find(' '), keys.labels[key].view().size());
  // The key's name, "=", the label and a blank.
  return label == 0 ? 0 : key_name(key).size() + 1 + label + 1;
}

// A legend wider than a line shows its entries a line at a time, turned by the key with this command.
inline constexpr std::string_view more_keys_command = "%MORE";

inline std::size_t legend_columns(const KeySetRecord& keys) {
  std::size_t columns = 0;
  for (std::size_t key = 0; key < function_keys; ++key) columns += legend_width(keys, key);
  return columns;
}

inline bool legend_fits(const KeySetRecord& keys) {
  return legend_columns(keys) <= legend_line_width ||
         std::ranges::count(keys.commands, Text<8>(more_keys_command)) != 0;
}

struct FieldDescription {
  Name name = "";
  char type = 'C';  // C or c: characters; I or i: integers of 2 or 4 bytes
  char reserved_9 = ' ';
  U16 offset;
  U16 element_length;
  char radix = ' ';  // B, D, H or O; blank: shown as stored
  char fill = ' ';
  U16 element_count;
  Name vertical_index = "";  // blank: not an array
  Name horizontal_index = "";

  bool is_text() const { return type == 'C' || type == 'c'; }
  bool is_integer() const { return type == 'I' || type == 'i'; }

  // The digits of one element's display text; 0 for a field that is shown as stored.
  std::uint16_t display_width() const {
    const bool wide = element_length == 4;
    switch (radix) {
      case 'B':
        return wide ? 32 : 16;
      case 'D':
        return wide ? 10 : 5;
      case 'H':
        return wide ? 8 : 4;
      case 'O':
        return wide ? 11 : 6;
      default:
        return 0;
    }
  }
};
QEL_ASSERT_SIZE(FieldDescription, 34);

struct DataKey {
  DataKey() = default;
  DataKey(const Name& definition, unsigned record)
      : name(definition),
        number{static_cast<char>('0' + record / 10), static_cast<char>('0' + record % 10)} {}

  Name name = "";
  char number[2] = {'0', '0'};
};
QEL_ASSERT_SIZE(DataKey, data_queue.key_length);

// A data definition is records 00, 01 and so on, until all its fields are described.
struct DataRecord {
  static constexpr const DefinitionQueue& queue = data_queue;
  static constexpr std::size_t most_fields = 14;

  DataKey key;
  Text<17> resource = "";
  Text<1> reserved_27 = "";
  U16 field_count;  // of the whole definition
  U32 data_length;
  FieldDescription fields[most_fields];
  Text<2> reserved_510 = "";
};
QEL_ASSERT_SIZE(DataRecord, data_queue.record_length);
QEL_ASSERT_OFFSET(DataRecord, fields, 34);

}  // namespace qel::definitions
