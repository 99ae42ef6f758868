// The layout of each kind's records, and how a live record is built from a definition.
#include <algorithm>

#include "qel/templates.h"
#include "runtime/kernel/directory.h"

namespace qel {
namespace {

using namespace system_template;

constexpr std::size_t head_status = offsetof(DefinitionHead, status);
constexpr std::size_t head_name = offsetof(DefinitionHead, name);

// A kind whose definition begins with a DefinitionHead, as does its live record if it has one.
template <class Definition>
constexpr KindLayout headed(std::size_t live_size, std::size_t related) {
  // Status has the same offset in record and definition because both begin with the same head. The
  // closing 0 means that there is no queue part, and hang_record counts on it being 0 when it
  // splits its copy.
  return {live_size, sizeof(Definition), head_status, head_status, head_name, related, 0};
}

// A kind with a queue, whose one record is definition and live record.
template <class Record>
constexpr KindLayout queued(std::size_t related) {
  // Record and definition are one type, so both sizes are equal, which build_record takes as its
  // sign to copy the definition whole.
  constexpr std::size_t status = offsetof(Record, status);
  return {sizeof(Record), sizeof(Record),         status, status, offsetof(Record, name),
          related,        offsetof(Record, queue)};
}

// A kind with a queue, and a definition apart that begins with a DefinitionHead.
template <class Record, class Definition>
constexpr KindLayout queued_apart(std::size_t related) {
  // Here the status has two places: the record's own offset while it is live, and the head's
  // offset in the definition. The name offset is that of the definition.
  return {sizeof(Record), sizeof(Definition),     offsetof(Record, status), head_status, head_name,
          related,        offsetof(Record, queue)};
}

// traits_of picks a row by the kind's number less one, so the rows must keep the order of the
// enum; the assertion below the table checks this. The last two columns are the templates of the
// live record and of the definition. Alias, remote and group have a live size of 0, as they have
// no live record, and name their definition's template twice.
constexpr KindTraits kinds[] = {
    {Kind::line, "LCB", "line", headed<LineRecord>(sizeof(LineRecord), offsetof(LineRecord, owner)),
     line_record, line_record},
    {Kind::device, "DCB", "device", queued<DeviceRecord>(offsetof(DeviceRecord, line)), device_record,
     device_record},
    {Kind::program, "ACB", "program", queued_apart<ProgramRecord, ProgramDefinition>(0), program_record,
     program_definition},
    {Kind::message_queue, "MCB", "message queue", queued<MessageQueueRecord>(0), message_queue_record,
     message_queue_record},
    {Kind::keyed_queue, "TCB", "keyed queue",
     headed<OwnedDefinition>(queue_start_block_size, offsetof(OwnedDefinition, owner)), keyed_queue_record,
     keyed_queue_definition},
    {Kind::plain_queue, "QCB", "plain queue",
     headed<OwnedDefinition>(queue_start_block_size, offsetof(OwnedDefinition, owner)), plain_queue_record,
     plain_queue_definition},
    {Kind::printer, "PCB", "printer", queued<PrinterRecord>(offsetof(PrinterRecord, owner)), printer_record,
     printer_record},
    {Kind::session, "VCB", "session", queued<SessionRecord>(offsetof(SessionRecord, related)), session_record,
     session_record},
    {Kind::alias, "ANCB", "alias", headed<AliasDefinition>(0, offsetof(AliasDefinition, target)),
     alias_definition, alias_definition},
    {Kind::remote, "RCB", "remote", headed<RemoteDefinition>(0, offsetof(RemoteDefinition, partner)),
     remote_definition, remote_definition},
    {Kind::network_name, "CCB", "network name",
     headed<NetworkNameDefinition>(sizeof(NetworkNameRecord), offsetof(NetworkNameDefinition, adapter)),
     network_name_record, network_name_definition},
    {Kind::adapter, "CACB", "adapter",
     queued_apart<AdapterRecord, AdapterDefinition>(offsetof(AdapterDefinition, owner)), adapter_record,
     adapter_definition},
    {Kind::group, "GCB", "group", headed<OwnedDefinition>(0, offsetof(OwnedDefinition, owner)),
     group_definition, group_definition},
    {Kind::database, "DBCB", "database",
     headed<DatabaseRecord>(sizeof(DatabaseRecord), offsetof(DatabaseRecord, owner)), database_record,
     database_record},
    {Kind::ui_definition, "", "UI definition",
     headed<UiDefinitionRecord>(sizeof(UiDefinitionRecord), offsetof(UiDefinitionRecord, owner)),
     ui_definition_record, ui_definition_record},
};
static_assert(in_kind_order(kinds));

// Fills a live network name from its definition. The two names pass through canonical_name, while
// the other values are taken over as they stand. Members not set here or in build_record keep the
// zeros of hang_record's buffer.
void configure(NetworkNameRecord& record, const NetworkNameDefinition& definition) {
  record.outbound = canonical_name(definition.outbound.view());
  record.receiver = canonical_name(definition.receiver.view());
  record.representation = definition.representation;
  record.code_page = definition.code_page;
  record.names_exchanged = definition.names_exchanged;
  record.data_only = definition.data_only;
  record.password = definition.password;
  record.access_user = definition.access_user;
}

void configure(AdapterRecord& record, const AdapterDefinition& definition) {
  record.number = definition.number;
  record.most_sessions = definition.most_sessions;
}

// Builds the record in a buffer that the caller has zeroed. Where the definition doubles as the
// live record it is copied first; kind, status and name are then written over the copy, so that
// the entry's present values win over those in the definition. For the other kinds only these
// three are set, and the branches below add what the kind needs.
void build_record(DirectoryEntry& entry, const KindLayout& layout, ByteSpan record) {
  const bool copied = layout.live_size == layout.file_size;
  if (copied) copy_bytes(record, entry.state->definition);
  *record_in<RecordHead>(record) = {entry.kind};
  *record_in<Flags<Status>>(record.subspan(layout.live_status)) = entry.status.get();
  // A copied record has its name where the definition has it; otherwise the name comes right
  // behind the status. With the status at offset 8 and flags of 4 bytes, say, it goes to 12.
  const std::size_t name = copied ? layout.file_name : layout.live_status + sizeof(Flags<Status>);
  *record_in<RESNAME>(record.subspan(name)) = entry.name;

  if (entry.kind == Kind::network_name) {
    configure(*record_in<NetworkNameRecord>(record), kernel::definition_of<NetworkNameDefinition>(entry));
  } else if (entry.kind == Kind::adapter) {
    configure(*record_in<AdapterRecord>(record), kernel::definition_of<AdapterDefinition>(entry));
    // The way back from the live record to its entry, which no definition can supply.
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

// Kinds count from 1, so kind 1 is row 0. A kind of 0 wraps to the largest index and gives null,
// as does a number past the end of the table.
const KindTraits* traits_of(Kind kind) noexcept {
  const std::size_t index = static_cast<std::size_t>(kind) - 1;
  return index < std::size(kinds) ? &kinds[index] : nullptr;
}

// Builds the record aside, copies it around the queue part into the entry's own record memory, and
// sets entry.record last. The buffer is zeroed and as wide as the widest record, so the copies
// also wipe what an earlier record left outside the queue part.
void kernel::hang_record(DirectoryEntry& entry) noexcept {
  const KindLayout& layout = *layout_of(entry.kind);
  std::byte fresh[widest_record]{};
  build_record(entry, layout, fresh);

  // All but the queue part, which stays.
  const ByteSpan live = entry.state->record;
  // With a queue part of 32 bytes at offset 64, say, the copies take bytes 0 to 63 and those from
  // 96 on, and the queued messages stay reachable. Without a queue both `rest` and layout.queue
  // are 0: the first copy is empty and the second takes everything.
  const std::size_t rest = layout.has_queue() ? layout.queue + sizeof(QueuePart) : 0;
  copy_bytes(live, ByteView(fresh).first(layout.queue));
  copy_bytes(live.subspan(rest), ByteView(fresh).subspan(rest));
  // The queue part carries a name of its own, which the two copies have passed over.
  if (layout.has_queue()) record_in<QueuePart>(live.subspan(layout.queue))->name = entry.name;
  // The contents must be in place before the pointer through which others find the record.
  in_this_order();
  entry.record = live.data();
}

}  // namespace qel
