/*
 * Turns file records into directory entries and tells other resources about changes to entries.
 * Definition checks and holds a record's bytes and reads its fields at the offsets that layout_of
 * gives for its kind. enter_definition works out priority, placement and owner, then inserts an
 * entry or redefines the one that has the name. Since relations are looked up in the directory, a
 * set of definitions is put through dependency_order first. send_directory_notice stands apart and
 * works on entries already made.
 */
#include "runtime/system/configuration/definitions.h"

#include <algorithm>
#include <map>

#include "qel/messaging.h"
#include "qel/nls.h"
#include "runtime/kernel/directory.h"

namespace qel::system {
namespace {

constexpr std::string_view directory_follower = "QELIRR01.QELNODE";

// Names the relation that a definition of this kind lacks; relate also returns it for a relation
// that would close a ring.
Result missing_relation(Kind kind) {
  switch (kind) {
    case Kind::device:
      return rc::line_missing;
    case Kind::alias:
      return rc::alias_target_missing;
    case Kind::remote:
      return rc::partner_missing;
    case Kind::network_name:
      return rc::adapter_missing;
    default:
      return rc::owner_missing;
  }
}

// A co-processor's resources may stand under a further name of the node.
RESNAME placed_name(const RESNAME& given, Place place) {
  const NodeSegment& node = *locate_segment<NodeSegment>();
  const NodeName further = place == Place::coprocessor ? node.coprocessor_node
                           : place == Place::other     ? node.other_node
                                                       : "";
  // Only a name given under this_node_alias moves, and only if the further name is set. With
  // other_node NODEB, a resource PRINTER so given becomes PRINTER.NODEB; other names just take
  // their canonical form.
  const bool replaced = node_part(given) == this_node_alias && !further.blank();
  return replaced ? make_name(resource_part(given), further.view()) : canonical_name(given.view());
}

// Finds the entry that the definition names and derives owner, priority and placement from it.
// Entries of the two kinds that bring their own placement, programs and message queues, do not
// come here.
Result relate(const Definition& definition, kernel::EntryValues& values) {
  const Kind kind = definition.kind();
  const RESNAME name = definition.related_name();
  DirectoryEntry* const related = name.blank() ? nullptr : kernel::find_canonical(name);
  // Stands only for a remote without a partner; otherwise the adapter's priority replaces it
  // below.
  if (kind == Kind::remote) values.priority = highest_priority_word;
  // A user interface definition may name a server that is not in the directory, and a remote may
  // name no partner at all. A remote that names an unknown one is refused.
  if (!related)
    return kind == Kind::ui_definition || (kind == Kind::remote && name.blank()) ? rc::ok
                                                                                 : missing_relation(kind);

  // A device is served by its line's owner, and a remote resource is reached through its partner's adapter.
  const bool indirect = kind == Kind::device || kind == Kind::remote;
  DirectoryEntry* const owner = indirect ? related->owner.get() : related;
  if (!owner) return kind == Kind::device ? rc::owner_missing : rc::adapter_missing;
  if (kind == Kind::remote && related->kind != Kind::network_name) return rc::partner_missing;
  // Follows the owners upwards to keep the chain free of rings. If B is owned by A and A is now
  // redefined to point at B, the walk goes from B to A, meets the name being defined and refuses
  // it. Without this a walk like this one might never end.
  for (const DirectoryEntry* above = owner; above; above = above->owner) {
    if (above->name == definition.name()) return missing_relation(kind);
  }
  // A device gets both links, the line as related and the line's owner as owner. A remote gets
  // only its partner, and the adapter merely lends its priority and placement.
  if (indirect) values.related = related;
  if (kind != Kind::remote) values.owner = owner;
  values.priority = owner->priority;
  values.coprocessor = owner->coprocessor;
  values.place = owner->place;
  return rc::ok;
}

template <class Record>
void take_placement(const Definition& definition, kernel::EntryValues& values) {
  const Record& record = *record_in<Record>(definition.bytes());
  values.priority = record.priority;
  values.coprocessor = record.coprocessor;
  values.place = record.place;
}

const RESNAME& name_field(ByteView record, std::size_t offset) {
  return *record_in<RESNAME>(record.subspan(offset));
}

}  // namespace

std::optional<Definition> Definition::from(ByteView bytes) {
  const auto* head = record_in<RecordHead>(bytes);
  const KindLayout* layout = head ? layout_of(head->kind) : nullptr;
  // Bytes beyond the kind's file size are cut off, and fewer than that give nothing.
  if (!layout || bytes.size() < layout->file_size) return std::nullopt;
  return Definition(head->kind, as_text(bytes.first(layout->file_size)));
}

RESNAME Definition::name() const {
  return canonical_name(name_field(bytes(), layout_of(kind_)->file_name).view());
}

RESNAME Definition::related_name() const {
  // An offset of 0 means that the kind has no field for a related name.
  const std::size_t offset = layout_of(kind_)->file_related;
  return canonical_name(offset != 0 ? name_field(bytes(), offset).view() : "");
}

Flags<Status> Definition::status() const {
  return *record_in<Flags<Status>>(bytes().subspan(layout_of(kind_)->file_status));
}

Result enter_definition(const Definition& definition, Flags<Status> more_status, DirectoryEntry*& entry) {
  const Kind kind = definition.kind();
  kernel::EntryValues values{.kind = kind, .status = definition.status(), .definition = definition.bytes()};
  values.status.set(more_status);
  // Entering a definition makes it valid again, even if its record or more_status carries the mark
  // of a removed one.
  values.status.clear(Status::definition_removed);
  if (kind == Kind::program) {
    take_placement<ProgramDefinition>(definition, values);
  } else if (kind == Kind::message_queue) {
    take_placement<MessageQueueRecord>(definition, values);
  } else if (const Result failure = relate(definition, values)) {
    return failure;
  }
  // Comes after relate, which has put in the adapter's place, and before placed_name, which
  // depends on the place.
  if (kind == Kind::remote) values.place = record_in<RemoteDefinition>(definition.bytes())->place;
  // The name is read as written and not through name(), since placed_name has to see the node part
  // before it is made canonical.
  values.name = placed_name(name_field(definition.bytes(), layout_of(kind)->file_name), values.place);
  if (values.name.blank()) return rc::invalid_name;

  const Result result = kernel::insert_entry(values, entry);
  // Success and other failures end here. If the name exists, entry points at the present holder,
  // which the tests below check before it is changed.
  if (result != rc::name_exists) return result;
  if (entry->kind != kind) return rc::kind_differs;
  if (entry->state->temporary) return rc::entry_in_use;
  // An existing entry keeps its place and co-processor; only a remote may change its place.
  if (entry->place != values.place && kind != Kind::remote) return rc::place_differs;
  if (entry->coprocessor != values.coprocessor) return rc::coprocessor_differs;
  kernel::redefine_entry(*entry, values);
  return rc::ok;
}

// Follows each chain of names to its end and then turns that stretch round. If A names B and B
// names C, the walk gives A, B, C and the result is C, B, A. Where a name occurs twice, only the
// position of the last definition is returned.
std::vector<std::size_t> dependency_order(std::span<const Definition> definitions) {
  std::map<std::string, std::size_t> waiting;
  for (std::size_t i = 0; i < definitions.size(); ++i) waiting[definitions[i].name().str()] = i;
  std::vector<std::size_t> order;
  for (const Definition& definition : definitions) {
    const std::size_t start = order.size();
    for (auto next = waiting.find(definition.name().str()); next != waiting.end();) {
      order.push_back(next->second);
      // Taking each one out as it is placed keeps it from being placed twice and ends the walk in
      // a ring.
      waiting.erase(next);
      next = waiting.find(definitions[order.back()].related_name().str());
    }
    // Only the new stretch is reversed. A chain that ran into a definition placed earlier already
    // has it in front.
    std::reverse(order.begin() + start, order.end());
  }
  return order;
}

namespace {

// What a notice may meet without a log entry: a receiver that is not there, or not taking messages.
bool goes_unlogged(Result result, bool from_task) {
  if (result == rc::ok || result == rc::unknown_destination || result == rc::not_running) return true;
  // A co-processor's task is also allowed a receiver that takes no messages or a partner that is
  // not started.
  return from_task && (result == rc::not_taking_messages || result == rc::partner_not_started);
}

}  // namespace

void send_directory_notice(DirectoryEntry& entry, DirectoryEvent event, std::string_view task) {
  const RESNAME sender = task.empty() ? RESNAME(system_name::control_blocks) : canonical_name(task);
  // Stays empty for other kinds, and then nothing is sent.
  std::vector<std::string_view> receivers;
  if (entry.kind == Kind::program || entry.kind == Kind::message_queue) receivers = {system_name::exceptions};
  if (entry.kind == Kind::network_name) receivers = {system_name::broadcaster, directory_follower};
  DirectoryNotice notice{.tag = Text<4>::terminated(DirectoryNotice::signature),
                         .entry = &entry,
                         .event = event,
                         .name = entry.name,
                         .status = entry.status.get()};
  notice.status.clear(Status::slot_free);

  for (const std::string_view receiver : receivers) {
    Message message = new_message(MessageType::data, sender.view(), receiver, bytes_of(notice));
    const Result result = message ? deliver(message) : rc::no_memory;
    // A failure with one receiver does not keep the notice from the next.
    if (goes_unlogged(result, !task.empty())) continue;
    // LogRequest is given addresses, so the name needs a variable that lives until QEL_LOG has
    // returned.
    const RESNAME name = receiver;
    const LogRequest failure{.operation = number_of(MessageType::data),
                             .message = result,
                             .log_class = LogClass::error,
                             .resource = sender.data(),
                             .origin = sender.data(),
                             .destination = name.data()};
    QEL_LOG(&failure);
  }
}

}  // namespace qel::system
