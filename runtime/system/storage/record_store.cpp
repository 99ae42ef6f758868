/*
 * Keeps numbered records, with or without a key, in an SQLite database whose control table holds
 * the file's shape and counters. All SQL passes through Database::run, which prepares a statement
 * once and hands its rows to a callback; fetch builds on it for single records. open must succeed
 * before the other calls on an object, since they rely on the connection and on the shape_ it
 * loads. Changes that depend on an earlier read run inside transaction, so that no other process
 * can write in between. New files are built under a draft name and linked into place by publish.
 */
#include "runtime/system/storage/record_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <variant>

#include "platform/files/file.h"
#include "platform/files/paths.h"

namespace qel::system {
namespace {

constexpr int lock_wait_milliseconds = 30'000;

// `serial` keeps the order of adding, which the numbers lose once free slots are used again.
constexpr const char* schema[] = {
    "CREATE TABLE control(created, slots, largest, kind, organisation, fifth, counters)",
    "CREATE TABLE records(serial INTEGER PRIMARY KEY, number INTEGER UNIQUE, key BLOB, tag, data)",
    "CREATE INDEX by_key ON records(key)",
};

using Value = std::variant<std::int64_t, std::string_view>;

// A view of the statement's current row. What bytes returns points into SQLite's memory and lasts
// only until the next step or reset, so a callback must copy what it wants to keep, as record does
// with the data.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}
  std::uint32_t number(int column) const {
    return static_cast<std::uint32_t>(sqlite3_column_int64(statement_, column));
  }
  std::uint16_t word(int column) const { return static_cast<std::uint16_t>(number(column)); }
  std::string_view bytes(int column) const {
    // SQLite gives a null pointer for an empty blob, hence the empty string in its place.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return {data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
  }
  // Every SELECT that is read through this has to list number, key, tag and data in that order.
  StoredRecord record() const { return {word(0), bytes(1), word(2), std::string(bytes(3))}; }

 private:
  sqlite3_stmt* statement_;
};

Result result_of(int status) {
  // The low byte is SQLite's primary code, and extended codes add detail above it. For example,
  // 778 & 255 is 10, SQLITE_IOERR, which becomes record_write_failed.
  switch (status & UINT8_MAX) {
    case SQLITE_OK:
    case SQLITE_DONE:
      return rc::ok;
    case SQLITE_CANTOPEN:
      return rc::file_not_found;
    case SQLITE_BUSY:
      return rc::file_locked;
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
      return rc::record_write_failed;
    default:
      return rc::file_damaged;
  }
}

bool is_blank(const RecordKey& key) { return normal_key(key).blank(); }

// Has `make` write a new file under another name, and then gives it its own.
Result publish(std::string_view path, const std::function<Result(const std::string&)>& make) {
  const auto target = platform::is_device_path(path) ? std::nullopt : platform::linux_path(path);
  if (!target) return rc::file_not_found;
  if (access(target->c_str(), F_OK) == 0) return rc::file_exists;
  const std::string draft = *target + "-new";
  // What an earlier file of that name left behind must not be taken for the new one's.
  for (const std::string& stale : {draft, draft + "-journal", *target + "-wal", *target + "-shm"})
    unlink(stale.c_str());
  Result result = make(draft);
  // Unlike a rename, link fails with EEXIST if the target has appeared since the check above. Of
  // two processes that create the same file at once, one therefore gets file_exists and the
  // other's file stays.
  if (result == rc::ok && link(draft.c_str(), target->c_str()) != 0) {
    result = errno == EEXIST ? rc::file_exists : rc::record_write_failed;
  }
  // After a successful link this drops only the spare name; after a failure it removes the draft
  // itself.
  unlink(draft.c_str());
  if (result != rc::ok) return result;
  // The file's content and its directory entry reach the disk separately, so both are synced
  // before success is reported.
  return platform::File::open(path, platform::OpenMode::read).sync() && platform::sync_directory_of(path)
             ? rc::ok
             : rc::record_write_failed;
}

}  // namespace

