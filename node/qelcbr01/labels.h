// The titles of the report's sections, by kind; the names of the texts in QELCBR01.MSG come with them.
#pragma once

#include "qel/reports/label.h"

namespace qel::reports::label {

// In the order of the kind table.
inline constexpr std::uint16_t titles[] = {resources,
                                           line_title,
                                           device_title,
                                           program_title,
                                           message_queue_title,
                                           keyed_queue_title,
                                           plain_queue_title,
                                           printer_title,
                                           session_title,
                                           alias_title,
                                           remote_title,
                                           network_name_title,
                                           adapter_title,
                                           group_title,
                                           database_title,
                                           ui_definition_title,
                                           node_segment_title,
                                           directory_segment_title,
                                           segment_34_title,
                                           trace_segment_title,
                                           relay_segment_title,
                                           operator_segment_title,
                                           queue_segment_title,
                                           segment_39_title,
                                           logger_segment_title,
                                           netbios_segment_title,
                                           segment_42_title,
                                           network_management_segment_title,
                                           windowed_ui_segment_title,
                                           first_node_table_title,
                                           second_node_table_title};

}  // namespace qel::reports::label
