// One record file as the server keeps it: its storage, its locks and its counters.
#pragma once

#include <map>
#include <optional>

#include "qel/memory.h"
#include "runtime/system/storage/record_store.h"

namespace qel::queues {

// A request being served, and the block that its answer takes along.
struct FileCall {
  // Held by reference: the request must outlive this object, and what is written through it
  // reaches the caller's own request.
  FileRequest& request;
  std::uint32_t process;
  CorePtr<std::byte> answer;
};

class ServedFile {
 public:
  ~ServedFile();

  Result open(std::string_view path);
  bool is_current() const { return store_.is_current(); }
  // A lock on the whole file or on a single record is enough to make this true.
  bool has_locks() const { return file_lock_ || !record_locks_.empty(); }

  Result serve(FileCall& call);
  void release_locks_of(std::uint32_t process);

 private:
  struct Holder {
    RESNAME requester;
    NodeName node;
    std::uint32_t process = 0;
    RecordKey key;

    bool is(const FileRequest& request) const;
  };

  Result dispatch(FileCall& call);
  Result read(FileCall& call, bool next);
  Result add(FileCall& call);
  Result change(FileCall& call);
  Result read_control(FileCall& call);
  Result write_control(FileCall& call);
  Result read_directory(FileCall& call);
  Result read_free_space(FileCall& call);
  Result read_lock_table(FileCall& call);
  Result copy(const FileRequest& request);
  Result release(const FileRequest& request, FileOption what);

  bool locked_by_other(std::uint16_t number, const FileRequest& request) const;
  void count(FileFunction function, Result result);

  system::RecordStore store_;
  system::FileCounters counters_{};
  bool opened_ = false;
  // Room for one holder, so at most one requester can have the whole file; empty while the file as
  // a whole is not locked.
  std::optional<Holder> file_lock_;
  // Keyed by record number, which limits a record to one holder at a time; a number that is absent
  // stands for an unlocked record.
  std::map<std::uint16_t, Holder> record_locks_;
};

}  // namespace qel::queues
