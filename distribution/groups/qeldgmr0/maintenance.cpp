/*
 * Carries out group requests against one node's group table and that node's QELCBR00. The resource
 * checks and converts the message, then a Request works on its body in place, so codes, members
 * and count go back in the same message. Each request opens the table anew, and turns to the
 * control blocks only to make or erase a group. Creation registers the group before its record is
 * added, and erasure withdraws it before the record goes. Member changes read all slots, alter the
 * copy and write it back whole.
 */
#include "distribution/groups/qeldgmr0/maintenance.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "distribution/groups/common/group_table.h"
#include "qel/control_block_utility.h"
#include "qel/nls.h"
#include "qel/panel_server.h"
#include "qel/record_template.h"

namespace qel::groups {
namespace {

constexpr std::string_view group_owner = "QELDTR00.QELNODE";
using Slots = std::array<MemberSlot, most_members>;

// A name without its node part passes, as a group's and a node's must.
bool is_bare_name(std::string_view name) {
  // The verdict ok would mean a name with its node, so a valid CREW.NODEA fails here just as a
  // malformed name does.
  return QEL_VARN(std::string(name).c_str()) == rc::name_without_node;
}

std::string_view name_of(const MemberSlot& slot) { return name_at(slot.name.data()); }

// The table of one node, for one request.
class Table {
 public:
  Table(std::string_view caller, std::string_view node) : queue_(caller, group_table_of(node)) {}

  Result opened() const { return group_table_opened(queue_.result()); }

  // The group's 64 slots.
  Result read_slots(const Text<group_key_length>& group, Slots& slots) {
    const Result read = segment(QEL_TQ_READSEG, group, slots);
    // A table without any record answers with a code of its own; for the caller both mean that the
    // group is not there.
    return read == rc::no_such_key || read == rc::keyed_queue_empty ? rc::no_such_group : read;
  }
  Result write_slots(const Text<group_key_length>& group, Slots& slots) {
    return segment(QEL_TQ_WRITESEG, group, slots);
  }

  Result add(const GroupRecord& record) {
    switch (const Result added = queue_.add({reinterpret_cast<const std::byte*>(&record), sizeof record})) {
      case rc::key_exists:
        return rc::group_exists;
      case rc::queue_full:
      case rc::end_of_queue:
        return rc::group_table_full;
      default:
        return added;
    }
  }

  Result exists(const Text<group_key_length>& group) {
    Text<group_key_length> name;
    // Only the key's length is read, not the whole record: the result alone matters, and the bytes
    // are dropped.
    const Result read = queue_.read({reinterpret_cast<const std::byte*>(group.data()), group.size()},
                                    {reinterpret_cast<std::byte*>(name.data()), name.size()});
    return read == rc::no_such_key || read == rc::keyed_queue_empty ? rc::no_such_group : read;
  }

  Result remove(const Text<group_key_length>& group) {
    return queue_.remove({reinterpret_cast<const std::byte*>(group.data()), group.size()});
  }

 private:
  Result segment(Result (*call)(ParameterBlock*, QueueSegmentAccess*) noexcept,
                 const Text<group_key_length>& group, Slots& slots) {
    // Moves the slots alone, at their offset in the record, so the record's name is never
    // rewritten. Reading and writing differ only in the call passed in; both use the handle and
    // parameter block of the open queue.
    QueueSegmentAccess access{.handle = queue_.handle(),
                              .length = sizeof slots,
                              .data = slots.data(),
                              .key_length = group_key_length,
                              .key = group.data(),
                              .offset = offsetof(GroupRecord, slots)};
    return call(&queue_.call(), &access);
  }

  OpenQueue queue_;
};

// The node's QELCBR00, which keeps the group's directory entry.
class ControlBlocks {
 public:
  ControlBlocks(std::string_view caller, std::string_view node)
      : caller_(caller), server_("QELCBR00." + std::string(node)) {}

  template <class Record>
  Result ask(std::uint16_t kind, UtilityCommand command, UtilitySource source, const RESNAME& name,
             Record& record) const {
    Call block(caller_, server_, forever);
    return util_for_record(block, kind, command, source, name.str(), record);
  }