class RecordStore::Database {
 public:
  ~Database() {
    // Statements go first, because sqlite3_close refuses to close a connection that still has any.
    for (const auto& [text, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(connection_);
  }

  Result open(const std::string& path, int flags) {
    const int status = sqlite3_open_v2(path.c_str(), &connection_, SQLITE_OPEN_READWRITE | flags, nullptr);
    sqlite3_busy_timeout(connection_, lock_wait_milliseconds);
    return result_of(status);
  }

  Result run(const char* text, std::initializer_list<Value> values = {},
             const std::function<void(const Row&)>& each = nullptr) {
    // The cache is keyed by the address of the text, not by its content, so callers must pass
    // string literals or other text that lives as long as the connection. A failed prepare leaves
    // the entry null, and the next call tries again.
    sqlite3_stmt*& statement = statements_[text];
    if (!statement) {
      if (const int status = sqlite3_prepare_v2(connection_, text, -1, &statement, nullptr))
        return result_of(status);
    }
    int index = 0;
    for (const Value& value : values) {
      if (const auto* bytes = std::get_if<std::string_view>(&value)) {
        // A null pointer would bind NULL instead of an empty blob. SQLITE_STATIC makes no copy, so
        // the caller's bytes have to last until the stepping below is over.
        sqlite3_bind_blob64(statement, ++index, bytes->empty() ? "" : bytes->data(), bytes->size(),
                            SQLITE_STATIC);
      } else {
        sqlite3_bind_int64(statement, ++index, std::get<std::int64_t>(value));
      }
    }
    int status;
    while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
      if (each) each(Row(statement));
    }
    // Ends the statement's hold on the database and readies it for the next call. The bindings
    // survive a reset, so each call must pass a value for every parameter.
    sqlite3_reset(statement);
    return result_of(status);
  }

  // `missing` when the query gives no record.
  Result fetch(const char* text, std::initializer_list<Value> values, StoredRecord& record, Result missing) {
    // Filled apart from `record`, which stays as the caller had it when nothing is found or the
    // query fails.
    std::optional<StoredRecord> found;
    if (const Result failure = run(text, values, [&](const Row& row) { found = row.record(); }))
      return failure;
    if (found) record = std::move(*found);
    return found ? rc::ok : missing;
  }

  // Asked of SQLite and not kept in a flag, since some errors, such as a full disk, can make it
  // roll back by itself.
  bool in_transaction() const { return sqlite3_get_autocommit(connection_) == 0; }
  bool has_moved() const {
    int moved = 0;
    sqlite3_file_control(connection_, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    return moved != 0;
  }

 private:
  sqlite3* connection_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;
};

RecordKey normal_key(const RecordKey& key) {
  RecordKey normal = key;
  // Keys are stored and looked up in this form, so that one padded with zeros matches the same one
  // padded with blanks.
  std::replace(normal.data(), normal.data() + normal.size(), '\0', ' ');
  return normal;
}

RecordStore::RecordStore() = default;
RecordStore::~RecordStore() = default;

Result RecordStore::create(std::string_view path, const FileShape& shape) {
  // open takes zero slots to mean that the control row is absent, so no file may be made with
  // them.
  if (shape.slots == 0 || shape.largest_record == 0) return rc::bad_argument;
  return publish(path, [&](const std::string& draft) {
    // Local to the lambda, so that the connection is closed before publish links the draft.
    // Syncing can be off meanwhile, as publish syncs the finished file.
    Database database;
    Result result = database.open(draft, SQLITE_OPEN_CREATE);
    for (const char* text : {"PRAGMA synchronous = OFF", "BEGIN", schema[0], schema[1], schema[2]}) {
      if (result == rc::ok) result = database.run(text);
    }
    if (result == rc::ok) {
      result = database.run("INSERT INTO control VALUES(?, ?, ?, ?, ?, ?, '')",
                            {std::time(nullptr), shape.slots, shape.largest_record,
                             static_cast<int>(shape.kind), shape.organisation, shape.fifth_value});
    }
    if (result == rc::ok) result = database.run("COMMIT");
    // SQLite cannot switch to WAL inside a transaction, so this follows the COMMIT. The mode is
    // stored in the file.
    return result != rc::ok ? result : database.run("PRAGMA journal_mode = WAL");
  });
}

Result RecordStore::open(std::string_view path) {
  const auto file = platform::is_device_path(path) ? std::nullopt : platform::linux_path(path);
  if (!file) return rc::file_not_found;
  database_ = std::make_unique<Database>();
  shape_ = {};
  Result result = database_->open(*file, 0);
  if (result == rc::ok) {
    // Opening alone does not read the file; this query is what finds out whether it is a database
    // with a control table.
    result = database_->run(
        "SELECT slots, largest, kind, organisation, fifth FROM control", {}, [this](const Row& row) {
          shape_ = {row.word(0), row.word(1), FileKind(row.word(2)), row.word(3), row.word(4)};
        });
  }
  if (result == rc::ok && shape_.slots == 0) result = rc::file_damaged;
  // Only now, so that a file of another kind is left as it is.
  for (const char* text :
       {platform::syncs_deferred() ? "PRAGMA synchronous = OFF" : "PRAGMA synchronous = FULL",
        "PRAGMA journal_mode = WAL", "PRAGMA secure_delete = ON"}) {
    if (result == rc::ok) result = database_->run(text);
  }
  return result;
}

bool RecordStore::is_current() const { return !database_->has_moved(); }

Result RecordStore::read(StoredRecord& record) const {
  // In a general file, key "A" with number 7 is looked up by the key; in a disk-queue file the
  // same request goes to number 7. Where several records share a key, the one added first is read.
  const bool by_number = is_blank(record.key) || (shape_.kind == FileKind::disk_queue && record.number != 0);
  if (!by_number) {
    return database_->fetch(
        "SELECT number, key, tag, data FROM records WHERE key = ? ORDER BY serial LIMIT 1",
        {normal_key(record.key).raw()}, record, rc::key_not_found);
  }
  if (record.number == 0) return rc::key_not_found;
  // With 10 slots, number 11 gives end_of_file, while an unused number 4 gives free_slot.
  return database_->fetch("SELECT number, key, tag, data FROM records WHERE number = ?", {record.number},
                          record, record.number > shape_.slots ? rc::end_of_file : rc::free_slot);
}

Result RecordStore::read_next(StoredRecord& record) const {
  // Records of one key follow each other in the order of adding. If they were added as numbers 1,
  // 5 and then 3 in a reused slot, 1 leads to 5 and 5 to 3. A number without a record, such as 0,
  // counts as serial 0 and leads to the oldest.
  if (shape_.kind == FileKind::disk_queue && !is_blank(record.key)) {
    return database_->fetch(
        "SELECT number, key, tag, data FROM records WHERE key = ? AND serial > "
        "coalesce((SELECT serial FROM records WHERE number = ?), 0) ORDER BY serial LIMIT 1",
        {normal_key(record.key).raw(), record.number}, record, rc::end_of_file);
  }
  // Goes by number and steps over free slots; number 0 gives the first record.
  return database_->fetch(
      "SELECT number, key, tag, data FROM records WHERE number > ? ORDER BY number LIMIT 1", {record.number},
      record, rc::end_of_file);
}

Result RecordStore::read_all(std::vector<StoredRecord>& records) const {
  return database_->run("SELECT number, key, tag, data FROM records ORDER BY number", {},
                        [&](const Row& row) { records.push_back(row.record()); });
}

Result RecordStore::free_number(std::uint16_t& number) const {
  std::uint32_t highest = 0;
  Result result =
      database_->run("SELECT max(number) FROM records", {}, [&](const Row& row) { highest = row.number(0); });
  std::vector<FreeSpaceEntry> runs;
  // Numbers past the highest are used up before gaps are filled. With 5 slots and 1, 2 and 4 in
  // use the result is 5; once 5 is taken too, free_space finds 3. An empty file gives a maximum of
  // 0 and so number 1.
  if (highest < shape_.slots) runs.push_back({highest + 1});
  if (result == rc::ok && runs.empty()) result = free_space(1, runs);
  if (result == rc::ok && runs.empty()) result = rc::file_full;
  if (result == rc::ok) number = runs.front().first;
  return result;
}

Result RecordStore::add(StoredRecord& record) {
  if (record.data.size() > shape_.largest_record) return rc::record_too_long;
  return transaction([&] {
    // `other` has number 0, so read goes by the key. Blank keys, and all keys in a disk-queue
    // file, may occur more than once.
    if (StoredRecord other{.key = record.key}; !is_blank(record.key) && shape_.kind != FileKind::disk_queue) {
      if (const Result found = read(other); found != rc::key_not_found)
        return found == rc::ok ? rc::duplicate_key : found;
    }
    // The number is also handed back to the caller in `record`. The write lock held by the
    // transaction keeps another process from choosing the same one.
    if (const Result failure = free_number(record.number)) return failure;
    return database_->run("INSERT INTO records(number, key, tag, data) VALUES(?, ?, ?, ?)",
                          {record.number, normal_key(record.key).raw(), record.tag, record.data});
  });
}

Result RecordStore::rewrite(const StoredRecord& record) {
  if (record.data.size() > shape_.largest_record) return rc::record_too_long;
  return transaction([&] {
    StoredRecord old{record.number, record.key};
    if (const Result failure = read(old)) return failure;
    // Uses the number that read found, so only one record changes even if others share its key.
    // Key and tag stay as they were.
    return database_->run("UPDATE records SET data = ? WHERE number = ?", {record.data, old.number});
  });
}

Result RecordStore::put(StoredRecord record) {
  return transaction([&] {
    // The nested calls join this transaction. Going on after key_not_found is possible because
    // rewrite has written nothing by then; a free_slot result is passed on and adds nothing.
    const Result result = rewrite(record);
    return result == rc::key_not_found ? add(record) : result;
  });
}

Result RecordStore::remove(const StoredRecord& record) {
  return transaction([&] {
    StoredRecord old{record.number, record.key};
    if (const Result failure = read(old)) return failure;
    return database_->run("DELETE FROM records WHERE number = ?", {old.number});
  });
}

Result RecordStore::clear() { return database_->run("DELETE FROM records"); }

Result RecordStore::read_control(FileControlRecord& control) const {
  // The product fits 32 bits even at the limits: 65,535 * 65,535 is 4,294,836,225.
  control = {.slots = shape_.slots,
             .largest_record = shape_.largest_record,
             .fifth_value = shape_.fifth_value,
             .total_bytes = std::uint32_t{shape_.slots} * shape_.largest_record,
             .kind = shape_.kind};
  control.organisation.set(OrganisationFlag::first, shape_.organisation == 1);
  control.organisation.set(OrganisationFlag::third, shape_.organisation == 3);
  control.organisation.set(OrganisationFlag::fourth, shape_.organisation == 4);
  return database_->run(
      "SELECT created, counters, used, bytes FROM control, (SELECT count(*) used, total(length(data)) bytes "
      "FROM records)",
      {}, [&](const Row& row) {
        control.created = static_cast<std::int32_t>(row.number(0));
        copy_bytes(writable_bytes_of(control.counters), text_bytes(row.bytes(1)));
        control.in_use = row.word(2);
        control.used_bytes = row.number(3);
      });
}

Result RecordStore::write_counters(const FileCounters& counters) {
  return database_->run("UPDATE control SET counters = ?", {as_text(bytes_of(counters))});
}

Result RecordStore::free_space(std::size_t most, std::vector<FreeSpaceEntry>& runs) const {
  std::uint32_t next = 1;
  // Takes the used numbers in rising order and records the gap before each. With 6 slots and 1, 2
  // and 5 in use, 5 yields the run 3 to 4, and the closing call with 7 yields 6 to 6.
  const auto used = [&](std::uint32_t number) {
    if (number > next && runs.size() < most) runs.push_back({next, number - 1});
    next = number + 1;
  };
  const Result result = database_->run("SELECT number FROM records ORDER BY number", {},
                                       [&](const Row& row) { used(row.number(0)); });
  used(shape_.slots + 1U);
  return result;
}

Result RecordStore::copy_to(std::string_view path) const {
  return publish(path, [this](const std::string& draft) {
    // run binds text as a blob, while VACUUM INTO wants a text file name, hence the cast. It also
    // needs a target that is absent or empty, which publish has seen to.
    return database_->run("VACUUM INTO CAST(? AS TEXT)", {draft});
  });
}

// SQLite refuses VACUUM inside a transaction, so this cannot be called from within `changes`.
Result RecordStore::compress() { return database_->run("VACUUM"); }

Result RecordStore::expand(std::uint16_t slots, std::uint16_t largest_record) {
  FileShape wider = shape_;
  if (slots != 0) wider.slots = slots;
  if (largest_record != 0) wider.largest_record = largest_record;
  if (wider.slots < shape_.slots || wider.largest_record < shape_.largest_record) return rc::bad_argument;
  const Result result =
      database_->run("UPDATE control SET slots = ?, largest = ?", {wider.slots, wider.largest_record});
  // Only after the update has succeeded, so that the limits in memory do not run ahead of those in
  // the file.
  if (result == rc::ok) shape_ = wider;
  return result;
}

Result RecordStore::transaction(const std::function<Result()>& changes) {
  // A nested call joins the outer transaction and undoes nothing itself; the outermost result
  // decides for all the changes.
  if (database_->in_transaction()) return changes();
  // IMMEDIATE takes the write lock at once, so what `changes` reads cannot be altered by another
  // process before it writes.
  Result result = database_->run("BEGIN IMMEDIATE");
  if (result == rc::ok) result = changes();
  if (result == rc::ok) result = database_->run("COMMIT");
  // Still open only if `changes` or the COMMIT failed and SQLite has not already rolled back.
  if (database_->in_transaction()) database_->run("ROLLBACK");
  return result;
}

}  // namespace qel::system
