// The commands of QEL_UTIL.
#include "qel/nls.h"
#include "runtime/kernel/directory.h"
#include "runtime/kernel/node_state.h"
#include "runtime/system/configuration/definitions.h"
#include "runtime/system/control_blocks/service.h"
#include "runtime/system/control_blocks/stored_blocks.h"

namespace qel::system {
namespace {

using enum UtilityCommand;

// The status bits that an update takes over: all that the definition gives, except the side of a network
// name, for which its transport has set the name up.
Flags<Status> updatable_bits(Kind kind) {
  // update_entry uses these bits as the mask of its merge, so a bit outside them keeps its value
  // in the entry whatever the record says.
  Flags<Status> bits = definition_bits(kind);
  bits.clear({Status::remote_partner, Status::network_name_option});
  return bits;
}

// QEL_CMAP is given the record's own field and not a copy, so whatever it changes there is what
// update_block stores later. A name that merely lacks a node passes.
bool is_blank_or_valid(RESNAME& name) {
  QEL_CMAP(name.data(), name.size());
  return name.blank() || QEL_VARN(name.data()) != rc::invalid_name;
}

// One command, in internal form.
class Command {
 public:
  // The message must hold a whole ControlBlockCommand, already in internal form, because the kind
  // is looked up here. body_ refers to the message itself, so changes to it reach the reply. kind_
  // is null for an unknown code until check refuses it, and the helpers that read it rely on that
  // check.
  Command(const Resource& self, ServiceHost host, MessageHeader& message)
      : self_(self),
        on_node_(host == ServiceHost::node),
        message_(message),
        body_(*message.body<ControlBlockCommand>()),
        record_(message.data().subspan(sizeof body_)),
        kind_(find_kind(body_.kind)) {}

  Result decode_record() const;
  Result run();
  // What a read has found, and the system template that describes it.
  const std::string& answer() const { return answer_; }
  // Needs a known kind, which is certain once run has produced an answer.
  std::uint16_t answer_template() const { return kind_->template_number(body_.source); }
  // The reason that came with a failed start or stop request; no other command gives one.
  Result reason() const { return reason_; }

 private:
  bool is(KindClass kind_class) const { return kind_->kind_class == kind_class; }
  // A co-processor's task tells of its changes in its own name.
  std::string_view notice_sender() const { return on_node_ ? std::string_view() : self_.name(); }
  // Otherwise a definition is the file record itself.
  bool defines_from_file() const { return on_node_ && is(KindClass::directory); }

  Result check();
  Result change_directory();
  Result define_entry();
  Result update_entry();
  Result update_block();
  Result read_block();
  Result read_next_block();
  Result read_node_table(bool next);
  Result command_resource();