  // The group's definition in the node's configuration: one that is there already under the group's name,
  // or under the node part that the request gave, is taken as it is; otherwise it is made under "QELNODE",
  // which the node's QELCBR00 reads as its own node. The names go as written: only that QELCBR00 knows what
  // they mean there.
  Result register_group(const RESNAME& group, std::string_view request_node) const {
    const std::string bare(resource_part(group));
    const RESNAME tried[] = {group, RESNAME(bare + "." + std::string(request_node))};
    for (const RESNAME& name : tried) {
      OwnedDefinition definition{.id = {{Kind::group}, {}, name}, .owner = group_owner};
      const Result found = ask(static_cast<std::uint16_t>(Kind::group), UtilityCommand::read,
                               UtilitySource::file, name, definition);
      // Any other answer, not just a missing definition, leads to the next name and at last to the
      // define below. For CREW asked for on NODEB, the second name tried is CREW.NODEB and the one
      // defined is CREW.QELNODE.
      if (found == rc::ok || found == rc::name_has_other_kind) return found;
    }
    const RESNAME own(bare + "." + std::string(this_node_alias));
    OwnedDefinition definition{.id = {{Kind::group}, {}, own}, .owner = group_owner};
    return ask(static_cast<std::uint16_t>(Kind::group), UtilityCommand::define, UtilitySource::file, own,
               definition);
  }
  Result remove_group(const RESNAME& group) const {
    OwnedDefinition definition{.id = {{Kind::group}, {}, group}, .owner = group_owner};
    return ask(static_cast<std::uint16_t>(Kind::group), UtilityCommand::remove, UtilitySource::file, group,
               definition);
  }
  Result enter(const RESNAME& group, UtilityCommand command) const {
    // The directory entry is live data, while the definition above is in the file; add_group needs
    // both, the definition first.
    DirectoryEntry entry{.kind = Kind::group, .name = group};
    return ask(kind_code::directory, command, UtilitySource::live, group, entry);
  }
  std::optional<DirectoryEntry> look_up(const RESNAME& group) const {
    DirectoryEntry entry{};
    // Whatever the failure, the caller sees no entry, and add_group then goes on to register the
    // group.
    if (ask(kind_code::directory, UtilityCommand::read, UtilitySource::live, group, entry) != rc::ok)
      return std::nullopt;
    return entry;
  }

 private:
  std::string caller_;
  std::string server_;
};

class Request {
 public:
  // Keeps a view and a reference, so it must not outlive the caller's name or the request body.
  Request(std::string_view caller, qel::GroupMaintenance& body) : caller_(caller), body_(body) {}

  Result serve() {
    for (Text<8>* name : {&body_.group, &body_.node}) {
      // Names may arrive padded with zeros. The group is handed to the queue as a key of fixed
      // length, padding included, so it must be blank-padded before it is tested or looked up.
      std::replace(name->data(), name->data() + name->size(), '\0', ' ');
    }
    std::ranges::fill(body_.results, U16{0});
    if (body_.group.blank()) return rc::no_group_name;
    if (body_.node.blank()) body_.node = this_node_alias;
    if (!is_bare_name(body_.node.view())) return rc::bad_group_node;
    if (!is_bare_name(body_.group.view())) return rc::bad_group_name;
    Table table(caller_, body_.node.view());
    // No function is looked at before the table is open, so a missing table is reported even for
    // an unknown function.
    if (const Result failure = table.opened()) return failure;
    switch (body_.function) {
      case GroupFunction::list_members:
        return list(table);
      case GroupFunction::add_members:
      case GroupFunction::erase_members:
        return change_members(table);
      case GroupFunction::add_group:
        return add_group(table);
      case GroupFunction::erase_group:
        return erase_group(table);
    }
    return rc::bad_argument;
  }

 private:
  RESNAME group_name() const { return canonical_name(body_.group.str() + "." + body_.node.str()); }

