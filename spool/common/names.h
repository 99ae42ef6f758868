// The name under which the spool resource runs, and by which the others find it on their own node.
#pragma once

#include <string_view>

namespace qel::spool {

inline constexpr std::string_view spooler_name = "QELPSR00.QELNODE";

}  // namespace qel::spool
