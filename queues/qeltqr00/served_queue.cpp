#include "queues/qeltqr00/served_queue.h"

#include <algorithm>

#include "qel/queues/msg.h"
#include "queues/service/definition_file.h"
#include "queues/service/serving.h"
#include "runtime/kernel/directory.h"

namespace qel::queues {
namespace {

bool is_only_in_memory(const QueueDefinition& queue) { return !has_copy(queue, Copy::primary); }

// A change of the keys' texts makes no other queue of it.
bool is_same_queue(const QueueDefinition& a, const QueueDefinition& b) {
  return a.name == b.name && std::ranges::equal(bytes_of(a.defined), bytes_of(b.defined));
}

template <class Shape>
Shape& as_shape(Contents& contents) {
  auto* shape = dynamic_cast<Shape*>(&contents);
  if (!shape) throw Refusal{rc::other_queue_shape};
  return *shape;
}

std::unique_ptr<Contents> load_contents(const QueueDefinition& queue) {
  try {
    std::unique_ptr<Contents> contents;
    if (queue.keyed()) {
      contents = std::make_unique<KeyedContents>(queue);
    } else {
      contents = std::make_unique<PlainContents>(queue);
    }
    contents->load();
    return contents;
  } catch (Refusal& failure) {
    failure.result = rc::queue_files_unusable;
    throw;
  }
}

}  // namespace

QueueDefinition stored_definition(const Resource& server, const RESNAME& name) {
  const std::optional<QueueDefinition> queue = DefinitionFile(server.name()).find(name);
  if (!queue) throw Refusal{rc::no_queue_definition};
  return *queue;
}

ServedQueue::ServedQueue(const Resource& server, DirectoryEntry& entry)
    : server_(server),
      entry_(entry),
      index_headers_(allocate<FileHeader>(keys_per_queue * sizeof(FileHeader))) {
  if (!index_headers_) throw Refusal{rc::no_memory};
  if (QEL_START_CB(&entry, nullptr) != rc::ok) throw Refusal{rc::queue_busy};
  entry.status.set(Status::started);
}

ServedQueue::~ServedQueue() {
  if (is_loaded()) contents_->put_away();
  attempt([&] { store_marks(); });
  QEL_PURGE_CB(&entry_);
}

bool ServedQueue::is_loaded() const { return contents_ && maintenances_ == entry_.state->maintenances; }

Contents& ServedQueue::contents() {
  if (!is_loaded()) load();
  return *contents_;
}

KeyedContents& ServedQueue::keyed() { return as_shape<KeyedContents>(contents()); }
PlainContents& ServedQueue::plain() { return as_shape<PlainContents>(contents()); }

void ServedQueue::load() {
  QueueDefinition queue = stored_definition(server_, entry_.name);
  stored_flags_ = queue.flags;
  for (const Copy copy : copies_of(queue)) {
    if (start_block().flags.has(start_block_mark(copy))) queue.flags.set(definition_mark(copy));
  }

  std::unique_ptr<Contents> kept = std::move(contents_ ? contents_ : offered_);
  if (kept && !(is_only_in_memory(queue) && is_same_queue(kept->definition(), queue))) kept.reset();
  contents_ = kept ? std::move(kept) : load_contents(queue);
  maintenances_ = entry_.state->maintenances;

  describe_in(start_block(), queue);
  for (std::size_t key = 0; key < queue.key_count(); ++key)
    index_headers_.get()[key] = new_header(queue, index_of_key(key));
  start_block().index_headers = index_headers_.get();
}

void ServedQueue::store_marks() {
  if (!is_loaded()) return;
  const QueueDefinition& queue = contents_->definition();
  for (const Copy copy : {Copy::primary, Copy::alternate}) {
    const DefinitionFlag mark = definition_mark(copy);
    if (!queue.flags.has(mark) || stored_flags_.has(mark)) continue;
    start_block().flags.set(start_block_mark(copy));
    DefinitionFile definitions(server_.name());
    QueueDefinition stored = definitions.read(queue.name, FileOption::lock);
    stored.flags.set(mark);
    definitions.rewrite(stored);
    stored_flags_.set(mark);
    server_.log(op::none, msg::copy_marked,
                {.inserts = {path_of(queue, copy, FileRole::data), queue.name.str()}});
  }
}

std::unique_ptr<Contents> ServedQueue::give_up_resident() {
  if (!contents_) return std::move(offered_);
  const QueueDefinition& queue = contents_->definition();
  return is_only_in_memory(queue) && queue.flags.has(DefinitionFlag::resident) ? std::move(contents_)
                                                                               : nullptr;
}

bool ServedQueue::is_locked() const {
  return std::ranges::any_of(users, [](const auto& user) { return user.second.has_queue_lock; });
}

bool ServedQueue::is_held_by_another(const std::string& key_0, const User& user) const {
  return std::ranges::any_of(
      users, [&](const auto& other) { return &other.second != &user && other.second.held == key_0; });
}

}  // namespace qel::queues
