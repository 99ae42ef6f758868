// The two sources of a route table. Each installs a new table only when it has all of it.
#pragma once

#include "qel/resource.h"

namespace qel::routes {

// Table 1, and this node's part of table 2, from the route-file server of `node`.
Result RT_FETCH(const Resource& self, std::string_view node);

// The fallback file holds, for each table, a count and that many entries.
Result RT_LOAD_FALLBACK();
Result RT_WRITE_FALLBACK();

}  // namespace qel::routes