  const Resource& self_;
  const bool on_node_;
  MessageHeader& message_;
  ControlBlockCommand& body_;
  const ByteSpan record_;
  const KindEntry* const kind_;
  // Set by check when the command's name is found. It stays null for segments and node tables,
  // which have no name to look up there.
  DirectoryEntry* entry_ = nullptr;
  std::string answer_;
  Result reason_ = rc::ok;
};

// Picks the template by what the record holds. Updates and most commands on other kinds carry a
// record of the command's own kind. A directory command on the node carries a directory entry.
// What remains, such as a start, carries a stored definition, whose head tells its kind. An
// unknown kind passes here, so that check can answer it with its own code.
Result Command::decode_record() const {
  if (!kind_ || record_.empty()) return rc::ok;
  if (body_.command == update || (!is(KindClass::directory) && body_.command != start)) {
    return convert_record(record_, kind_->template_number(body_.source), Direction::decode);
  }
  if (defines_from_file()) return convert_record(record_, kind_->live_template, Direction::decode);
  const auto* head = record_in<RecordHead>(record_);
  const KindEntry* own_kind = head ? find_kind(static_cast<std::uint16_t>(head->kind.get())) : nullptr;
  return own_kind ? convert_record(record_, own_kind->file_template, Direction::decode) : rc::bad_argument;
}

// Validates the command and finds its entry, so it has to run before anything that uses kind_ or
// entry_. The file source is served on the node only, and the live source only for kinds that have
// a live size.
Result Command::check() {
  if (!kind_ || (!on_node_ && is(KindClass::node_table))) return rc::kind_not_served;
  const bool from_file = on_node_ && body_.source == UtilitySource::file;
  if (!from_file && body_.source != UtilitySource::live) return rc::source_not_served;
  if (!from_file && kind_->live_size == 0) return rc::command_not_for_kind;
  if (const Result failure = CBR_CHECK_REQ(body_)) return failure;
  // CBR_CHECK_REQ accepts reports, but those are answered elsewhere, so they are turned away here.
  if (is_report(body_.command)) return rc::unknown_command;
  if (body_.requester.blank()) body_.requester = message_.MSGSRC;
  if (!is(KindClass::control_block) && !is(KindClass::directory)) return rc::ok;

  const RESNAME name = canonical_name(body_.name.view());
  entry_ = kernel::find_canonical(name);
  const bool walks = body_.command == read_next;
  const Result validity = QEL_VARN(name.data());
  // A name without a node will do for read_next, for directory commands and for an alias; others
  // must be complete.
  if (validity == rc::name_without_node && !walks && !is(KindClass::directory) &&
      Kind(kind_->code) != Kind::alias) {
    return rc::name_needs_node;
  }
  // A record that is added to a file names itself.
  const bool may_be_blank = walks || (from_file && body_.command == define);
  // A blank name is invalid as such, yet read_next takes it as the start of the walk. Any other
  // invalid name is refused even there.
  return validity == rc::invalid_name && !(may_be_blank && name.blank()) ? validity : rc::ok;
}

Result Command::run() {
  if (const Result failure = check()) return failure;
  // Directory commands with the file source go on to the switch instead: they take a definition
  // from the file but change the running directory.
  if (body_.source == UtilitySource::file && !is(KindClass::directory)) {
    return serve_file_command(body_, *kind_, record_, answer_);
  }
  switch (body_.command) {
    case define:
    case remove:
      if (is(KindClass::directory)) return change_directory();
      if (!is(KindClass::segment)) return rc::source_not_allowed;
      return body_.command == define ? rc::cannot_define_segment : rc::cannot_delete_segment;
    case update:
      return is(KindClass::directory) ? update_entry() : update_block();
    case redefine:
      return is(KindClass::directory) ? change_directory() : rc::kind_not_for_command;
    case read:
      return read_block();
    case read_next:
      return read_next_block();
    case initialize:
    case start:
    case stop:
      return command_resource();
    default:
      return rc::unknown_command;
  }
}

// Away from the node, only a sender whose resource part is that of the control block service may
// define or remove, and then only entries that were defined at run time. On the node these limits
// do not apply.
Result Command::change_directory() {
  if (!on_node_) {
    const bool from_peer =
        resource_part(canonical_name(message_.MSGSRC.view())) == resource_part(system_name::control_blocks);
    if (!from_peer || body_.command == redefine) return rc::sender_may_not_define;
    if (entry_ && !entry_->status.has(Status::defined_at_run_time)) return rc::entry_in_use;
  }
  if (body_.command != remove) return define_entry();
  if (!entry_) return rc::block_missing;
  {
    // The inner block ends the lock before the notice goes out, and a failed release sends no
    // notice.
    const Locked lock(entry_->lock);
    if (const Result failure = kernel::free_entry(*entry_)) return failure;
  }
  send_directory_notice(*entry_, DirectoryEvent::deleted, notice_sender());
  return rc::ok;
}

Result Command::define_entry() {
  std::string bytes(as_text(record_));
  if (defines_from_file()) {
    // Here the record is only a directory entry that says what to fetch; the bytes are replaced by
    // the stored definition of that name and kind.
    const auto* wanted = record_in<DirectoryEntry>(record_);
    if (!wanted) return rc::bad_argument;
    const RESNAME& name = wanted->name.blank() ? body_.name : wanted->name;
    if (const Result failure = read_stored_definition(name.view(), wanted->kind, bytes)) return failure;
  }
  const auto definition = Definition::from(text_bytes(bytes));
  if (!definition) return rc::bad_argument;
  // Decided before enter_definition, which is given entry_ and has to leave it set for the notice.
  // For a new entry the number of the command serves as the event.
  const DirectoryEvent event = entry_ ? DirectoryEvent::redefined : DirectoryEvent(body_.command.get());
  // The definition can carry another name than the command. If the command names A, which is
  // absent, and the record defines B, which exists, B must not be overwritten.
  if (!entry_ && kernel::find_canonical(definition->name())) return rc::name_exists;
  if (const Result failure = enter_definition(*definition, Status::defined_at_run_time, entry_))
    return failure;
  send_directory_notice(*entry_, event, notice_sender());
  return rc::ok;
}

// Takes over the priority and the updatable status bits and ignores the rest of the record. All
// checks come before the lock, so a refused update changes nothing.
Result Command::update_entry() {
  const auto* values = record_in<DirectoryEntry>(record_);
  if (!values) return rc::bad_argument;
  if (!same_name(values->name.view(), body_.name.view())) return rc::invalid_name;
  if (!entry_) return rc::block_missing;
  if (values->priority < lowest_priority_word || values->priority > highest_priority_word)
    return rc::bad_priority;
  {
    const Locked lock(entry_->lock);
    entry_->priority = values->priority;
    entry_->status.merge(values->status.get(), updatable_bits(entry_->kind));
  }
  send_directory_notice(*entry_, DirectoryEvent::updated, notice_sender());
  return rc::ok;
}

// Of all that is running, only the node's two print names can be changed.
Result Command::update_block() {
  if (is(KindClass::control_block) && (!entry_ || !entry_->record)) return rc::no_block_to_update;
  if (SegmentId(kind_->code) != SegmentId::node) return rc::kind_not_updatable;
  auto* values = record_in<NodeSegment>(record_);
  if (!values) return rc::bad_argument;
  if (values->head.id != SegmentId::node) return rc::record_kind_differs;
  // Both names are judged before either is stored, so a bad spooler name does not leave a new
  // printer name behind.
  if (!is_blank_or_valid(values->default_printer)) return rc::bad_printer_name;
  if (!is_blank_or_valid(values->default_spooler)) return rc::bad_spooler_name;
  NodeSegment& node = *locate_segment<NodeSegment>();
  const Locked lock(node.head.lock);
  node.default_printer = values->default_printer;
  node.default_spooler = values->default_spooler;
  return rc::ok;
}

// Fills answer_ from a segment, a directory entry or a live record. The live record comes back
// empty when the entry has none, which the last line turns into block_missing.
Result Command::read_block() {
  if (is(KindClass::node_table)) return read_node_table(false);
  if (is(KindClass::segment)) {
    answer_ = as_text(kernel::segment_bytes(SegmentId(kind_->code)));
  } else if (!entry_) {
    return on_node_ && is(KindClass::directory) ? rc::no_further_entry : rc::block_missing;
  } else if (is(KindClass::directory)) {
    answer_ = as_text(bytes_of(*entry_));
  } else if (entry_->kind != Kind(kind_->code)) {
    return rc::record_kind_differs;
  } else {
    answer_ = copy_live_record(*entry_);
  }
  return answer_.empty() ? rc::block_missing : rc::ok;
}

Result Command::read_next_block() {
  if (is(KindClass::node_table)) return read_node_table(true);
  // There is just one segment of a kind, so a blank name reads it and there is nothing to step on
  // to.
  if (is(KindClass::segment)) return on_node_ && body_.name.blank() ? read_block() : rc::command_not_for_kind;
  if (!entry_ && !body_.name.blank()) return rc::key_not_found;
  const Kind wanted = is(KindClass::directory) ? Kind::any : Kind(kind_->code);
  if (entry_ && wanted != Kind::any && entry_->kind != wanted) return rc::name_has_other_kind;
  // Each step continues from entry_ and moves it on, and read_block then reads the new one.
  // Entries that cannot be read, such as those without a live record, are passed over.
  while (QEL_GETNEXT_RD(&entry_, entry_, nullptr, wanted) == rc::ok) {
    if (read_block() == rc::ok) return rc::ok;
  }
  return wanted == Kind::any ? rc::no_further_entry : rc::block_missing;
}

Result Command::read_node_table(bool next) {
  RelaySegment& relay = *locate_segment<RelaySegment>();
  // The resource part is only filler to build a full name, from which the node part is taken.
  const NodeName node = node_part(make_name("X", body_.name.view()));
  // Held until the copy is made, so that the list cannot change during the walk.
  const Locked lock(relay.lock);
  const NodeTableCell* cell = relay.tables[kind_->code - kind_code::first_node_table];
  // A plain read searches for the node, and a read_next with a node searches and steps one on. A
  // read_next without one takes the head of the list.
  if (!next || !node.blank()) {
    while (cell && cell->entry->name != node) cell = cell->next;
    if (!cell) return rc::key_not_found;
    if (next) cell = cell->next;
  }
  if (cell) answer_ = as_text(bytes_of(*cell->entry));
  return cell ? rc::ok : rc::block_missing;
}

Result Command::command_resource() {
  const std::string_view target = body_.name.view();
  if (body_.command == initialize) {
    // This process does not go on to be that resource.
    Resource other;
    return same_name(target, self_.name()) ? rc::start_refused : other.open(target);
  }
  // A resource without an entry can still be started if the command brings its definition.
  if (body_.command == start && !entry_) {
    if (const Result failure = define_entry()) return failure;
  }
  Call block = self_.call(target);
  const StartBlock nothing{};
  const Result result =
      body_.command == start ? QEL_START_REQ(&block, &nothing) : QEL_STOP_REQ(&block, &nothing);
  // The call block ends with this function, so its reason is saved for the reply.
  if (result != rc::ok) reason_ = block.reason;
  return result;
}

void pass_to_report_server(Message message) {
  message->MSGDST = canonical_name(system_name::control_block_reports);
  if (const Result failure = deliver(message)) {
    // The service's own address is put back first, so that the failure is not answered under the
    // name of the report server.
    message->MSGDST = canonical_name(system_name::control_blocks);
    cbr00_reply(std::move(message), failure);
  }
}

}  // namespace

// Runs one request from check to reply. The fixed part is decoded before Command is built, and the
// record after it, because its template depends on the kind. The reply is a new message, so the
// request stays in place for as long as the command refers to it.
void serve_command(const Resource& self, ServiceHost host, Message message) {
  constexpr std::size_t fixed_size = sizeof(ControlBlockCommand);
  const auto* body = message->body<ControlBlockCommand>();
  if (!body) return cbr00_reply(std::move(message), rc::bad_argument);
  if (host == ServiceHost::node && is_report(body->command)) return pass_to_report_server(std::move(message));

  const bool foreign = message->needs_conversion();
  if (foreign) {
    const Result failure =
        convert_record(message->data(), system_template::control_block_command, Direction::decode);
    if (failure) return cbr00_reply(std::move(message), failure);
  }
  Command command(self, host, *message);
  Result result = foreign ? command.decode_record() : rc::ok;
  if (result == rc::ok) result = command.run();

  const std::string& record = command.answer();
  // A failed command returns the fixed part alone. The copies below therefore need copy_bytes to
  // stop at the shorter side.
  Message reply = with_new_data(*message, fixed_size + (result == rc::ok ? record.size() : 0));
  if (!reply) return cbr00_reply(std::move(message), rc::no_memory);
  copy_bytes(reply->data(), message->data());
  const ByteSpan answer_record = reply->data().subspan(fixed_size);
  copy_bytes(answer_record, text_bytes(record));
  if (foreign) {
    convert_record(reply->data(), system_template::control_block_command, Direction::encode);
    // Encoding can still fail, and its result then replaces that of the command.
    if (!answer_record.empty())
      result = convert_record(answer_record, command.answer_template(), Direction::encode);
  }
  cbr00_reply(std::move(reply), result, command.reason());
}

void cbr00_reply(Message message, Result result, Result reason) {
  message->MSGRC = result;
  message->MSGREASON = reason;
  // Ownership goes to QEL_CMD_RESP, so both codes have to be in the message before this.
  QEL_CMD_RESP(message.release());
}

void serve_control_block_message(const Resource& self, ServiceHost host, Message message) {
  switch (message->MSGTYPE) {
    case MessageType::data:
      return serve_list(self, std::move(message));
    case MessageType::control_block_utility:
      return serve_command(self, host, std::move(message));
    case MessageType::control_block_unserved:
      return cbr00_reply(std::move(message), rc::not_handled);
    default:
      refuse(std::move(message), rc::not_served);
  }
}

}  // namespace qel::system
