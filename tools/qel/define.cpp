// `qel define` and `qel undefine`.
#include <algorithm>
#include <deque>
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
  std::set<std::string> passed;
  RESNAME name = alias.related_name();
  while (name != alias.name() && passed.insert(name.str()).second) {
    const auto planned = std::ranges::find(plan.definitions, name, &Definition::name);
    const DirectoryEntry* existing = kernel::find_canonical(name);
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
  std::map<std::string, Kind> planned;
  for (const std::size_t index : system::dependency_order(plan.definitions)) {
    const Definition& definition = plan.definitions[index];
    const Table& source = *plan.sources[index];
    const RESNAME name = definition.name(), related = definition.related_name();
    if (std::ranges::count(plan.definitions, name, &Definition::name) > 1)
      source.fail("name", "is defined twice");
    const DirectoryEntry* existing = kernel::find_canonical(name);
    if (existing && (existing->kind != definition.kind() || existing->state->temporary)) {
      source.fail("name", "belongs to a resource of another kind");
    }
    if (!related.blank()) {
      const DirectoryEntry* other = kernel::find_canonical(related);
      if (related == name || (!planned.contains(related.str()) && (!other || other->state->temporary))) {
        source.fail("", related.str() + " is not defined");
      }
      const Kind kind = other ? other->kind.get() : planned.at(related.str());
      const Kind needed = definition.kind() == Kind::remote         ? Kind::network_name
                          : definition.kind() == Kind::network_name ? Kind::adapter
                          : definition.kind() == Kind::alias        ? kind
                                                                    : Kind::program;
      if (kind != needed) source.fail("", related.str() + " is of the wrong kind");
      if (definition.kind() == Kind::alias && leads_to_itself(definition, plan))
        source.fail("target", "leads back to this alias");
    }
    planned[name.str()] = definition.kind();
  }
}

void make_definitions(const Plan& plan, bool notify) {
  RecordStore file;
  require(file.open(system::definitions_file), system::definitions_file);
  std::vector<std::pair<DirectoryEntry*, DirectoryEvent>> changes;
  const auto store = [&] {
    for (const std::size_t index : system::dependency_order(plan.definitions)) {
      const Definition& definition = plan.definitions[index];
      const bool existed = kernel::find_canonical(definition.name()) != nullptr;
      DirectoryEntry* entry = nullptr;
      if (const Result failure = file.put(definition.stored())) return failure;
      if (const Result failure = system::enter_definition(definition, {}, entry)) return failure;
      changes.emplace_back(entry, existed ? DirectoryEvent::redefined : DirectoryEvent::defined);
    }
    return rc::ok;
  };
  require(file.transaction(store), system::definitions_file);
  if (!notify) return;
  for (const auto& [entry, event] : changes) system::send_directory_notice(*entry, event);
}

void run_server_steps(const Plan& plan) {
  Resource self;
  join_node(self);
  for (const auto& step : plan.server_steps) step(self);
}

void run_with_servers(const Plan& plan, bool running) {
  if (running) return run_server_steps(plan);
  bring_up(Programs::storage_only);
  try {
    run_server_steps(plan);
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
    if (file.open(relay.table_files[table].view()) != rc::ok || file.remove({.key = node.view()}) != rc::ok)
      continue;
    // The cell stays allocated: a reader may be standing on it.
    const EnsureLocked lock(relay.lock);
    for (Far<NodeTableCell>* link = &relay.tables[table]; *link; link = &(*link)->next) {
      if ((*link)->entry->name != node) continue;
      *link = (*link)->next;
      break;
    }
    found = true;
  }
  return found;
}

}  // namespace

void apply_definitions(const std::vector<std::string>& files) {
  std::deque<Table> tables;
  for (const std::string& file : files) tables.push_back(Table::read(file));
  Plan plan;
  bool running = false;
  {
    const LoadedNode node;
    running = node.running();
    for (const Section& section : sections()) {
      for (const Table& file : tables) {
        for (const Table* table : file.tables(section.name)) section.read(*table, plan);
      }
    }
    for (const Table& file : tables) file.refuse_unknown();
    check_definitions(plan);
    make_definitions(plan, running);
    for (const auto& step : plan.steps) step();
  }
  if (!plan.server_steps.empty()) run_with_servers(plan, running);
}

int define(const std::vector<std::string>& files) {
  apply_definitions(files);
  return 0;
}

int undefine(const std::string& name) {
  std::optional<LoadedNode> node(std::in_place);
  const bool running = node->running();
  const RESNAME target = typed_name(name);
  DirectoryEntry* entry = kernel::find_canonical(target);
  if (entry && (entry->kind == Kind::keyed_queue || entry->kind == Kind::plain_queue)) {
    const Plan plan{.server_steps = {queue_deletion(target, entry->kind)}};
    node.reset();
    run_with_servers(plan, running);
    return 0;
  }
  if (!entry && name.size() <= NodeName::size() && remove_from_node_tables(platform::upper_case(name)))
    return 0;

  RecordStore file;
  require(file.open(system::definitions_file), system::definitions_file);
  const auto remove = [&] {
    const Result removed = file.remove({.key = target.view()});
    if (removed != rc::ok) return removed == rc::key_not_found ? rc::not_in_directory : removed;
    return entry ? kernel::free_entry(*entry) : rc::ok;
  };
  require(file.transaction(remove), target.view());
  if (entry && running) system::send_directory_notice(*entry, DirectoryEvent::deleted);
  return 0;
}

}  // namespace qel::tool
