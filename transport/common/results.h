// The results of the transports.
#pragma once

#include "qel/results.h"

namespace qel::rc {

inline constexpr Result wrong_message_length = 235;
inline constexpr Result network_command_failed = 305;
inline constexpr Result segment_missing = 306;
inline constexpr Result invalid_message = 307;
inline constexpr Result no_transport_memory = 308;
inline constexpr Result session_table_full = 309;
inline constexpr Result link_number_in_use = 311;
inline constexpr Result network_name_not_found = 312;
inline constexpr Result too_long_for_transport = 314;
inline constexpr Result network_name_defined_twice = 315;
inline constexpr Result local_name_undefined = 316;
inline constexpr Result local_name_stopped = 317;
inline constexpr Result remote_name_undefined = 318;
inline constexpr Result remote_name_stopped = 319;
inline constexpr Result network_name_stopped = 320;
inline constexpr Result transport_thread_not_started = 321;
inline constexpr Result receiver_not_found = 322;
inline constexpr Result outbound_resource_not_found = 324;
inline constexpr Result partner_resource_not_found = 1611;

}  // namespace qel::rc
