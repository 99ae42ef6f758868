// One connection to the database: its own SQLite connection, its unit of work and its cursors.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "api/qeldbr00/values.h"

namespace qel::sql::server {

// What a statement came to, for the communication area.
struct Outcome {
  std::int32_t sql_code = 0;
  std::string text;
  std::uint32_t rows_changed = 0;

  static Outcome refused(std::string text) { return {.sql_code = -1, .text = std::move(text)}; }
  bool failed() const { return sql_code < 0; }
};

// The rows of one answer.
struct Rows {
  std::vector<Column> columns;
  std::vector<std::byte> rows;  // `count` rows of `row_length`
  std::uint32_t count = 0;
  std::uint32_t row_length = 0;
};

class Cursor {
 public:
  Cursor(sqlite3_stmt* statement, std::vector<Column> columns, bool has_row)
      : statement_(statement), columns_(std::move(columns)), has_row_(has_row) {}
  ~Cursor() { sqlite3_finalize(statement_); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Up to `wanted` rows, within `room` bytes; code 100 once the result is at its end.
  Outcome next_rows(std::uint32_t wanted, std::size_t room, Rows& rows);
  const std::vector<Column>& columns() const { return columns_; }

 private:
  sqlite3_stmt* statement_;
  std::vector<Column> columns_;
  bool has_row_;  // stepped to, and not yet sent
};

class Connection {
 public:
  Connection(const std::string& path, const RESNAME& owner, std::uint32_t process);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool opened() const { return database_ != nullptr; }
  const RESNAME& owner() const { return owner_; }
  std::uint32_t process() const { return process_; }
  bool in_unit_of_work() const { return database_ && !sqlite3_get_autocommit(database_); }
  std::size_t open_cursors() const { return cursors_.size(); }

  // Runs a statement that returns no rows.
  Outcome run(std::string_view text, const std::vector<HostValue>& values);
  // Opens cursor `number` over a query.
  Outcome open(int number, std::string_view text, const std::vector<HostValue>& values);
  Cursor* cursor(int number);
  void close(int number) { cursors_.erase(number); }

  // Runs a query and hands each row to `row`, its values as text and nothing for NULL, fixed characters
  // without their trailing blanks. A row that `row` refuses ends the query with a failure.
  using TextRow = std::vector<std::optional<std::string>>;
  Outcome query_text(std::string_view text, const std::function<bool(const TextRow&)>& row);

  Outcome commit();
  Outcome roll_back();

 private:
  // The prepared statement, or null with the outcome saying why.
  sqlite3_stmt* prepare(std::string_view text, const std::vector<HostValue>& values, Outcome& outcome);
  Outcome own_statement(const char* text);
  Outcome failure(int status) const;
  void begin_work();

  static int authorize(void* self, int action, const char*, const char*, const char*, const char*);

  sqlite3* database_ = nullptr;
  RESNAME owner_;
  std::uint32_t process_;
  bool own_statement_ = false;  // the server's own BEGIN, COMMIT or ROLLBACK
  std::map<int, std::unique_ptr<Cursor>> cursors_;
};

}  // namespace qel::sql::server
