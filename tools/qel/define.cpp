// `qel define` and `qel undefine`.
#include <algorithm>
#include <deque>
#include <iostream>
#include <map>
#include <set>

#include "platform/files/paths.h"
#include "runtime/kernel/directory.h"
#include "runtime/kernel/node_state.h"
#include "runtime/system/configuration/configuration.h"
#include "tools/qel/node_control.h"
#include "tools/qel/plan.h"
#include "tools/qel/sections/sections.h"
#include "tools/qel/verbs.h"

namespace qel::tool {
namespace {

using system::Definition;
using system::RecordStore;
using system::require;

// True when the chain of aliases, as the plan would leave it, comes back to this one.
bool leads_to_itself(const Definition& alias, const Plan& plan) {
  // Ends a walk that circles without meeting this alias. With A to B, B to C and C to B, the walk
  // from A visits B and C, finds B passed already, and the answer is false. A name that is no
  // alias stays the same and ends the walk in the same way.
  std::set<std::string> passed;
  RESNAME name = alias.related_name();
  while (name != alias.name() && passed.insert(name.str()).second) {
    const auto planned = std::ranges::find(plan.definitions, name, &Definition::name);
    const DirectoryEntry* existing = kernel::find_canonical(name);
    // The plan goes before the directory: a planned definition hides the existing entry, which it
    // is about to replace.
    if (planned != plan.definitions.end()) {
      if (planned->kind() == Kind::alias) name = planned->related_name();
    } else if (existing && existing->kind == Kind::alias && existing->owner) {
      name = existing->owner->name;
    }
  }
  return name == alias.name();
}

// Refuses whatever would fail when the entries are made.
void check_definitions(const Plan& plan) {
  // Holds the definitions checked so far. The walk goes in dependency order, so a related name
  // from the plan is expected here before the definition that needs it.
  std::map<std::string, Kind> planned;
  for (const std::size_t index : system::dependency_order(plan.definitions)) {
    const Definition& definition = plan.definitions[index];
    const Table& source = *plan.sources[index];
    const RESNAME name = definition.name(), related = definition.related_name();
    // Counts over the whole plan, so a double name is refused at the first of its definitions.
    if (std::ranges::count(plan.definitions, name, &Definition::name) > 1)
      source.fail("name", "is defined twice");
    const DirectoryEntry* existing = kernel::find_canonical(name);
    // A redefinition has to keep the kind, and a temporary resource cannot be redefined at all.
    if (existing && (existing->kind != definition.kind() || existing->state->temporary)) {
      source.fail("name", "belongs to a resource of another kind");
    }
    // A UI definition's server may be another node's, which this node does not define.
    const bool elsewhere = definition.kind() == Kind::ui_definition && !is_on_this_node(related.view());
    if (!related.blank() && !elsewhere) {
      const DirectoryEntry* other = kernel::find_canonical(related);
      // A related resource must have come earlier in the plan or be in the directory for good; a
      // temporary entry does not count. A definition that names itself is refused here too.
      if (related == name || (!planned.contains(related.str()) && (!other || other->state->temporary))) {
        source.fail("", related.str() + " is not defined");
      }
      // The existing entry's kind may stand for a planned one, because a redefinition that changes
      // the kind has been refused above. Without an entry the name is sure to be in planned, so
      // at() finds it.
      const Kind kind = other ? other->kind.get() : planned.at(related.str());
      // An alias may stand for a resource of any kind, so its needed kind is simply the one found,
      // and only its chain is checked further on.
      const Kind needed = definition.kind() == Kind::remote         ? Kind::network_name
                          : definition.kind() == Kind::network_name ? Kind::adapter
                          : definition.kind() == Kind::device       ? Kind::line
                          : definition.kind() == Kind::alias        ? kind
                                                                    : Kind::program;
      if (kind != needed) source.fail("", related.str() + " is of the wrong kind");
      if (definition.kind() == Kind::alias && leads_to_itself(definition, plan))
        source.fail("target", "leads back to this alias");
    }
    planned[name.str()] = definition.kind();
  }
}

// What a definition replaced: its stored record, and the entry as it was.
struct Replaced {
  RESNAME name;
  // Empty when the file held no record of that name; putting back then means removing the new one.
  std::optional<StoredRecord> stored;
  // Empty when the directory held no entry; putting back then means freeing the new one.
  std::optional<Definition> entered;
  Flags<Status> status;
};

// Has to run before the new record and entry are made, since it copies what they overwrite. A
// failed read counts as no record.
Replaced replaced_by(const Definition& definition, const RecordStore& file) {
  Replaced replaced{.name = definition.name()};
  if (StoredRecord record{.key = replaced.name.view()}; file.read(record) == rc::ok)
    replaced.stored = std::move(record);
  if (const DirectoryEntry* entry = kernel::find_canonical(replaced.name)) {
    replaced.entered = Definition::from(entry->state->definition);
    replaced.status = entry->status.get();
  }
  return replaced;
}

// Each put back in the opposite order of its making, so that no entry is freed while another names it.
Result put_back_records(const std::vector<Replaced>& replaced, RecordStore& file) {
  for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
    const Result restored = it->stored ? file.put(*it->stored) : file.remove({.key = it->name.view()});
    // A record that is already gone is as good as removed, so the walk goes on.
    if (restored != rc::ok && restored != rc::key_not_found) return restored;
  }
  return rc::ok;
}

void put_back_entries(const std::vector<Replaced>& replaced, bool notify) {
  for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
    DirectoryEntry* entry = kernel::find_canonical(it->name);
    // The last name may have no entry: make_definitions notes it before it makes the entry, and
    // the making may have failed.
    if (!entry) continue;
    if (!it->entered) {
      // One that has begun to run meanwhile stays, as a removed definition.
      Locked lock(entry->lock);
      const Result freed = kernel::free_entry(*entry);
      lock.unlock();
      if (freed != rc::ok) {
        entry->status.set(Status::definition_removed);
      } else if (notify) {
        system::send_directory_notice(*entry, DirectoryEvent::deleted);
      }
      continue;
    }
    require(system::enter_definition(*it->entered, {}, entry), it->name.view());
    // Also what an update or a delete had changed in the entry.
    entry->status.merge(it->status, Flags<Status>::from_word(~run_time_bits.word()));
    if (notify) system::send_directory_notice(*entry, DirectoryEvent::redefined);
  }
}

