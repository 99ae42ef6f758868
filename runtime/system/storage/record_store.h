// A record file on disk: one SQLite database. Any number of processes may have it open. A change has
// reached the disk when its call, or the transaction around it, returns 0.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qel/record_files.h"

namespace qel::system {

struct FileShape {
  std::uint16_t slots = 0;
  std::uint16_t largest_record = 0;
  FileKind kind = FileKind::general;
  std::uint16_t organisation = 1;
  std::uint16_t fifth_value = 0;
};

using FileCounters = std::array<std::uint16_t, file_counter_count>;

class RecordStore {
 public:
  RecordStore();
  ~RecordStore();

  // Paths are system paths. The file appears whole or not at all.
  static Result create(std::string_view path, const FileShape& shape);
  Result open(std::string_view path);

  const FileShape& shape() const { return shape_; }
  // False when the file has been removed or replaced since it was opened.
  bool is_current() const;

  // A record is named by its key or, with a blank key, by its number; in a disk-queue file the number wins.
  Result read(StoredRecord& record) const;
  Result read_next(StoredRecord& record) const;
  Result read_all(std::vector<StoredRecord>& records) const;
  Result add(StoredRecord& record);
  Result rewrite(const StoredRecord& record);
  // Adds the record, or rewrites the one of its key.
  Result put(StoredRecord record);
  Result remove(const StoredRecord& record);
  Result clear();

  Result read_control(FileControlRecord& control) const;
  Result write_counters(const FileCounters& counters);
  Result free_space(std::size_t most, std::vector<FreeSpaceEntry>& runs) const;

  Result copy_to(std::string_view path) const;
  Result compress();
  // A size of 0 stays as it is. Neither may shrink.
  Result expand(std::uint16_t slots, std::uint16_t largest_record);

  // Keeps all the changes that `changes` makes if it returns 0, else none.
  Result transaction(const std::function<Result()>& changes);

 private:
  class Database;

  Result free_number(std::uint16_t& number) const;

  std::unique_ptr<Database> database_;
  FileShape shape_;
};

// `key` with its zero bytes turned into blanks.
RecordKey normal_key(const RecordKey& key);

}  // namespace qel::system
