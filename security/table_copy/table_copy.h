// The command %COPYMF.
#pragma once

#include "security/tables/tables.h"

namespace qel::security {

// Replaces the family's two tables on `node` by the master's. The caller must have closed them.
Result SC_COPY_MASTER_FILES(const Resource& self, const Family& family, const NodeName& node, Timeout wait);

}  // namespace qel::security