// Stores the records and makes the entries inside one transaction of the file. A failure part of
// the way leaves the file as it was, but the entries in memory are outside the transaction and are
// put back by hand.
void make_definitions(const Plan& plan, bool notify, Undo& undo) {
  RecordStore file;
  require(file.open(system::definitions_file), system::definitions_file);
  // Gathered here and sent after the transaction, so that no notice goes out for a definition that
  // is then taken back.
  std::vector<std::pair<DirectoryEntry*, DirectoryEvent>> changes;
  std::vector<Replaced> replaced;
  const auto store = [&] {
    for (const std::size_t index : system::dependency_order(plan.definitions)) {
      const Definition& definition = plan.definitions[index];
      // Noted before either change, so that the definition which fails halfway is put back as
      // well.
      replaced.push_back(replaced_by(definition, file));
      DirectoryEntry* entry = nullptr;
      if (const Result failure = file.put(definition.stored())) return failure;
      if (const Result failure = system::enter_definition(definition, {}, entry)) return failure;
      changes.emplace_back(entry,
                           replaced.back().entered ? DirectoryEvent::redefined : DirectoryEvent::defined);
    }
    return rc::ok;
  };
  if (const Result failure = file.transaction(store)) {
    // The file has stayed as it was, and nobody has been told of the entries.
    put_back_entries(replaced, false);
    require(failure, system::definitions_file);
  }
  if (replaced.empty()) return;
  // Takes the list along and opens the file anew, since it may run long after this function has
  // returned. The records go back in one transaction, and the entries follow only when that has
  // succeeded.
  undo.add([replaced = std::move(replaced), notify] {
    RecordStore file;
    require(file.open(system::definitions_file), system::definitions_file);
    require(file.transaction([&] { return put_back_records(replaced, file); }), system::definitions_file);
    put_back_entries(replaced, notify);
  });
  if (!notify) return;
  for (const auto& [entry, event] : changes) system::send_directory_notice(*entry, event);
}

void run_server_steps(const Plan& plan, Undo& undo) {
  Resource self;
  join_node(self);
  try {
    for (const auto& step : plan.server_steps) step(self, undo);
  } catch (...) {
    // Runs while self is still joined to the node; the exception then goes on to the caller.
    undo.run();
    throw;
  }
}

