// The descriptions of control blocks and directory entries.
#include "node/qelcbr01/descriptions.h"
#include "qel/queue_definition.h"
#include "runtime/kernel/directory.h"

namespace qel::reports {
namespace {

// The overloads share one name so that either() can choose by record type alone. A type without an
// overload of its own, such as OwnedDefinition, falls to the general one further down and must
// have an `owner`.
void describe(Sheet& sheet, const LineRecord& line) {
  sheet.field(label::owner, line.owner)
      .field(label::mailbox, line.mailbox)
      .field(label::line_address, line.address);
  sheet.field(label::line_word_1, line.settings[0]).field(label::line_word_2, line.settings[1]);
  sheet.field(label::line_word_3, line.last_setting);
  // The labels do not follow the arrays: word 4 is further_settings[1] and word 5 is
  // further_settings[0], while word 3 is last_setting and words 6 to 8 go on with settings[2] to
  // settings[4].
  sheet.field(label::line_word_4, line.further_settings[1])
      .field(label::line_word_5, line.further_settings[0]);
  sheet.field(label::line_word_6, line.settings[2]).field(label::line_word_7, line.settings[3]);
  sheet.field(label::line_word_8, line.settings[4]);
  sheet.field(label::first_device, line.first_device).field(label::next_line, line.next_line);
  sheet.dump(bytes_of(line.parameters));
}

void describe(Sheet& sheet, const DeviceRecord& device) {
  sheet.field(label::line, device.line).text(label::address, significant(as_text(bytes_of(device.address))));
  sheet.field(label::number, device.number).field(label::next, device.next_device);
  sheet.queue(device.queue).dump(bytes_of(device.parameters));
}

// The form in a configuration file. The running node has a ProgramRecord instead, with other
// fields, so the two reports of one program differ.
void describe(Sheet& sheet, const ProgramDefinition& program) {
  sheet.field(label::program, program.program).field(label::priority, program.priority);
  sheet.field(label::start_order, program.start_order).field(label::coprocessor, program.coprocessor);
  sheet.field(label::place, program.place)
      .flag(label::told_of_deaths, program.options.has(ProgramOption::told_of_deaths));
  // The same bytes appear twice, as text and as a dump; the dump also shows what the text cannot,
  // such as a closing zero byte.
  sheet.text(label::start_text, significant(as_text(bytes_of(program.start_data))))
      .dump(bytes_of(program.start_data));
}

void describe(Sheet& sheet, const ProgramRecord& program) {
  // Both links have the same label, so only their order tells them apart: first_link, then
  // own_chain.
  sheet.field(label::chain, program.first_link).field(label::chain, program.own_chain).queue(program.queue);
}

void describe(Sheet& sheet, const MessageQueueRecord& queue) {
  sheet.field(label::priority, queue.priority).field(label::coprocessor, queue.coprocessor);
  sheet.field(label::place, queue.place).queue(queue.queue);
}

// The live form of both keyed and plain queues; in a file they are an OwnedDefinition, of which
// only the owner is shown.
void describe(Sheet& sheet, const QueueStartBlock& queue) {
  sheet.field(label::files, queue.file_name).field(label::element_size, queue.element_size);
  sheet.flag(label::memory_copy, queue.flags.has(StartBlockFlag::memory_copy));
  sheet.flag(label::primary_copy, queue.flags.has(StartBlockFlag::primary_copy))
      .flag(label::primary_out_of_date, queue.flags.has(StartBlockFlag::primary_marked));
  sheet.flag(label::alternate_copy, queue.flags.has(StartBlockFlag::alternate_copy))
      .flag(label::alternate_out_of_date, queue.flags.has(StartBlockFlag::alternate_marked));
  // A plain queue ends here, since the key fields below apply to keyed queues only.
  if (queue.kind != Kind::keyed_queue) return;
  sheet.section(label::key_section)
      .field(label::key_offset, queue.key_offset)
      .field(label::key_length, queue.key_length)
      .field(label::entries_per_block, queue.entries_per_block[0]);
  // Entry 0 of entries_per_block belongs to the main key, shown above, so alternate_keys runs one
  // behind: key 1 takes alternate_keys[0] and entries_per_block[1].
  for (std::size_t key = 1; key < keys_per_queue; ++key) {
    const auto& [name, offset, length] = queue.alternate_keys[key - 1];
    // A length of 0 marks an unused place. It is skipped and does not end the loop, so a key after
    // a gap is still shown.
    if (length == 0) continue;
    sheet.field(label::key, name).field(label::key_offset, offset).field(label::key_length, length);
    sheet.field(label::entries_per_block, queue.entries_per_block[key]);
  }
}

void describe(Sheet& sheet, const PrinterRecord& printer) {
  sheet.field(label::owner, printer.owner).field(label::device, printer.device).queue(printer.queue);
}

void describe(Sheet& sheet, const SessionRecord& session) {
  // One field under two labels: in a live report it is called related, in a report from a file the
  // owner.
  sheet.field(sheet.live() ? label::related : label::owner, session.related);
  sheet.field(label::user, session.user).field(label::view, session.view);
  sheet.field(label::configuration, session.configuration).field(label::profile, session.profile);
  sheet.field(label::state, session.state).field(label::window, session.window);
  sheet.flag(label::primary_session, session.flags.has(SessionFlag::primary)).queue(session.queue);
}

void describe(Sheet& sheet, const AliasDefinition& alias) { sheet.field(label::target, alias.target); }

void describe(Sheet& sheet, const RemoteDefinition& remote) {
  sheet.field(label::partner, remote.partner).field(label::place, remote.place);
}

// For the fields that the stored and the live network name have in common. It is a template
// because the two are separate types that share only the names of these members.
template <class NetworkName>
void describe_exchange(Sheet& sheet, const NetworkName& name) {
  sheet.field(label::outbound, name.outbound).field(label::receiver, name.receiver);
  sheet.field(label::representation, name.representation).field(label::code_page, name.code_page);
  sheet.field(label::names_exchanged, name.names_exchanged).field(label::data_only, name.data_only);
}

void describe(Sheet& sheet, const NetworkNameDefinition& name) {
  // field() returns the sheet, so the adapter is written before the shared fields; the live form
  // puts its number there instead.
  describe_exchange(sheet.field(label::adapter, name.adapter), name);
}
void describe(Sheet& sheet, const NetworkNameRecord& name) {
  describe_exchange(sheet.field(label::number, name.name_number), name);
}

void describe(Sheet& sheet, const AdapterDefinition& adapter) {
  sheet.field(label::owner, adapter.owner)
      .field(label::number, adapter.number)
      .field(label::most_sessions, adapter.most_sessions);
}

// Unlike the definition, the live record shows no owner, but its chain, its next link and its
// queue.
void describe(Sheet& sheet, const AdapterRecord& adapter) {
  sheet.field(label::number, adapter.number).field(label::most_sessions, adapter.most_sessions);
  sheet.field(label::chain, adapter.first_session).field(label::next, adapter.next_link).queue(adapter.queue);
}

// The kinds of which the node knows only the owner.
void describe(Sheet& sheet, const auto& record) { sheet.field(label::owner, record.owner); }

// The sheet's source decides which type is laid over the block, so the block must come from that
// same source. With one type given, both sources share a layout.
template <class Stored, class Live = Stored>
void either(Sheet& sheet, ByteView block) {
  sheet.live() ? describe(sheet, *record_in<Live>(block)) : describe(sheet, *record_in<Stored>(block));
}

struct Describer {
  Kind kind;
  void (*describe)(Sheet&, ByteView);
};
// A row's place is its kind's number less one: program is kind 3 and stands at index 2. A new kind
// needs its row at the matching place.
constexpr Describer describers[] = {
    {Kind::line, either<LineRecord>},
    {Kind::device, either<DeviceRecord>},
    {Kind::program, either<ProgramDefinition, ProgramRecord>},
    {Kind::message_queue, either<MessageQueueRecord>},
    {Kind::keyed_queue, either<OwnedDefinition, QueueStartBlock>},
    {Kind::plain_queue, either<OwnedDefinition, QueueStartBlock>},
    {Kind::printer, either<PrinterRecord>},
    {Kind::session, either<SessionRecord>},
    {Kind::alias, either<AliasDefinition>},
    {Kind::remote, either<RemoteDefinition>},
    {Kind::network_name, either<NetworkNameDefinition, NetworkNameRecord>},
    {Kind::adapter, either<AdapterDefinition, AdapterRecord>},
    {Kind::group, either<OwnedDefinition>},
    {Kind::database, either<DatabaseRecord>},
    {Kind::ui_definition, either<UiDefinitionRecord>},
};
// describe_control_block() indexes the table without comparing kinds, so a row out of order would
// read a block as the wrong type.
static_assert(in_kind_order(describers));

// For these kinds legend_bits() leaves out `automatic`, and describe_resource() the bits for
// started, defined at run time and stopping.
bool is_only_a_name(Kind kind) { return kind == Kind::alias || kind == Kind::remote || kind == Kind::group; }

// A report's legend lists the bits that the definition gives, but not `automatic` for a program or for a
// kind that is only a name.
Flags<Status> legend_bits(Kind kind) {
  Flags<Status> bits = definition_bits(kind);
  bits.set(Status::automatic, kind != Kind::program && !is_only_a_name(kind));
  return bits;
}

// The name of the kind as reports give it, and one that says so for an entry of no known kind.
std::string_view block_name(Kind kind) {
  const KindTraits* traits = traits_of(kind);
  return traits ? traits->block_name : "xxxx";
}

// An entry from elsewhere holds pointers that mean nothing in this node, so they give an empty
// name, as does a pointer for which no entry is found.
std::string_view name_of(Far<DirectoryEntry> pointer, bool of_this_node) {
  const DirectoryEntry* entry = of_this_node ? kernel::entry_at(pointer.shared()) : nullptr;
  return entry ? entry->name.view() : "";
}

}  // namespace

void describe_control_block(Sheet& sheet, Kind kind, ByteView block) {
  // The kind has to be one of the table's, 1 to 15. Segments and node tables have describers of
  // their own.
  describers[static_cast<std::size_t>(kind) - 1].describe(sheet, block);
  const std::uint32_t flags = record_in<RecordHead>(block)->flags;
  // Bit 0 is shown on its own and again within the whole word: flags of 5 give yes and the number
  // 5.
  sheet.section(label::flag_section).flag(label::flag_0, (flags & 1) != 0).number(label::flag_word, flags);
  const KindLayout& layout = *layout_of(kind);
  // Live and stored blocks keep their status at different offsets. The second argument limits the
  // legend to the bits that have a meaning for this kind.
  sheet.legend(
      *record_in<Flags<Status>>(block.subspan(sheet.live() ? layout.live_status : layout.file_status)),
      legend_bits(kind));
}

void describe_resource(Sheet& sheet, const DirectoryEntry& entry, bool of_this_node) {
  sheet.text(label::kind, block_name(entry.kind));
  // An alias keeps its target in `owner`, so only the label changes. For the alias OTHER of ZULU
  // the line reads as the target ZULU.
  sheet.text(entry.kind == Kind::alias ? label::target : label::owner, name_of(entry.owner, of_this_node));
  sheet.text(label::related, name_of(entry.related, of_this_node)).field(label::priority, entry.priority);
  sheet.field(label::coprocessor, entry.coprocessor)
      .field(label::place, entry.place)
      .field(label::record, entry.record);
  Flags<Status> shown = legend_bits(entry.kind);
  // Added for every kind, aliases included, on top of the bits that reports on control blocks
  // list.
  shown.set(Status::definition_removed);
  shown.set({Status::started, Status::defined_at_run_time, Status::stopping}, !is_only_a_name(entry.kind));
  sheet.legend(entry.status.get(), shown);
}

}  // namespace qel::reports
