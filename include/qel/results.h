// Result codes of the core. A result is also the number of its text in VOM.MSG. Each subsystem adds its
// own to the namespace `rc`, in its own header.
#pragma once

#include <cstdint>

namespace qel {

using Result = std::uint16_t;

namespace rc {

inline constexpr Result ok = 0;
inline constexpr Result message_waiting = 3;
inline constexpr Result queue_empty = 4;
inline constexpr Result woken = 5;
inline constexpr Result not_purged = 7;
inline constexpr Result no_memory = 8;
inline constexpr Result not_a_block = 9;
inline constexpr Result too_many_requests = 10;
inline constexpr Result bad_receive_mode = 15;
inline constexpr Result not_served = 16;
inline constexpr Result from_disk_queue = 40;
inline constexpr Result no_such_segment = 50;
inline constexpr Result key_too_long = 57;
inline constexpr Result buffer_too_small = 58;
inline constexpr Result not_listed = 59;
inline constexpr Result not_in_directory = 61;
inline constexpr Result bad_priority = 62;
inline constexpr Result unknown_caller = 63;
inline constexpr Result no_such_request = 65;
inline constexpr Result not_configured = 68;
inline constexpr Result timed_out = 102;
inline constexpr Result sent_without_waiting = 103;
inline constexpr Result not_answered_yet = 104;
inline constexpr Result stop_not_allowed = 150;
inline constexpr Result cancelled = 151;
inline constexpr Result start_refused = 152;
inline constexpr Result cannot_run_program = 153;
inline constexpr Result service_not_bound = 154;
inline constexpr Result dangling_alias = 160;
inline constexpr Result wrong_kind = 170;
inline constexpr Result partner_not_started = 171;
inline constexpr Result stopping = 172;
inline constexpr Result unknown_destination = 173;
inline constexpr Result not_running = 174;
inline constexpr Result function_not_valid = 201;
inline constexpr Result file_open_failed = 1000;
inline constexpr Result file_read_failed = 1001;
inline constexpr Result file_write_failed = 1002;
inline constexpr Result file_close_failed = 1005;
inline constexpr Result unknown_body_kind = 1020;
inline constexpr Result unknown_function = 1021;
inline constexpr Result core_not_running = 1024;
inline constexpr Result no_file_server = 1028;
inline constexpr Result bad_argument = 1029;
inline constexpr Result thread_not_started = 1045;
inline constexpr Result unclosed_quote = 1058;
inline constexpr Result keyword_absent = 1060;
inline constexpr Result no_descriptors = 1401;
inline constexpr Result unknown_command = 1630;
inline constexpr Result bad_printer_name = 1633;
inline constexpr Result name_exists = 1695;
inline constexpr Result entry_in_use = 1744;
inline constexpr Result directory_full = 1750;

}  // namespace rc

// A time-out in milliseconds.
using Timeout = std::int32_t;
inline constexpr Timeout forever = -1;
inline constexpr Timeout no_wait = 0;

}  // namespace qel