  // The members, sorted, from a copy: the record stays as it is, since readers stop at its first unused slot.
  Result list(Table& table) {
    Slots slots{};
    if (const Result failure = table.read_slots(body_.group, slots)) return failure;
    // Slots compare as raw bytes. Those without a name, unused or deleted, are then dropped
    // wherever they sorted to, and the rest keep their order: R1, R2, G2 in the record are
    // answered as G2, R1, R2 with count 3.
    std::ranges::sort(
        slots, [](const MemberSlot& a, const MemberSlot& b) { return std::memcmp(&a, &b, sizeof a) < 0; });
    const auto end = std::remove_if(slots.begin(), slots.end(),
                                    [](const MemberSlot& slot) { return name_of(slot).empty(); });
    // Clears what the request itself brought, which would otherwise stand behind the listed
    // members.
    std::ranges::fill(body_.members, MemberSlot{});
    std::copy(slots.begin(), end, body_.members);
    body_.count = static_cast<std::uint16_t>(end - slots.begin());
    return body_.count == 0 ? rc::group_has_no_members : rc::ok;
  }

  Result change_members(Table& table) {
    Slots slots{};
    if (const Result failure = table.read_slots(body_.group, slots)) return failure;
    check_members(body_);
    const bool adding = body_.function == GroupFunction::add_members;
    // Slots below this index are known to be taken, so each search for a free one starts here.
    // With slots 0 and 2 held, the first new member takes slot 1, the next search starts at 2 and
    // finds slot 3.
    std::size_t free_from = 0;
    for (std::size_t i = 0; i < body_.count; ++i) {
      if (!is_accepted(body_, i)) continue;
      const MemberSlot& entry = body_.members[i];
      const auto held = std::ranges::find_if(slots, [&](const MemberSlot& slot) {
        return slot.type != SlotType::deleted && !name_of(slot).empty() && name_of(slot) == name_of(entry);
      });
      if (!adding) {
        if (held == slots.end()) {
          body_.results[i] = rc::member_not_in_group;
        } else {
          held->name = Text<17>::terminated("");
          // Marked as deleted, not zeroed like a slot never used, since readers stop at an unused
          // one and would miss the members behind it. The empty name makes it free for a later
          // add.
          held->type = SlotType::deleted;
        }
        continue;
      }
      if (held != slots.end()) {
        body_.results[i] = rc::member_repeated;
        continue;
      }
      const auto free = std::find_if(slots.begin() + static_cast<std::ptrdiff_t>(free_from), slots.end(),
                                     [](const MemberSlot& slot) { return name_of(slot).empty(); });
      if (free == slots.end()) {
        body_.results[i] = rc::no_free_member_slot;
        continue;
      }
      *free = entry;
      free_from = static_cast<std::size_t>(free - slots.begin()) + 1;
    }
    // Written even when no entry could be applied. The result is that of the write; what became of
    // each member is told only by its own code.
    return table.write_slots(body_.group, slots);
  }

  Result add_group(Table& table) {
    check_members(body_);
    const RESNAME group = group_name();
    const ControlBlocks blocks(caller_, body_.node.view());
    bool entered = false;
    const std::optional<DirectoryEntry> found = blocks.look_up(group);
    if (found && found->kind != Kind::group) return rc::group_name_taken;
    // A sound entry of the right kind is left alone, and only the table record is added. An entry
    // whose definition was removed is registered again like a new one.
    if (!found || found->status.has(Status::definition_removed)) {
      const Result defined = blocks.register_group(group, body_.node.view());
      if (defined == rc::name_has_other_kind) return rc::group_name_taken;
      if (defined != rc::ok) return rc::group_resource_not_registered;
      // Redefining covers an entry that stands already, as one marked definition_removed does, for
      // which a plain define may fail.
      if (blocks.enter(group, UtilityCommand::define) != rc::ok &&
          blocks.enter(group, UtilityCommand::redefine) != rc::ok) {
        return rc::group_entry_not_made;
      }
      entered = true;
    }
    GroupRecord record{};
    record.name = body_.group;
    std::size_t slot = 0;
    for (std::size_t i = 0; i < body_.count; ++i) {
      // Accepted entries are packed without gaps, as an unused slot would end the list for
      // readers. Refused ones do not stop the group from being made, even with no members. The
      // slot index never passes the entry index, so it stays in range.
      if (is_accepted(body_, i)) record.slots[slot++] = body_.members[i];
    }
    // When the entry was there before this request, a failure must leave it: a second add of CREW
    // ends in group_exists, and the first CREW stays a destination.
    const Result added = table.add(record);
    // A group that the table does not hold must not be a destination.
    if (added != rc::ok && entered) blocks.remove_group(group);
    return added;
  }

