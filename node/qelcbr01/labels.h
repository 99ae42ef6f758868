// The numbers of the texts in QELCBR01.MSG; `label::count` comes with the texts.
#pragma once

#include <cstdint>

#include "qel/reports/label.h"

namespace qel::reports::label {

// clang-format off
enum : std::uint16_t {
  // Headings.
  product = 1, from_file = 2, from_running_node = 3, general_section = 8, legend_section = 11,
  flag_section = 12, queue_section = 14, dump_section = 28, key_section = 9, separator = 10, summary = 16,
  found_column = 17, reported_column = 18, totals = 22, summary_section = 23, found_count = 257,
  reported_count = 258, program_listing = 55, node_listing = 56, listed_number = 256, program_column = 363,
  node_column = 366, number_column = 364, length_column = 365, state_column = 367, column_rule = 368,
  bit_set = 371, bit_clear = 372, dump_zero = 373, dump_separator = 377, resources = 54,
  // The bits of a status.
  started = 57, defined_at_run_time = 58, definition_removed = 59, stopping = 60, on_demand = 66,
  remote_partner = 67, automatic = 68, disk_queued = 318, option_8 = 164, option_9 = 64, trace_sent = 73,
  trace_queued = 74, trace_taken = 75, trace_arrived = 76, trace_answered = 77, process_exceptions = 456,
  node_exceptions = 457, coprocessor_exceptions = 458,
  // Other flags.
  flag_0 = 361, node_flag_0 = 111, node_flag_1 = 309, eligible = 112, node_flag_3 = 310, security = 80,
  no_logo = 81, relaying = 82, printing = 83, recording = 84, told_of_deaths = 85, primary_session = 86,
  memory_copy = 87, primary_copy = 88, alternate_copy = 89, primary_out_of_date = 90,
  alternate_out_of_date = 91,
  // Class letters.
  class_information = 304, class_warning = 305, class_error = 306, class_first = 311, class_top = 314,
  class_other = 287,
  // Texts.
  file = 124, name = 125, queue_name = 129, owner = 151, mailbox = 319, line_address = 298, dump = 177,
  kind = 400, related = 401, line = 402, address = 403, program = 404, start_text = 405, files = 406,
  key = 407, device = 408, user = 409, view = 410, configuration = 411, profile = 412, target = 413,
  partner = 414, adapter = 415, outbound = 416, receiver = 417, group_node = 418, top_node = 419,
  master_node = 420, subsystem_node = 421, coprocessor_node = 422, other_node = 423, node_type = 424,
  directory = 425, printer = 426, spooler = 427, destination = 428, trace_file = 429,
  first_table_file = 430, second_table_file = 431, panel_directory = 432, definition_node = 433,
  logon_panel = 434, alternate_directory = 435, definition_file = 436, log_file = 437, insert_file = 438,
  message_file = 439, operation_file = 440, print_level = 441, log_level = 442, remote_logger = 443,
  forwarding_level = 444, filter_table = 445, definition_table = 446, request_queue = 447, held_queue = 448,
  network_name = 449, dump_first_line = 178, dump_further_line = 179,
  // The formats of numbers.
  from_report_task = 266, report_task = 191, most_waiting = 269, waiting = 268, first_message = 216,
  last_message = 217, handover = 210, first_device = 232, next_line = 233, line_word_1 = 296,
  line_word_2 = 297, line_word_3 = 192, line_word_4 = 278, line_word_5 = 277, line_word_6 = 322,
  line_word_7 = 320, line_word_8 = 321, number = 323, priority = 324, coprocessor = 325, place = 326,
  start_order = 327, flag_word = 328, record = 329, chain = 330, next = 331, key_offset = 332,
  key_length = 333, element_size = 334, state = 335, window = 336, representation = 337, code_page = 338,
  names_exchanged = 339, data_only = 340, most_sessions = 341, end_cause = 342, print_length = 343,
  longest_record = 344, warning_percentage = 345, current_file = 346, slots = 347, sessions = 348,
  retry_limit = 349, retry_delay = 350, alert_indication = 351, alert_pop_up = 352, segment = 353,
  entry_value = 354, entries_per_block = 355,
};
// clang-format on

// In the order of the kind table.
inline constexpr std::uint16_t titles[] = {resources, 30, 31,  32,  33,  34,  35,  36, 37, 38, 39,
                                           40,        41, 369, 378, 462, 42,  43,  44, 45, 46, 47,
                                           48,        49, 50,  51,  379, 380, 478, 52, 53};

}  // namespace qel::reports::label
