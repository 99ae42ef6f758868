// The layout of each kind's records, and how a live record is built from a definition.
#include <algorithm>

#include "runtime/kernel/directory.h"

namespace qel {
namespace {

constexpr std::size_t head_status = offsetof(DefinitionHead, status);
constexpr std::size_t head_name = offsetof(DefinitionHead, name);

// A kind whose definition begins with a DefinitionHead, as does its live record if it has one.
template <class Definition>
constexpr KindLayout headed(std::size_t live_size, std::size_t related) {
  return {live_size, sizeof(Definition), head_status, head_status, head_name, related, false};
}

// A kind with a queue, whose one record is definition and live record.
template <class Record>
constexpr KindLayout queued(std::size_t related) {
  constexpr std::size_t status = offsetof(Record, status);
  return {sizeof(Record), sizeof(Record), status, status, offsetof(Record, name), related, true};
}

// A kind with a queue, and a definition apart that begins with a DefinitionHead.
template <class Record, class Definition>
constexpr KindLayout queued_apart(std::size_t related) {
  return {
      sizeof(Record), sizeof(Definition), offsetof(Record, status), head_status, head_name, related, true};
}

constexpr KindLayout layouts[] = {
    headed<LineRecord>(sizeof(LineRecord), offsetof(LineRecord, owner)),
    queued<DeviceRecord>(offsetof(DeviceRecord, line)),
    queued_apart<ProgramRecord, ProgramDefinition>(0),
    queued<MessageQueueRecord>(0),
    headed<OwnedDefinition>(queue_start_block_size, offsetof(OwnedDefinition, owner)),
    headed<OwnedDefinition>(queue_start_block_size, offsetof(OwnedDefinition, owner)),
    queued<PrinterRecord>(offsetof(PrinterRecord, owner)),
    queued<SessionRecord>(offsetof(SessionRecord, related)),
    headed<AliasDefinition>(0, offsetof(AliasDefinition, target)),
    headed<RemoteDefinition>(0, offsetof(RemoteDefinition, partner)),
    headed<NetworkNameDefinition>(sizeof(NetworkNameRecord), offsetof(NetworkNameDefinition, adapter)),
    queued_apart<AdapterRecord, AdapterDefinition>(offsetof(AdapterDefinition, owner)),
    headed<OwnedDefinition>(0, offsetof(OwnedDefinition, owner)),
    headed<DatabaseRecord>(sizeof(DatabaseRecord), offsetof(DatabaseRecord, owner)),
    headed<UiDefinitionRecord>(sizeof(UiDefinitionRecord), offsetof(UiDefinitionRecord, owner)),
};

void configure(NetworkNameRecord& record, const NetworkNameDefinition& definition) {
  record.outbound = canonical_name(definition.outbound.view());
  record.receiver = canonical_name(definition.receiver.view());
  record.representation = definition.representation;
  record.code_page = definition.code_page;
  record.names_exchanged = definition.names_exchanged;
  record.data_only = definition.data_only;
  record.password = definition.password;
}

void configure(AdapterRecord& record, const AdapterDefinition& definition) {
  record.number = definition.number;
  record.most_sessions = definition.most_sessions;
}

void build_record(DirectoryEntry& entry, const KindLayout& layout, ByteSpan record) {
  const bool copied = layout.live_size == layout.file_size;
  if (copied) copy_bytes(record, entry.state->definition);
  *record_in<RecordHead>(record) = {entry.kind};
  *record_in<Flags<Status>>(record.subspan(layout.live_status)) = entry.status.get();
  const std::size_t name = copied ? layout.file_name : layout.live_status + sizeof(Flags<Status>);
  *record_in<RESNAME>(record.subspan(name)) = entry.name;

  if (entry.kind == Kind::network_name) {
    configure(*record_in<NetworkNameRecord>(record), kernel::definition_of<NetworkNameDefinition>(entry));
  } else if (entry.kind == Kind::adapter) {
    configure(*record_in<AdapterRecord>(record), kernel::definition_of<AdapterDefinition>(entry));
    record_in<AdapterRecord>(record)->entry = &entry;
  } else if (entry.kind == Kind::session) {
    // Of the run-time flags a session begins with only the one that its definition may set.
    SessionRecord& session = *record_in<SessionRecord>(record);
    session.related = entry.name;
    session.flags.set(SessionFlag::primary,
                      kernel::definition_of<SessionRecord>(entry).flags.has(SessionFlag::primary));
  }
}

}  // namespace

const KindLayout* layout_of(Kind kind) noexcept {
  const std::size_t index = static_cast<std::size_t>(kind) - 1;
  return index < std::size(layouts) ? &layouts[index] : nullptr;
}

void kernel::hang_record(DirectoryEntry& entry) noexcept {
  const KindLayout& layout = *layout_of(entry.kind);
  std::byte fresh[widest_record]{};
  build_record(entry, layout, fresh);

  const ByteSpan live = entry.state->record;
  const std::size_t rest = sizeof(RecordHead) + (layout.has_queue ? sizeof(QueuePart) : 0);
  copy_bytes(live, ByteView(fresh).first(sizeof(RecordHead)));
  copy_bytes(live.subspan(rest), ByteView(fresh).subspan(rest));
  if (layout.has_queue) record_in<QueuePart>(live.subspan(sizeof(RecordHead)))->name = entry.name;
  in_this_order();
  entry.record = live.data();
}

}  // namespace qel
