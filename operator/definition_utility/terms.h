// The numbers of the definition utilities' insert texts. Sessions use some of them too: for views, panel
// tables and key sets, and to tell that the dialog manager could not erase or release a panel.
#pragma once

#include <cstdint>

namespace qel::definitions::term {

inline constexpr std::uint16_t key_set = 200;
inline constexpr std::uint16_t view = 201;
inline constexpr std::uint16_t create_buffer = 202;
inline constexpr std::uint16_t cursor_displacement = 203;
inline constexpr std::uint16_t cursor_field = 204;
inline constexpr std::uint16_t cursor_row = 205;
inline constexpr std::uint16_t destination = 206;
inline constexpr std::uint16_t process_panel = 207;
inline constexpr std::uint16_t view_name = 209;
inline constexpr std::uint16_t panel_table_name = 210;
inline constexpr std::uint16_t data_definition_name = 211;
inline constexpr std::uint16_t user_options = 212;
inline constexpr std::uint16_t view_resource = 213;
inline constexpr std::uint16_t panel_table = 214;
inline constexpr std::uint16_t entry = 218;
inline constexpr std::uint16_t panel_table_queue = 219;
inline constexpr std::uint16_t key_set_queue = 221;
inline constexpr std::uint16_t view_queue = 222;
inline constexpr std::uint16_t add = 223;
inline constexpr std::uint16_t read = 224;
inline constexpr std::uint16_t change = 225;
inline constexpr std::uint16_t erase = 226;
inline constexpr std::uint16_t bad_request = 227;
inline constexpr std::uint16_t see_log = 228;
inline constexpr std::uint16_t in_use = 229;
inline constexpr std::uint16_t not_read_first = 230;
inline constexpr std::uint16_t label = 231;
inline constexpr std::uint16_t command = 233;
inline constexpr std::uint16_t description = 234;
inline constexpr std::uint16_t release = 239;

}  // namespace qel::definitions::term
