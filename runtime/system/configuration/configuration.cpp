/*
 * Fills core memory from the record files and keeps the node tables. The segments are loaded
 * first, because they give the node's name, which canonical names depend on, and the names of the
 * node table files; the directory and the tables follow. A file that cannot be read ends the load
 * with an exception, while a definition that is refused is only reported. Table changes are made
 * under the relay segment's lock.
 */
#include "runtime/system/configuration/configuration.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "platform/messages/messages.h"
#include "runtime/kernel/node_state.h"
#include "runtime/system/configuration/definitions.h"

namespace qel::system {
namespace {

std::vector<StoredRecord> records_of(std::string_view file) {
  RecordStore store;
  std::vector<StoredRecord> records;
  require(store.open(file), file);
  require(store.read_all(records), file);
  return records;
}

// A stored image may have been taken from a running node.
void reset_run_time_fields(SegmentId id, ByteSpan segment) {
  if (id == SegmentId::relay) {
    RelaySegment& relay = *record_in<RelaySegment>(segment);
    // Rebuilds the whole segment from its flags and two file names, so the tables start empty.
    // load_node_tables then fills them from those files.
    relay = {.id = id, .flags = relay.flags, .table_files = {relay.table_files[0], relay.table_files[1]}};
    return;
  }
  auto& head = *record_in<SegmentHead<NoFlag>>(segment);
  // The head keeps only its flags from the image; its id comes from the record's key.
  head = {.id = id, .flags = head.flags};
  if (id == SegmentId::node) record_in<NodeSegment>(segment)->state = core_level;
  if (id == SegmentId::directory) record_in<DirectorySegment>(segment)->first_block = nullptr;
  if (id == SegmentId::trace) {
    record_in<TraceSegment>(segment)->warned = 0;
    record_in<TraceSegment>(segment)->suspended_destination = {};
  }
  if (id == SegmentId::netbios) record_in<NetbiosSegment>(segment)->counter = 0;
}

void load_segments() {
  for (const StoredRecord& record : records_of(segments_file)) {
    const auto id = SegmentId(std::atoi(record.key.str().c_str()));
    const ByteSpan segment = kernel::segment_bytes(id);
    // An id for which core memory has no segment is passed over.
    if (segment.empty()) continue;
    copy_bytes(segment, text_bytes(record.data));
    // Must follow the copy, which brings the old run-time values in with the image.
    reset_run_time_fields(id, segment);
  }
  if (this_node().blank()) throw std::runtime_error(std::string(segments_file) + " does not name the node");
}

// One bad definition must not keep the node from starting, or nobody could mend it.
void load_directory() {
  std::vector<Definition> definitions;
  for (const StoredRecord& record : records_of(definitions_file)) {
    if (auto definition = Definition::from(text_bytes(record.data)))
      definitions.push_back(std::move(*definition));
  }
  // An entry is looked up by those that name it, so owners and targets have to be entered before
  // them.
  for (const std::size_t index : dependency_order(definitions)) {
    DirectoryEntry* entry = nullptr;
    if (const Result failure = enter_definition(definitions[index], {}, entry)) {
      std::fprintf(stderr, "%s is left out. %s\n", definitions[index].name().str().c_str(),
                   platform::result_text(failure).c_str());
    }
  }
}

void load_node_tables() {
  const RelaySegment& relay = *locate_segment<RelaySegment>();
  for (std::size_t table = 0; table < std::size(relay.tables); ++table) {
    const std::string_view file = relay.table_files[table].view();
    if (file.empty()) continue;
    for (const StoredRecord& record : records_of(file))
      require(enter_in_node_table(table, record.as<NodeTableEntry>()), file);
  }
}

}  // namespace

void require(Result result, std::string_view subject) {
  if (result != rc::ok) throw std::runtime_error(std::string(subject) + ": " + platform::result_text(result));
}

StoredRecord segment_record(SegmentId id, ByteView image) {
  const auto number = static_cast<std::uint16_t>(id);
  return {0, std::to_string(number), number, std::string(as_text(image))};
}

Result enter_in_node_table(std::size_t table, const NodeTableEntry& entry) {
  // Cell and entry share one allocation, and the cell points at the entry beside it.
  struct Member {
    NodeTableCell cell;
    NodeTableEntry entry;
  };
  RelaySegment& relay = *locate_segment<RelaySegment>();
  const Locked lock(relay.lock);
  // Walks the links rather than the cells, so that at the end it stands on the empty link where a
  // new cell belongs, even in an empty table.
  Far<NodeTableCell>* link = &relay.tables[table];
  while (*link && (*link)->entry->name != entry.name) link = &(*link)->next;
  if (*link) {
    *(*link)->entry = entry;
    return rc::ok;
  }
  Member* member = allocate<Member>().release();
  if (!member) return rc::no_memory;
  *member = {{.entry = &member->entry}, entry};
  give_to_node(member);
  // The member must be complete before the link to it can be seen, as a reader may follow the
  // chain without the lock.
  kernel::in_this_order();
  *link = &member->cell;
  return rc::ok;
}

void remove_from_node_table(std::size_t table, const NodeName& name) {
  RelaySegment& relay = *locate_segment<RelaySegment>();
  const Locked lock(relay.lock);
  // The removed cell keeps its own next link, so a reader standing on it still reaches the rest. A
  // name that is not found changes nothing.
  for (Far<NodeTableCell>* link = &relay.tables[table]; *link; link = &(*link)->next) {
    if ((*link)->entry->name != name) continue;
    *link = (*link)->next;
    return;
  }
}

void load_configuration() {
  load_segments();
  load_directory();
  load_node_tables();
}

}  // namespace qel::system
