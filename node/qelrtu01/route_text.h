// The route text file: a comment, the records of table 1, a second comment and the records of table 2.
//
//   /* destination, next node, three values */
//   PAINT  WELD  0 0 0
//   /* origin, destination, next node */
//   PRESS  PAINT  STORE
#pragma once

#include <functional>

#include "node/route_requests/route_requests.h"

namespace qel::routes {

// Hands over each entry as it is read, and stops at the first failure of either side.
Result read_route_text(std::string_view text, const std::function<Result(Table, RouteEntry&)>& take);

}  // namespace qel::routes
