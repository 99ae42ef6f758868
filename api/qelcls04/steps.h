// What the request and answer steps share.
#pragma once

#include "qel/sql.h"

namespace qel::sql {

bool sends_host_variables(MessageType code, const Statement& statement);
bool returns_rows(MessageType code);

// Deletes the request's ICB and frees an answer that has arrived for it. Takes the own lock unless the
// calling thread holds it.
void end_request(DirectoryEntry* own, ICB* icb);

}  // namespace qel::sql
