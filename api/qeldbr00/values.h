// Host values into statements, and result columns into rows: the types of both sides and their checks.
#pragma once

#include <sqlite3.h>

#include <string>

#include "api/qeldbr00/request_reader.h"

namespace qel::sql::server {

// An empty text, or why the value cannot be bound.
std::string bind(sqlite3_stmt* statement, int index, const HostValue& value);

// What a result column is sent as.
struct Column {
  std::uint16_t type = 0;
  std::uint16_t length = 0;
  std::uint16_t subtype = 0;
  std::string name;
};

// From the declared type, else from the first value.
Column describe_column(sqlite3_stmt* statement, int index);

// Writes the current row's value of the column at `target` (its prefix first), which has room for what
// the column's type takes. An empty text, or why the value does not fit.
std::string put_value(sqlite3_stmt* statement, int index, const Column& column, std::byte* target);

}  // namespace qel::sql::server
