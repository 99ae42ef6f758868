// The section [[queue]]: transaction queues, which the queue set-up resource makes.
#include "platform/messages/messages.h"
#include "queues/service/description.h"
#include "queues/service/serving.h"
#include "tools/qel/sections/sections.h"

namespace qel::tool {
namespace {

// The number that choice() gives is an index into attributes, so the two lists must keep the same
// order: "integer" is entry 1 and gives 'I', while a key without a type gets entry 0, 'C'.
KeyDescription read_key(const Table& table) {
  constexpr std::uint16_t attributes[] = {'C', 'I'};
  return {static_cast<std::int16_t>(table.number("length", 1, longest_key)),
          static_cast<std::int32_t>(table.number("offset", 0, largest_element, 0)),
          attributes[table.choice("type", {"characters", "integer"}, 0)], table.text("text", 20, "")};
}

// Fills the key fields of the queue and returns the kind, by which ask() later picks its call.
// Alternate keys without a key are refused first, because the return for a plain queue would
// otherwise drop them in silence.
Kind read_keys(const Table& table, TableDescription& queue) {
  const std::vector<const Table*> keys = table.tables("key"), alternates = table.tables("alternate_key");
  if (keys.size() > 1) table.fail("key", "can be given only once");
  if (keys.empty() && !alternates.empty()) table.fail("alternate_key", "needs a key");
  // Must come before the loop below, which writes into the fixed array by index.
  if (alternates.size() > std::size(queue.alternate_keys))
    table.fail("alternate_key", "is given more than five times");
  if (keys.empty()) return Kind::plain_queue;
  queue.key = read_key(*keys.front());
  for (std::size_t i = 0; i < alternates.size(); ++i) {
    queue.alternate_keys[i] = {alternates[i]->text("name", 8), read_key(*alternates[i])};
  }
  return Kind::keyed_queue;
}

// Finds the key of the section that a refused field came from, so that the message can point at
// it. The result is empty when the section does not give that key: if the file name was derived
// from the queue's name and is refused, there is no "file" to name.
std::string_view key_for(const Table& table, SetupField field) {
  using enum SetupField;
  constexpr std::pair<SetupField, std::string_view> keys[] = {
      {file_name, "file"},
      {most_elements, "elements"},
      {element_size, "element_size"},
      {memory_copy, "memory_copy"},
      {primary_copy, "primary_copy"},
      {alternate_copy, "alternate_copy"},
      {resident, "resident"},
      {key_length, "key"},
      {key_offset, "key"},
      {primary_directory, "primary_directory"},
      {alternate_directory, "alternate_directory"},
  };
  // Rests on the order of SetupField: fields from alternate_key_name up to, but not including,
  // primary_directory count as part of an alternate key, unless the list above names them.
  std::string_view key = field >= alternate_key_name && field < primary_directory ? "alternate_key" : "";
  for (const auto& [listed, name] : keys) {
    if (listed == field) key = name;
  }
  return table.has(key) ? key : "";
}

std::string text_of(const Refusal& failure, const RESNAME& queue) {
  std::vector<std::string> inserts{queues::four_digits(failure.reason), failure.path};
  // The text for a queue in use takes the queue's name as its one insert, in place of the reason
  // and the path.
  if (failure.result == rc::queue_in_use) inserts = {queue.str()};
  return platform::result_text(failure.result, inserts);
}

// The table goes both ways: it carries the request and comes back with what the call left in it. A
// caller that still needs its own values has to pass a copy.
Refusal ask(const Resource& self, SetupFunction function, Kind kind, TableDescription& table) {
  Call call = self.call(system_name::queue_setup);
  table.head.function = function;
  if (kind == Kind::keyed_queue) {
    QEL_TABLE_INIT(&call, &table);
  } else {
    QueueDescription plain{table.head, table.tail};
    QEL_QUEUE_INIT(&call, &plain);
    // Only head and tail travel for a plain queue; this assignment also resets the key fields to
    // their defaults.
    table = {.head = plain.head, .tail = plain.tail};
  }
  return {.result = call.result,
          .reason = call.reason,
          .path = table.tail.failed_path.str(),
          .request_field = table.tail.failed_field.get()};
}

// With its files.
void delete_queue(const Resource& self, const RESNAME& name, Kind kind) {
  TableDescription queue{{.name = name}};
  const Refusal failure = ask(self, SetupFunction::remove, kind, queue);
  if (failure.result != rc::ok) throw std::runtime_error(text_of(failure, name));
}

// A queue that is there keeps its elements, so only the texts and types of its keys can change.
Refusal define_or_confirm(const Resource& self, Kind kind, TableDescription wanted, Undo& undo) {
  // Describing overwrites its table, so a copy is used and the wanted values stay whole for the
  // define or change below.
  TableDescription present = wanted;
  const Refusal described = ask(self, SetupFunction::describe, kind, present);
  if (described.result == rc::queue_not_defined) {
    const Refusal defined = ask(self, SetupFunction::define, kind, wanted);
    // Added only once the define has succeeded, so that undoing cannot delete a queue that this
    // step did not make. The resource is held by reference and must outlive the undo list.
    if (defined.result == rc::ok)
      undo.add([&self, kind, name = wanted.head.name] { delete_queue(self, name, kind); });
    return defined;
  }
  if (described.result != rc::ok && described.result != rc::queue_file_missing) return described;
  if (kind == Kind::keyed_queue) {
    const Refusal changed = ask(self, SetupFunction::change, kind, wanted);
    if (changed.result == rc::ok) {
      // Undoing sends back the description that was read before the change. The lambda is mutable
      // because ask() writes into its table.
      undo.add([&self, kind, present, name = wanted.head.name]() mutable {
        const Refusal failure = ask(self, SetupFunction::change, kind, present);
        if (failure.result != rc::ok) throw std::runtime_error(text_of(failure, name));
      });
    }
    return changed;
  }
  // For a plain queue the change is only tried, on a local definition made from what the node
  // described. The definition is then dropped, and just the refusal, if there is one, goes back.
  return queues::attempt([&] {
    QueueDefinition stored = queues::make_definition(present, present.head.name, kind);
    queues::apply_change(stored, wanted);
  });
}

}  // namespace

void read_queue(const Table& table, Plan& plan) {
  TableDescription queue;
  SetupHead& head = queue.head;
  head.name = read_name(table, "name");
  if (!is_on_this_node(head.name.view())) table.fail("name", "must be on this node");
  head.file_name = table.text("file", head.file_name.size(), resource_part(head.name));
  head.most_elements = static_cast<std::int32_t>(table.number("elements", 1, INT32_MAX));
  head.element_size = static_cast<std::int32_t>(table.number("element_size", 1, largest_element));
  // Set before the flags are read, since set_flag() works on this same word.
  head.options = QueueOption::primary_copy;
  set_flag(table, "memory_copy", head.options, QueueOption::memory_copy);
  set_flag(table, "primary_copy", head.options, QueueOption::primary_copy);
  set_flag(table, "alternate_copy", head.options, QueueOption::alternate_copy);
  set_flag(table, "resident", head.options, QueueOption::resident);
  set_text(table, "primary_directory", queue.tail.primary_directory);
  set_text(table, "alternate_directory", queue.tail.alternate_directory);
  const Kind kind = read_keys(table, queue);

  // Holds the table by reference but the name by value. The step below keeps a copy of this
  // function, so the table must still exist when the steps run.
  const auto refuse_on = [&table, name = head.name](const Refusal& failure) {
    if (failure.result != rc::ok)
      table.fail(key_for(table, failure.request_field.as<SetupField>()),
                 "is refused: " + text_of(failure, name));
  };
  // Tries the description while the section is being read and drops the result, so that a bad one
  // is refused before the step asks the node for anything.
  refuse_on(queues::attempt([&] { queues::make_definition(queue, head.name, kind); }));
  plan.server_steps.push_back(
      [=](const Resource& self, Undo& undo) { refuse_on(define_or_confirm(self, kind, queue, undo)); });
}

// Copies name and kind into the step, which runs after the caller's reference may have ended. It
// registers nothing with Undo: a deleted queue is not brought back.
ServerStep queue_deletion(const RESNAME& name, Kind kind) {
  return [=](const Resource& self, Undo&) { delete_queue(self, name, kind); };
}

}  // namespace qel::tool
