/*
 * Runs one client's SQL text on its own SQLite connection and turns what SQLite answers into
 * outcomes and packed rows. run, open and query_text begin a unit of work if none is open, let
 * prepare refuse or bind the text, and on failure roll back the unit they began themselves;
 * query_text rolls its own back on success too. open leaves a statement stepped to its first row
 * inside a Cursor, and next_rows copies rows out from there, staying one step ahead. BEGIN, COMMIT
 * and ROLLBACK pass the authorizer while own_statement_ is set, so they go through own_statement.
 */
#include "api/qeldbr00/connection.h"

#include "api/qelcls04/layout.h"
#include "platform/files/paths.h"

namespace qel::sql::server {
namespace {

// What follows a statement may be blanks and one ";", nothing else.
bool only_an_end(std::string_view rest) {
  // A rest of " ;\n" passes, while ";;" fails at the second semicolon and a comment fails at its
  // first character.
  bool semicolon = false;
  for (char c : rest) {
    if (c == ';' && !semicolon) {
      semicolon = true;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      return false;
    }
  }
  return true;
}

// The first word of a statement, past blanks and comments, in capitals.
std::string first_word(std::string_view text) {
  for (;;) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return "";
    text.remove_prefix(start);
    if (text.starts_with("--")) {
      const std::size_t end = text.find('\n');
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    } else if (text.starts_with("/*")) {
      const std::size_t end = text.find("*/");
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 2);
    } else {
      break;
    }
  }
  // Setting bit 0x20 folds ASCII capitals onto small letters, so 'V' (0x56) tests as 'v' (0x76). A
  // digit, underscore or blank ends the word.
  std::size_t end = 0;
  while (end < text.size() && ((text[end] | 0x20) >= 'a' && (text[end] | 0x20) <= 'z')) ++end;
  return platform::upper_case(text.substr(0, end));
}

}  // namespace

