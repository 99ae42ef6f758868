// What the definition utilities tell the operator.
#pragma once

#include "operator/definition_utility/terms.h"
#include "qel/resource.h"
#include "qel/screen.h"

namespace qel::rc {
inline constexpr Result screen_not_sent = 644;
inline constexpr Result definition_request_failed = 648;
inline constexpr Result hold_failed = 649;
inline constexpr Result definition_queue_failed = 650;
inline constexpr Result export_not_written = 657;
inline constexpr Result export_protected = 658;
inline constexpr Result export_not_deleted = 659;
inline constexpr Result export_exists = 660;
inline constexpr Result export_not_read = 661;
inline constexpr Result export_not_opened = 663;
inline constexpr Result foreign_carried_area = 665;
inline constexpr Result entry_missing = 666;
inline constexpr Result entry_begins_with_percent = 667;
inline constexpr Result entry_has_blank = 668;
inline constexpr Result entry_not_allowed = 669;
inline constexpr Result no_such_definition = 670;
inline constexpr Result definition_exists = 671;
inline constexpr Result not_a_panel_table = 720;
inline constexpr Result legend_too_wide = 751;
inline constexpr Result buffer_needed = 852;
inline constexpr Result cursor_field_needed = 854;
inline constexpr Result cursor_off_screen = 855;
inline constexpr Result bad_refresh_rate = 856;
inline constexpr Result too_many_beeps = 857;
}  // namespace qel::rc

namespace qel::definitions {

// Messages that other subsystems show too, each in a sense of its own.
namespace shared_message {
inline constexpr Result unknown_function = 1010;
inline constexpr Result path_too_long = 1023;
inline constexpr Result nothing_found = 1558;
inline constexpr Result bad_node_name = 1603;
inline constexpr Result report_printed = 1647;
inline constexpr Result bad_path = 1718;
}  // namespace shared_message

// For the message line. A command that cannot go on throws one.
struct Notice {
  Result message = rc::ok;
  std::vector<LogInsert> inserts;
  std::string_view field;  // gets the cursor; empty: it stays
  std::uint16_t row = 0;
};

// Refuses a name that is blank or has a blank in front of or within it.
void require_name(std::string_view raw, std::uint16_t term, std::string_view field, std::uint16_t row = 0);

// The same text as a panel or a record holds it: zero bytes count as blanks.
bool begins_blank(std::string_view raw);
bool is_blank(std::string_view raw);
// True when a blank is followed by more text.
bool has_gap(std::string_view raw);

}  // namespace qel::definitions
