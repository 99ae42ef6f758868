/*
 * Carries out a set-up request against three stores that have to agree: the definition file, the
 * queue's control block and the files on disk. Define secures the control block first and writes
 * the definition last, undoing its own work when making the files or adding the definition is
 * refused. The other functions start from the stored definition and then check the control block.
 * A Setup holds a reference to the caller's description, which supplies the input and, for
 * describe, receives the result.
 */
#include "queues/qelsura0/setup.h"

#include "queues/files/queue_files.h"
#include "queues/qelsura0/control_blocks.h"
#include "queues/service/description.h"
#include "queues/service/queue_block.h"

namespace qel::queues {
namespace {

// Sorted by copy and then by role, so describe reports the first missing file in that order.
std::vector<std::string> all_paths(const QueueDefinition& queue) {
  std::vector<std::string> paths;
  for (const Copy copy : copies_of(queue)) {
    for (const FileRole role : roles_of(queue)) paths.push_back(path_of(queue, copy, role));
  }
  return paths;
}

// Notes each file that it makes, so that a failure takes away no other.
void create_copy(const QueueDefinition& queue, Copy copy, std::vector<std::string>& created) {
  for (const FileRole role : roles_of(queue)) {
    BlockFile file(path_of(queue, copy, role), platform::OpenMode::create_new);
    // Noted before formatting, so that a half-written file is also taken away. A file that was
    // already there makes the line above throw and never gets on the list.
    created.push_back(file.path());
    format(file, queue, role);
    file.sync();
  }
  // Comes after the files' own sync, so that their names are on disk as well as their contents
  // before the definition is added.
  platform::sync_directory_of(created.back());
}

}  // namespace

// A bad queue name is refused here, before any function can touch a store.
Setup::Setup(const Resource& self, Kind kind, TableDescription& description)
    : self_(self), kind_(kind), description_(description), name_(checked_queue_name(description.head.name)) {}

void Setup::define() {
  // Comes before the hold because it may replace name_ with the name in the directory entry.
  const bool block_added = provide_control_block();
  const QueueHold hold(name_, QueueLockMode::exclusive);
  must(hold.result());

  DefinitionFile definitions(self_.name());
  if (definitions.find(name_)) throw Refusal{rc::queue_already_defined};
  const Text<8> file_name = checked_file_name(description_);
  // Paths are built from the file name, so two queues with the same one would claim the same
  // files.
  for (const QueueDefinition& other : definitions.all()) {
    if (other.file_name() == file_name)
      throw Refusal{.result = rc::queue_file_exists, .request_field = SetupField::file_name};
  }
  const QueueDefinition queue = make_definition(description_, name_, kind_);
  describe_in(hold.start_block(), queue);

  std::vector<std::string> created;
  try {
    for (const Copy copy : copies_of(queue)) create_copy(queue, copy, created);
    // Added last, so that no definition is stored for files that could not be made.
    definitions.add(queue);
  } catch (Refusal& failure) {
    for (const std::string& path : created) platform::remove_file(path);
    // A block definition that was there before this call stays.
    if (block_added) remove_block_definition(self_, kind_, name_);
    // Making a file cannot tell which request field was at fault. The exception is caught by
    // reference, so the bare throw passes the field on.
    if (failure.result == rc::queue_file_exists) failure.request_field = SetupField::file_name;
    throw;
  }
}

// Takes no hold, so a definition can be changed while the queue is open.
void Setup::change() {
  DefinitionFile definitions(self_.name());
  QueueDefinition queue = read(definitions, FileOption::lock);
  // Called for its check of the kind; a missing block does not prevent the change.
  control_block();
  if (!queue.keyed() || kind_ != Kind::keyed_queue) throw Refusal{rc::change_refused};
  apply_change(queue, description_);
  definitions.rewrite(queue);
}

void Setup::remove() {
  DefinitionFile definitions(self_.name());
  const QueueDefinition queue = read(definitions, FileOption::lock);
  // Declared outside the condition so that the hold lasts until the files and the definition are
  // gone.
  std::optional<QueueHold> hold;
  if (control_block()) {
    must(hold.emplace(name_, QueueLockMode::exclusive).result());
    if (queue.flags.has(DefinitionFlag::resident)) send_drop_notice(self_.name(), queue);
  }
  for (const std::string& path : all_paths(queue)) platform::remove_file(path);
  remove_block_definition(self_, queue.kind(), queue.name);
  // The definition goes last: if an earlier step throws, it is still there and the removal can be
  // repeated.
  definitions.remove(queue.name);
}

void Setup::describe() {
  DefinitionFile definitions(self_.name());
  const QueueDefinition queue = read(definitions, FileOption::none);
  control_block();
  if (queue.kind() != kind_) throw Refusal{rc::other_queue_shape};
  // Filled in before the files are looked for, so the caller gets the description even when one is
  // missing.
  description_ = description_of(queue);
  for (const std::string& path : all_paths(queue)) {
    if (!platform::file_exists(path)) throw Refusal{.result = rc::queue_file_missing, .path = path};
  }
}

QueueDefinition Setup::read(DefinitionFile& definitions, FileOption option) const {
  // A name without a node part may be an alias, and definitions are stored under the real name
  // that the directory entry holds.
  const DirectoryEntry* aliased = node_part(name_).empty() ? find_queue_entry(name_) : nullptr;
  return definitions.read(aliased ? aliased->name : name_, option);
}

// The kind of a removed entry is not compared, since it counts as no block at all.
DirectoryEntry* Setup::control_block() const {
  DirectoryEntry* entry = find_queue_entry(name_);
  if (!entry || entry->status.has(Status::definition_removed)) return nullptr;
  if (entry->kind != kind_) throw Refusal{rc::not_that_kind_of_queue};
  return entry;
}

// True when the block's definition had to be added to the configuration.
bool Setup::provide_control_block() {
  DirectoryEntry* entry = find_queue_entry(name_);
  if (entry) {
    name_ = entry->name;
    if (entry->kind != kind_) throw Refusal{rc::not_that_kind_of_queue};
    // An entry that is only marked as removed is used again: its definition is added below and the
    // mark cleared, with no second entry made.
    if (!entry->status.has(Status::definition_removed)) return false;
  } else if (bring_block_in(self_, kind_, name_) == rc::ok) {
    return false;
  }

  if (add_block_definition(self_, kind_, name_) != rc::ok) throw Refusal{rc::queue_block_not_added};
  if (entry) {
    entry->status.clear(Status::definition_removed);
  } else if (bring_block_in(self_, kind_, name_) != rc::ok) {
    throw Refusal{rc::no_queue_block};
  }
  return true;
}

}  // namespace qel::queues
