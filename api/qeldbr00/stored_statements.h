// The stored-statement service of the database server: a transaction request for the process "qeldbadm"
// runs one statement, given as "\#\S", the statement and ";", on a connection of its own. Procedure
// "z9_select" answers with the rows in a response file, "z15_req_patch" commits the statement.
#pragma once

#include <optional>
#include <string>

#include "api/qeldbr00/connection.h"
#include "qel/messaging.h"
#include "qel/transaction.h"

namespace qel::sql::server {

// What a request asks of the service.
struct StoredRequest {
  transaction::TransactionHeader header;  // in the local form
  bool query = false;                     // z9_select: the rows go to a response file
  std::string statement;
};

// The request, decoded in place when it came in the transfer form; nothing, with the refusal, for a request
// that is not laid out as a transaction, that names another process or procedure, or whose data are not
// one statement in the service's form.
std::optional<StoredRequest> read_stored_request(Message& request, Result& refusal);

// A row of a query's result as a line of the response file: the values separated by ";", each quoted when
// it holds ";", a quote or a line end, NULL empty.
std::string row_line(const Connection::TextRow& row);

// Answers the request, if its sender waits for that. `database` is the database file's Linux path.
void serve_stored_statement(Message request, const std::string& database);

}  // namespace qel::sql::server
