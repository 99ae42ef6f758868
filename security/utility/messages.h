// What the security utilities tell the operator, beside the results of their requests.
#pragma once

#include "qel/results.h"

namespace qel::security::msg {

inline constexpr Result blank_inside_logon_id = 340;
inline constexpr Result displayed = 343;
inline constexpr Result no_tables = 344;
inline constexpr Result copy_to_master = 345;
inline constexpr Result resource_tables_unavailable = 346;
inline constexpr Result view_tables_unavailable = 347;
inline constexpr Result only_on_master = 348;
inline constexpr Result user_added = 364;
inline constexpr Result added_to_category = 365;
inline constexpr Result added_to_view_set = 366;
inline constexpr Result changed = 368;
inline constexpr Result name_blank = 377;
inline constexpr Result no_resource_marked = 378;
inline constexpr Result no_view_marked = 379;
inline constexpr Result table_exists = 381;
inline constexpr Result tables_added = 383;
inline constexpr Result size_too_small = 387;
inline constexpr Result tables_resized = 388;
inline constexpr Result blank_inside_view = 390;
inline constexpr Result wrong_list = 394;
inline constexpr Result secured = 395;
inline constexpr Result tables_reset = 396;
inline constexpr Result tables_erased = 397;
inline constexpr Result no_table_marked = 399;
inline constexpr Result next_displayed = 1648;
inline constexpr Result copy_to_this_node = 1752;
inline constexpr Result tables_copied = 1908;

}  // namespace qel::security::msg