  Result erase_group(Table& table) {
    // Asked first, so that a request for an unknown group removes no definition. The answer is
    // that of the table's removal, whatever the control blocks said.
    if (const Result failure = table.exists(body_.group)) return failure;
    ControlBlocks(caller_, body_.node.view()).remove_group(group_name());
    return table.remove(body_.group);
  }

  std::string_view caller_;
  qel::GroupMaintenance& body_;
};

}  // namespace

void check_members(qel::GroupMaintenance& request) {
  for (std::size_t i = 0; i < request.count; ++i) {
    const MemberSlot& entry = request.members[i];
    if (name_of(entry).empty()) continue;
    // The copy gives the call a terminated string and lives until it returns. A system name has a
    // verdict of its own but may be a member.
    Result valid = QEL_VARN(std::string(name_of(entry)).c_str());
    if (valid == rc::system_name) valid = rc::ok;
    const bool resource = entry.type == SlotType::resource, group = entry.type == SlotType::group;
    Result code = rc::ok;
    // Without a node, R1 passes as a resource, G2 as a group does not, and with any other type the
    // type is at fault.
    if (valid == rc::name_without_node) {
      code = resource ? rc::ok : group ? rc::group_member_without_node : rc::bad_member_type;
    } else if (valid != rc::ok) {
      code = resource || group ? rc::bad_member_name : rc::bad_member_type_and_name;
    } else if (!resource && !group) {
      code = rc::bad_member_type;
    }
    // Compares only with accepted entries: R1.NODEA refused for its type does not make a later,
    // correct R1.NODEA a repeat. The earlier codes must therefore be set already, which the
    // ascending order ensures.
    for (std::size_t earlier = 0; earlier < i && code == rc::ok; ++earlier) {
      if (is_accepted(request, earlier) && name_of(request.members[earlier]) == name_of(entry))
        code = rc::member_repeated;
    }
    request.results[i] = code;
  }
}

bool is_accepted(const qel::GroupMaintenance& request, std::size_t index) {
  // An entry without a name keeps the code 0 from the start of the request, so the code alone does
  // not tell that it can be used.
  return index < request.count && !name_of(request.members[index]).empty() &&
         request.results[index] == rc::ok;
}

Result maintain(std::string_view caller, qel::GroupMaintenance& request) {
  return Request(caller, request).serve();
}

void MaintenanceResource::serve(Message message) {
  if (message->MSGTYPE != MessageType::group_maintenance) {
    refuse(std::move(message), rc::not_served);
    return;
  }
  TemplateOptions options;
  init_tmplt_optns(message.get(), &options);
  options.elements = template_of<qel::GroupMaintenance>().elements().data();
  // Noted before the conversion, since the answer has to go back in the form in which the request
  // came.
  const bool converted = message->in_transfer_form();
  if (converted && to_internal_form(message, options) != rc::ok) {
    answer(std::move(message), rc::group_request_not_converted);
    return;
  }
  // A body that is too short, or counts more entries than it holds, would be read and answered beyond it.
  auto* request = message->body<qel::GroupMaintenance>();
  if (!request || request->count > most_members) {
    refuse(std::move(message), rc::bad_argument);
    return;
  }
  Result result = maintain(name(), *request);
  // Replaces the request's own result, though the table may have been changed by then.
  if (converted && to_transfer_form(message, options) != rc::ok) result = rc::group_answer_not_converted;
  answer(std::move(message), result);
}

}  // namespace qel::groups
