// The kind table of the control-block utility: what each kind code stands for, with the sizes and system
// templates of its records.
#pragma once

#include "qel/control_block_utility.h"
#include "qel/templates.h"

namespace qel::system {

enum class KindClass { directory, control_block, segment, node_table };

struct KindEntry {
  std::uint16_t code;
  KindClass kind_class;
  std::size_t live_size;  // 0: the kind has no live record
  std::size_t file_size;
  std::uint16_t live_template;
  std::uint16_t file_template;

  std::size_t size(UtilitySource source) const {
    return source == UtilitySource::file ? file_size : live_size;
  }
  std::uint16_t template_number(UtilitySource source) const {
    return source == UtilitySource::file ? file_template : live_template;
  }
};

std::span<const KindEntry> kind_table();
// Null for a code that is not in the table.
const KindEntry* find_kind(std::uint16_t code);

// Gives the code's index in the table and 0; index 0 and kind_not_known for an unknown code; and
// kind_without_data for a segment that the node lacks.
inline constexpr std::int16_t kind_not_known = -1;
inline constexpr std::int16_t kind_without_data = -2;
std::int16_t CBR_MAP_KIND(std::uint16_t code, std::size_t& index);
// Whether the command word is known, and a report's name filter valid.
Result CBR_CHECK_REQ(const ControlBlockCommand& command);

// Converts a record in place: a system template's two forms have the same size.
Result convert_record(ByteSpan record, std::uint16_t template_number, Direction direction);

// A copy of the entry's live record with its present status and without any password; empty if it has none.
std::string copy_live_record(DirectoryEntry& entry);

}  // namespace qel::system
