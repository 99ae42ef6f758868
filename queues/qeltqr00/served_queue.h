// A queue that somebody has open: its started control block, its contents and its users.
#pragma once

#include <map>
#include <memory>

#include "qel/queues.h"
#include "qel/resource.h"
#include "queues/qeltqr00/keyed_contents.h"
#include "queues/qeltqr00/plain_contents.h"

namespace qel::queues {

// What belongs to one handle.
struct User {
  RESNAME resource;
  std::uint32_t process = 0;        // 0: it runs on another node
  std::optional<std::string> held;  // the element's key 0
  bool has_queue_lock = false;
  std::array<std::string, keys_per_queue> last_places;  // where read-next got to, by key
  std::size_t entries_passed = 0;                       // the same in a plain queue
};

class ServedQueue {
 public:
  // Call these with the entry's gate held. The constructor throws rc::queue_busy during maintenance.
  ServedQueue(const Resource& server, DirectoryEntry& entry);
  ServedQueue(const ServedQueue&) = delete;
  ServedQueue& operator=(const ServedQueue&) = delete;
  ~ServedQueue();

  // Reads the files at the first call, and again after maintenance has been at them.
  Contents& contents();
  // These throw when the queue has the other shape.
  KeyedContents& keyed();
  PlainContents& plain();

  // Call after each request: a copy that failed must be marked for good before the answer goes out.
  void store_marks();

  // For a queue that lives only in memory and outlasts its users.
  std::unique_ptr<Contents> give_up_resident();
  void offer_resident(std::unique_ptr<Contents> contents) { offered_ = std::move(contents); }

  DirectoryEntry& entry() const { return entry_; }
  bool is_locked() const;
  bool is_held_by_another(const std::string& key_0, const User& user) const;

  std::map<std::uint32_t, User> users;

 private:
  void load();
  bool is_loaded() const;
  QueueStartBlock& start_block() const { return *entry_.live<QueueStartBlock>(); }

  const Resource& server_;
  DirectoryEntry& entry_;
  CorePtr<FileHeader> index_headers_;
  std::unique_ptr<Contents> contents_;
  std::unique_ptr<Contents> offered_;
  std::uint32_t maintenances_ = 0;
  Flags<DefinitionFlag> stored_flags_;
};

// Throws rc::no_queue_definition.
QueueDefinition stored_definition(const Resource& server, const RESNAME& name);

}  // namespace qel::queues
