#include "operator/definition_utility/queue_access.h"

#include "operator/definition_utility/notices.h"

namespace qel::definitions {
namespace {

const Name& key_of(ByteView record) { return *record_in<Name>(record); }

}  // namespace

NodeName QueueAccess::resolve(const NodeName& node) const {
  if (has_gap(node.raw())) throw Refusal{rc::bad_node_name, {node.str()}};
  return node_of(queue_, node);
}

Result QueueAccess::open_on(const NodeName& node) {
  const NodeName wanted = resolve(node);
  if (open_ && node_ == wanted) return rc::ok;
  held_.reset();
  node_ = wanted;
  const Result result = open_.emplace(self_.name(), resource_name(queue_, node_)).result();
  if (result != rc::ok) open_.reset();
  return result;
}

Result QueueAccess::on_queue(const NodeName& node, const std::function<Result(OpenQueue&)>& request) {
  if (const Result failure = open_on(node)) return failure;
  const Result result = request(*open_);
  if (!handle_lost(result)) return result;
  forget_handle();
  if (const Result failure = open_on(node)) return failure;
  return request(*open_);
}

void QueueAccess::forget_handle() {
  open_.reset();
  held_.reset();
}

bool QueueAccess::holds(const NodeName& node, const Name& key) const {
  return resolve(node) == node_ && held_ == key;
}

Outcome QueueAccess::release() {
  const Result result = std::exchange(held_, std::nullopt) ? open_->release() : rc::ok;
  if (handle_lost(result)) forget_handle();
  return {result == rc::ok || handle_lost(result) ? Outcome::done : Outcome::release_failed, result};
}

Outcome QueueAccess::read_and_hold(const NodeName& node, const Name& key, ByteSpan record) {
  if (const Result failure = open_on(node)) return {Outcome::failed, failure};
  if (const Outcome released = release(); released.kind != Outcome::done) return released;
  const Result result =
      on_queue(node, [&](OpenQueue& open) { return open.read_for_update(bytes_of(key), record); });
  if (result == rc::no_such_key) return {Outcome::not_found, result};
  // A record that is held through another handle counts as read.
  if (result != rc::ok && result != rc::record_held) return {Outcome::hold_failed, result};
  held_ = key;
  return {};
}

// A hold that went with the handle must be taken anew, from what is stored now.
Outcome QueueAccess::lost_or_failed(Result failure) {
  if (!handle_lost(failure)) return {Outcome::failed, failure};
  forget_handle();
  return {Outcome::not_held};
}

Outcome QueueAccess::hold_again(const Name& key) {
  std::vector<std::byte> record(queue_.record_length);
  Outcome outcome = read_and_hold(node_, key, record);
  if (outcome.kind == Outcome::not_found) outcome.kind = Outcome::hold_failed;
  return outcome;
}

Outcome QueueAccess::add(const NodeName& node, ByteView record) {
  if (const Result failure = on_queue(node, [&](OpenQueue& open) { return open.add(record); })) {
    return {failure == rc::key_exists ? Outcome::duplicate : Outcome::failed, failure};
  }
  return hold_again(key_of(record));
}

Outcome QueueAccess::change(const NodeName& node, ByteView record) {
  if (!holds(node, key_of(record))) return {Outcome::not_held};
  if (const Result failure = open_->write(record)) return lost_or_failed(failure);
  held_.reset();
  return hold_again(key_of(record));
}

Outcome QueueAccess::erase(const NodeName& node, const Name& key) {
  if (!holds(node, key)) return {Outcome::not_held};
  if (const Result failure = open_->remove(bytes_of(key))) return lost_or_failed(failure);
  held_.reset();
  return {};
}

Result QueueAccess::list(const NodeName& node, const Name& start, std::span<Name> names) {
  return on_queue(node, [&](OpenQueue& open) {
    auto name = names.begin();
    return scan(open, queue_, std::string(start.raw()), {}, [&](ByteView record) {
      *name++ = key_of(record);
      return name != names.end();
    });
  });
}

Result scan(OpenQueue& open, const DefinitionQueue& queue, std::string start, std::string_view index,
            const std::function<bool(ByteView record)>& visit) {
  std::vector<std::byte> record(queue.record_length);
  for (bool first = true;; first = false) {
    const Result result =
        open.read_next(std::as_writable_bytes(std::span(start)), record, first, {.index = index});
    if (result == rc::end_of_queue || result == rc::no_such_key || result == rc::keyed_queue_empty)
      return rc::ok;
    if (result != rc::ok || !visit(record)) return result;
  }
}

bool definition_exists(const Resource& self, const DefinitionQueue& queue, const NodeName& node,
                       ByteView key) {
  OpenQueue open(self.name(), resource_name(queue, node));
  std::vector<std::byte> record(queue.record_length);
  return open.read(key, record) == rc::ok;
}

}  // namespace qel::definitions