// Leaves the node as it found it: a stopped one is brought up for the steps and taken down again,
// whether they succeed or not. take_down waits for the supervisor's end, so a caller may load the
// configuration afterwards.
void run_with_servers(const Plan& plan, bool running) {
  Undo undo;
  if (running) return run_server_steps(plan, undo);
  bring_up(Programs::storage_only);
  try {
    run_server_steps(plan, undo);
  } catch (...) {
    take_down();
    throw;
  }
  take_down();
}

bool remove_from_node_tables(const NodeName& node) {
  bool found = false;
  RelaySegment& relay = *locate_segment<RelaySegment>();
  for (std::size_t table = 0; table < std::size(relay.tables); ++table) {
    RecordStore file;
    // A table whose file does not open or does not hold the node is passed over. The copy in
    // memory is changed only after the record has gone from the file.
    if (file.open(relay.table_files[table].view()) != rc::ok || file.remove({.key = node.view()}) != rc::ok)
      continue;
    system::remove_from_node_table(table, node);
    found = true;
  }
  return found;
}

}  // namespace

// Reads and checks everything before it changes anything, then makes the definitions, runs the
// plan's steps, and last the steps that need servers. One Undo collects the reversals of the
// definitions and plan steps, so a refusal in the server steps can still take them back.
void apply_definitions(const std::vector<std::string>& files) {
  // Declared before the plan, so that the tables outlive it: the plan's sources point to tables.
  std::deque<Table> tables;
  for (const std::string& file : files) tables.push_back(Table::read(file));
  Plan plan;
  Undo undo;
  bool running = false;
  {
    // Lives for this block only. On a stopped node it hosts a core memory in this process, which
    // is gone before run_with_servers starts the supervisor.
    const LoadedNode node;
    running = node.running();
    // Goes by section first and by file second: with two files, the first section is read from
    // both before the second section is read from either.
    for (const Section& section : sections()) {
      for (const Table& file : tables) {
        for (const Table* table : file.tables(section.name)) section.read(*table, plan);
      }
    }
    // Comes after all sections have read their tables, when what nobody took can be told apart.
    for (const Table& file : tables) file.refuse_unknown();
    check_definitions(plan);
    try {
      make_definitions(plan, running, undo);
      for (const auto& step : plan.steps) step(undo);
    } catch (...) {
      // Runs inside the block, while the directory it changes is still loaded.
      undo.run();
      throw;
    }
  }
  if (plan.server_steps.empty()) return;
  try {
    run_with_servers(plan, running);
  } catch (...) {
    // On a stopped node, in a fresh copy of its configuration; only the files matter there. The refusal
    // stays what the command reports.
    try {
      const LoadedNode node;
      undo.run();
    } catch (const std::exception& failure) {
      std::cerr << "qel: not undone: " << failure.what() << '\n';
    }
    throw;
  }
}

int define(const std::vector<std::string>& files) {
  apply_definitions(files);
  return 0;
}

int undefine(const std::string& name) {
  // Optional, so that it can be let go before servers are started for a queue.
  std::optional<LoadedNode> node(std::in_place);
  const bool running = node->running();
  const RESNAME target = typed_name(name);
  refuse_supervisor(target);
  DirectoryEntry* entry = kernel::find_canonical(target);
  if (entry && (entry->kind == Kind::keyed_queue || entry->kind == Kind::plain_queue)) {
    // Copies the kind out of the entry first, because the entry lies in the node's memory and must
    // not be read after the reset.
    const Plan plan{.server_steps = {queue_deletion(target, entry->kind)}};
    node.reset();
    run_with_servers(plan, running);
    return 0;
  }
  // Tried only for a name without an entry, so a resource goes before a node of the same name.
  if (!entry && name.size() <= NodeName::size() && remove_from_node_tables(platform::upper_case(name)))
    return 0;

  RecordStore file;
  require(file.open(system::definitions_file), system::definitions_file);
  // If the entry cannot be freed, the transaction fails and the record stays in the file too. A
  // record without an entry is just removed.
  const auto remove = [&] {
    const Result removed = file.remove({.key = target.view()});
    if (removed != rc::ok) return removed == rc::key_not_found ? rc::not_in_directory : removed;
    if (!entry) return rc::ok;
    const Locked lock(entry->lock);
    return kernel::free_entry(*entry);
  };
  require(file.transaction(remove), target.view());
  if (entry && running) system::send_directory_notice(*entry, DirectoryEvent::deleted);
  return 0;
}

}  // namespace qel::tool
