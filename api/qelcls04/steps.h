// What the request and answer steps share.
#pragma once

#include "qel/sql.h"

namespace qel::sql {

// The steps hand the locks of the caller's home and of the server on to each other, held when a step's result
// says so; the lock analysis does not follow a lock through a result, so the steps that take or release one
// are marked QEL_UNCHECKED_LOCKING, and so is end_request, which a caller may call with the own lock or
// without.

bool sends_host_variables(MessageType code, const Statement& statement);
bool returns_rows(MessageType code);
// Whether the statement takes a cursor, as CLOSE, FETCH and SELECT always do and a DELETE, EXECIMM or UPDATE
// on a cursor's row does, and names one outside 1 to 64. The server checks what arrives the same way.
bool names_a_bad_cursor(MessageType code, std::uint16_t flags_a, std::int32_t cursor);

// Deletes the request's ICB and frees an answer that has arrived for it. Takes the own lock unless the
// calling thread holds it.
void end_request(DirectoryEntry* own, ICB* icb);

}  // namespace qel::sql