Connection::Connection(const std::string& path, const RESNAME& owner, std::uint32_t process)
    : owner_(owner), process_(process) {
  if (sqlite3_open_v2(path.c_str(), &database_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it still has to be closed. The
    // null left behind is what opened() and in_unit_of_work() test.
    sqlite3_close(database_);
    database_ = nullptr;
    return;
  }
  sqlite3_db_config(database_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(database_, SQLITE_LIMIT_ATTACHED, 0);
  // Another connection's lock is an error at once: no statement waits.
  sqlite3_busy_timeout(database_, 0);
  sqlite3_exec(database_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  sqlite3_set_authorizer(database_, &Connection::authorize, this);
}

Connection::~Connection() {
  // Cursors own prepared statements. Finalizing them first lets the close take effect at once;
  // with statements left, sqlite3_close_v2 would put it off until cursors_ is destroyed after this
  // body.
  cursors_.clear();
  // Closing with a unit of work open rolls it back.
  if (database_) sqlite3_close_v2(database_);
}

// SQLite calls this while it compiles a statement, with the Connection given in the constructor as
// `self`. A denial makes the compile fail with SQLITE_AUTH (23), which failure() reports as -23.
int Connection::authorize(void* self, int action, const char*, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
      return SQLITE_DENY;
    // Units of work begin and end with the requests for them, never inside a statement's text.
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return static_cast<Connection*>(self)->own_statement_ ? SQLITE_OK : SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

Outcome Connection::failure(int status) const {
  // The mask reduces an extended code to its primary one: SQLITE_BUSY_SNAPSHOT, 517, becomes 5 and
  // is reported as -5. The text is that of the connection's latest error, so call this before
  // using the connection again.
  return {.sql_code = -(status & 0xFF), .text = sqlite3_errmsg(database_)};
}

Outcome Connection::own_statement(const char* text) {
  // sqlite3_exec both compiles and runs the text, so the flag need only be up for this one call.
  own_statement_ = true;
  const int status = sqlite3_exec(database_, text, nullptr, nullptr, nullptr);
  own_statement_ = false;
  return status == SQLITE_OK ? Outcome{} : failure(status);
}

void Connection::begin_work() {
  // in_unit_of_work asks SQLite for its autocommit state, so a transaction that SQLite has rolled
  // back by itself counts as ended and a new one begins here.
  if (!in_unit_of_work()) own_statement("BEGIN");
}

sqlite3_stmt* Connection::prepare(std::string_view text, const std::vector<HostValue>& values,
                                  Outcome& outcome) {
  // The authorizer has no action code for VACUUM, so its first word is looked at before compiling.
  if (first_word(text) == "VACUUM") {
    outcome = Outcome::refused("VACUUM is not allowed");
    return nullptr;
  }
  sqlite3_stmt* statement = nullptr;
  const char* rest = nullptr;
  if (const int status =
          sqlite3_prepare_v2(database_, text.data(), static_cast<int>(text.size()), &statement, &rest)) {
    outcome = failure(status);
    return nullptr;
  }
  // SQLite reports success with a null statement when the text is empty or holds just blanks and
  // comments.
  if (!statement) {
    outcome = Outcome::refused("the text holds no statement");
    return nullptr;
  }
  // `rest` points into `text` where SQLite stopped. For "DELETE FROM a; DELETE FROM b" it is "
  // DELETE FROM b", which is no mere end. The compiled statement must be finalized here, as the
  // caller gets null.
  if (!only_an_end(text.substr(static_cast<std::size_t>(rest - text.data())))) {
    sqlite3_finalize(statement);
    outcome = Outcome::refused("the text holds more than one statement");
    return nullptr;
  }
  // The count is the highest marker number, so a lone "?3" asks for three values.
  if (sqlite3_bind_parameter_count(statement) != static_cast<int>(values.size())) {
    sqlite3_finalize(statement);
    outcome = Outcome::refused("the host variables do not match the statement's parameter markers");
    return nullptr;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    // SQLite numbers markers from 1, so values[0] goes to marker 1.
    if (std::string why = bind(statement, static_cast<int>(i + 1), values[i]); !why.empty()) {
      sqlite3_finalize(statement);
      outcome = Outcome::refused(std::move(why));
      return nullptr;
    }
  }
  return statement;
}

Outcome Connection::run(std::string_view text, const std::vector<HostValue>& values) {
  // Must be read before begin_work, after which a unit of work is open either way.
  const bool began = !in_unit_of_work();
  begin_work();
  Outcome outcome;
  if (sqlite3_stmt* statement = prepare(text, values, outcome)) {
    int status = SQLITE_ROW;
    while (status == SQLITE_ROW) status = sqlite3_step(statement);
    outcome = status == SQLITE_DONE
                  ? Outcome{.rows_changed = static_cast<std::uint32_t>(sqlite3_changes(database_))}
                  : failure(status);
    sqlite3_finalize(statement);
  }
  // A unit of work that this statement alone would have begun holds nothing: a retry starts afresh.
  if (outcome.failed() && began) roll_back();
  return outcome;
}

Outcome Connection::open(int number, std::string_view text, const std::vector<HostValue>& values) {
  // The number's earlier cursor is closed even if the new query then fails.
  cursors_.erase(number);
  const bool began = !in_unit_of_work();
  begin_work();
  Outcome outcome;
  sqlite3_stmt* statement = prepare(text, values, outcome);
  // Catches statements that return rows and still write, such as INSERT with RETURNING.
  if (statement && !sqlite3_stmt_readonly(statement)) {
    sqlite3_finalize(statement);
    statement = nullptr;
    outcome = Outcome::refused("a SELECT must not change the database");
  }
  if (statement) {
    // The first step is taken here so that run-time errors belong to the open. SQLITE_DONE still
    // makes a cursor; it has no row, and its first fetch answers 100.
    const int status = sqlite3_step(statement);
    if (status == SQLITE_ROW || status == SQLITE_DONE) {
      std::vector<Column> columns;
      for (int i = 0; i < sqlite3_column_count(statement); ++i)
        columns.push_back(describe_column(statement, i));
      cursors_[number] = std::make_unique<Cursor>(statement, std::move(columns), status == SQLITE_ROW);
      return {};
    }
    outcome = failure(status);
    sqlite3_finalize(statement);
  }
  if (began) roll_back();
  return outcome;
}

Cursor* Connection::cursor(int number) {
  const auto found = cursors_.find(number);
  return found == cursors_.end() ? nullptr : found->second.get();
}

Outcome Connection::query_text(std::string_view text, const std::function<bool(const TextRow&)>& row) {
  const bool began = !in_unit_of_work();
  begin_work();
  Outcome outcome;
  sqlite3_stmt* statement = prepare(text, {}, outcome);
  if (statement && !sqlite3_stmt_readonly(statement)) {
    outcome = Outcome::refused("a SELECT must not change the database");
  } else if (statement) {
    TextRow values(static_cast<std::size_t>(sqlite3_column_count(statement)));
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // `values` is reused from row to row, so without the reset a NULL would show the text of
        // the row before.
        values[i].reset();
        if (sqlite3_column_type(statement, i) == SQLITE_NULL) continue;
        std::string value(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                          static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
        // The type's low bit is masked, so a type differing from fixed_char in that bit alone is
        // trimmed too. For a value of blanks only, find_last_not_of gives npos, which plus 1 is 0,
        // and everything is erased.
        if ((describe_column(statement, i).type & ~1u) == type::fixed_char)
          value.erase(value.find_last_not_of(' ') + 1);
        values[i] = std::move(value);
      }
      // Leaving the loop here keeps status at SQLITE_ROW, which tells a refusal by `row` from a
      // normal end or an error below.
      if (!row(values)) break;
    }
    outcome = status == SQLITE_DONE  ? Outcome{}
              : status == SQLITE_ROW ? Outcome::refused("the rows could not be written")
                                     : failure(status);
  }
  sqlite3_finalize(statement);
  if (began) roll_back();
  return outcome;
}

Outcome Connection::commit() {
  // Nothing to commit counts as success. Cursors stay open across a commit, unlike a roll back.
  if (!in_unit_of_work()) return {};
  return own_statement("COMMIT");
}

Outcome Connection::roll_back() {
  // Comes before the test because cursors that outlived a commit must close too, even with no unit
  // of work open.
  cursors_.clear();
  if (!in_unit_of_work()) return {};
  return own_statement("ROLLBACK");
}

Outcome Cursor::next_rows(std::uint32_t wanted, std::size_t room, Rows& rows) {
  rows.columns = columns_;
  // A descriptor with just types and lengths is built so that lay_out can place each column's data
  // and indicator within a row.
  std::vector<std::byte> entries(descriptor_size(static_cast<std::uint32_t>(columns_.size())));
  auto& descriptor = *reinterpret_cast<SqlDescriptor*>(entries.data());
  descriptor.used = static_cast<std::uint16_t>(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    descriptor.entries()[i].type = columns_[i].type;
    descriptor.entries()[i].length = columns_[i].length;
  }
  const RowLayout layout = lay_out(descriptor);
  rows.row_length = layout.length;
  // With room for 1000 bytes and rows of 300, three rows fit. A zero length would divide by zero,
  // so `wanted` alone is the limit then.
  const std::size_t fitting = layout.length == 0 ? wanted : room / layout.length;
  // Else every FETCH would answer with no rows and no end.
  if (has_row_ && wanted > 0 && fitting == 0)
    return Outcome::refused("a row is longer than an answer can carry");
  while (has_row_ && rows.count < wanted && rows.count < fitting) {
    const std::size_t at = rows.rows.size();
    rows.rows.resize(at + layout.length);
    // Taken after the resize, which may move the buffer.
    std::byte* row = rows.rows.data() + at;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Placed& placed = layout.variables[i];
      const Column& column = columns_[i];
      const bool null = sqlite3_column_type(statement_, static_cast<int>(i)) == SQLITE_NULL;
      const std::int16_t indicator = null ? -1 : 0;
      std::memcpy(row + placed.indicator, &indicator, 2);
      if (null) {
        QEL_DB_DEFTYPE(column.type, column.length, column.subtype, row + placed.data);
      } else if (std::string why = put_value(statement_, static_cast<int>(i), column, row + placed.data);
                 !why.empty()) {
        // Drops the half-written row; those before it stay, and has_row_ still stands for the
        // failed one.
        rows.rows.resize(at);
        return Outcome::refused(why + " (" + column.name + ")");
      }
    }
    ++rows.count;
    // Stepping ahead shows whether more follows. With three rows left and three wanted, the third
    // step gives SQLITE_DONE, so code 100 goes out together with those rows.
    const int status = sqlite3_step(statement_);
    if (status != SQLITE_ROW && status != SQLITE_DONE)
      return {.sql_code = -(status & 0xFF), .text = sqlite3_errstr(status)};
    has_row_ = status == SQLITE_ROW;
  }
  return {.sql_code = has_row_ ? 0 : no_more_rows};
}

}  // namespace qel::sql::server
