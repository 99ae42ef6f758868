/*
 * Starts, stops and purges directory entries, above all programs. A start goes onto the queue of a
 * process that takes it or asks for a launch; a process then adopts its entry, and a purge gives
 * the entry up, turns away what is not kept and may ask for the next launch. The entry's state,
 * such as its process and the wish for a launch, carries this from call to call and changes under
 * the entry's lock. purge_handing_over() and purge_and_unlock() are called with that lock held and
 * release it themselves.
 */
#include "runtime/services/life_cycle.h"

#include "runtime/kernel/bare_requests.h"
#include "runtime/kernel/interactions.h"
#include "runtime/kernel/queue.h"
#include "runtime/services/delivery.h"
#include "runtime/services/disk_queue.h"

namespace qel {
namespace services {
namespace {

using kernel::definition_of;

// How long a new process waits for QELIRR00 to clear up after the last one of its name.
constexpr Timeout clean_up_wait = 10'000;

bool is_own_start(const MessageHeader& message, const DirectoryEntry& entry) {
  return message.MSGTYPE == MessageType::start && message.MSGDSTCB == &entry;
}

// Decides for one message whether it survives a purge. With keep_messages and died both set, a
// demand that wants no answer stays, while one that wants an answer stays only if its prefix marks
// it for a successor, since its sender was waiting for the process that ended.
bool is_kept(const MessageHeader& message, const DirectoryEntry& entry, const PurgeTerms& terms) {
  if (message.message_class() != MessageClass::system) return false;
  if (is_log(message.MSGTYPE) && entry.name == canonical_name(system_name::logger)) return true;
  // What came from the disk queue is still there, and will come again.
  if (!terms.keep_messages || !is_demand(message.MSGTYPE) || is_own_start(message, entry) ||
      message.MSGFLAGS.has(MessageFlag::from_disk_queue)) {
    return false;
  }
  return !terms.died || !message.wants_answer() || kernel::prefix_of(&message).for_successor;
}

// Takes ownership of the block. A stop is acknowledged rather than refused, because the purge has
// done what it asked for; any other message from the disk queue gets neither an answer nor a
// refusal.
void turn_away(MessageHeader* block, Result refusal) {
  if (block->message_class() != MessageClass::system) return kernel::abandon_bare_request(block);
  Message message(block);
  if (message->MSGTYPE == MessageType::stop) {
    acknowledge(std::move(message));
  } else if (!message->MSGFLAGS.has(MessageFlag::from_disk_queue)) {
    refuse(std::move(message), refusal);
  }
}

std::vector<MessageHeader*> take_unkept(DirectoryEntry& entry, const PurgeTerms& terms)
    QEL_REQUIRES(entry.lock) {
  std::vector<MessageHeader*> taken;
  kernel::Queue queue(entry);
  MessageHeader* previous = nullptr;
  // Removal needs the message in front, so `previous` moves on only past a message that stays.
  // With A kept, B not and C kept, B is removed after A, the next look after A finds C, and the
  // result holds B alone.
  while (MessageHeader* message = previous ? kernel::Queue::after(previous) : queue.first()) {
    if (is_kept(*message, entry, terms)) {
      previous = message;
    } else {
      kernel::note_taken(*message);
      taken.push_back(queue.remove_after(previous));
    }
  }
  return taken;
}

Result start_program(DirectoryEntry& entry, Message& start) QEL_EXCLUDES(entry.lock) {
  const StartData asked = start->body<StartData>() ? *start->body<StartData>() : StartData{};
  // Only a start with nothing beyond its StartData gets the configured data; the reason, the wish
  // for an acknowledgement and the cause that the sender gave are carried over.
  if (start->data().size() <= sizeof asked) {
    const Message configured = configured_start(entry, start->MSGSRC.view(), asked);
    Message fuller = configured ? with_new_data(*start, configured->data().size()) : nullptr;
    if (!fuller) return rc::no_memory;
    copy_bytes(fuller->data(), configured->data());
    // Replaced only once the fuller message is complete, so running out of memory leaves the
    // caller its original to refuse.
    start = std::move(fuller);
  }

  const Locked lock(entry.lock);
  kernel::EntryState& state = *entry.state;
  // A program run from a shell waits for its start like one that the node launched.
  const bool awaits_start = state.process != 0 && state.launched == 0 && !entry.started();
  if (state.process != 0 && state.answers_starts && entry.started()) {
    kernel::Queue(entry).append(start.release());
    return rc::ok;
  }
  if (!awaits_start) {
    // A launch already asked for counts like a running process: with process 0 and launch_wanted
    // set, a second start is refused instead of launching the program twice.
    if (state.process != 0 || state.launch_wanted) return rc::start_refused;
    if (!can_launch(entry)) return rc::cannot_run_program;
    ask_for_launch(entry);
  }
  // In front of whatever is queued already, so that the program finds its start first. The queue
  // owns the message from here on.
  kernel::Queue(entry).prepend(start.release());
  return rc::ok;
}

Result send_command(ParameterBlock& block, MessageType type, const StartBlock* command) {
  if (!command || (command->length != 0 && !command->data)) return conclude(block, rc::bad_argument);
  Message message;
  if (const Result failure = build_message(block, type, sizeof(StartData) + command->length, message)) {
    return conclude(block, failure);
  }
  *message->body<StartData>() = {command->reason, command->ack_wanted, command->cause};
  QEL_MOVDATA(message->body<StartData>() + 1, command->data, command->length);
  message->MSGFORM = form_needs_no_conversion;
  // So that whoever cannot pass it on knows to say so.
  message->MSGFLAGS.set(MessageFlag::answer_wanted, command->ack_wanted != 0);
  block.sequence = 0;
  return conclude(block, deliver(message));
}

// Makes this process the program, if no other is.
Result adopt(DirectoryEntry& entry) QEL_REQUIRES(entry.lock) {
  kernel::EntryState& state = *entry.state;
  const kernel::ProcessNumber self = platform::this_process();
  if (state.process == self) return rc::ok;
  // While a launch is wanted, the entry is reserved for the process launched for it; another one
  // is refused even though no process holds the entry yet.
  if (state.process != 0 || (state.launch_wanted && state.launched != self)) return rc::start_refused;
  state.launch_wanted = false;
  state.answers_starts = false;
  state.process = self;
  // The purge resets `process` but not this, so own_entry() still finds the entry afterwards. It
  // also keeps start_program() from taking a temporary program for one that waits for its start.
  if (state.temporary) state.launched = self;
  entry.status.clear(Status::stopping);
  kernel::hang_record(entry);
  return rc::ok;
}

Result become(const RESNAME& name) {
  const Deadline deadline(clean_up_wait);
  for (;;) {
    DirectoryEntry* entry = nullptr;
    const Result made = kernel::insert_entry({.kind = Kind::program, .name = name, .temporary = true}, entry);
    if (!entry) return made;
    const Locked lock(entry->lock);
    // Between the insertion and the lock the slot may have been freed or given to another name;
    // then the search starts again.
    if (entry->status.has(Status::slot_free) || entry->name != name) continue;
    if (entry->kind != Kind::program) return rc::wrong_kind;
    const kernel::ProcessNumber holder = entry->state->process;
    // A free entry, or one whose holder is alive, is settled by adopt() at once. A dead holder is
    // waited for: each wake-up goes round the loop and looks afresh, and when clean_up_wait runs
    // out adopt() refuses if the dead process is still set.
    if (holder == 0 || platform::process_alive(holder) || !entry->lock.wait(deadline)) return adopt(*entry);
  }
}

// Another process's program is not the caller's to change; a process that has purged may call again.
bool is_callers(const DirectoryEntry& entry) {
  return entry.kind != Kind::program || entry.state->process == platform::this_process();
}

// The gate that the lock for maintenance handed over when its server had the queue open.
void end_maintenance(DirectoryEntry& entry) QEL_UNCHECKED_LOCKING { entry.state->gate.unlock(); }

bool is_maintenance(const DirectoryEntry& entry) {
  return entry.state->gate.held_by_this_thread() && entry.state->process != platform::this_process();
}

// A definition of the operator interface has no record of its own; its lock stays as it is.
Result purge_ui_definition(DirectoryEntry& entry) {
  entry.status.clear(Status::started);
  return rc::ok;
}

template <class Action>
Result on_target(ParameterBlock* block, Action action) {
  if (!kernel::node_is_up()) return conclude(*block, rc::core_not_running);
  DirectoryEntry* entry = entry_of(block->target);
  return conclude(*block, entry ? action(*entry) : rc::not_in_directory);
}

}  // namespace

// The kind is tested first because only a program's definition may be read as a ProgramDefinition.
// In a phase that comes after running nothing can be launched, even if all else fits.
bool can_launch(const DirectoryEntry& entry) noexcept {
  return entry.kind == Kind::program && !definition_of<ProgramDefinition>(entry).program.blank() &&
         !entry.status.has(Status::definition_removed) &&
         kernel::node_state().phase <= kernel::NodePhase::running;
}

bool starts_on_demand(const DirectoryEntry& entry) noexcept {
  return entry.status.has(Status::on_demand) && can_launch(entry);
}

void ask_for_launch(DirectoryEntry& entry) noexcept {
  kernel::hang_record(entry);
  entry.status.clear(Status::stopping);
  entry.state->launch_wanted = true;
  platform::ring_doorbell();
}

Message configured_start(const DirectoryEntry& entry, std::string_view sender, StartData data) noexcept {
  const auto& definition = definition_of<ProgramDefinition>(entry);
  const std::size_t length =
      std::min<std::size_t>(definition.start_data_length, sizeof definition.start_data);
  Message start = new_message(MessageType::start, sender, entry.name.view(), sizeof data + length);
  if (!start) return nullptr;
  // Marks the message as this entry's own start, which is_own_start() recognises and a purge
  // therefore does not keep.
  start->MSGDSTCB = const_cast<DirectoryEntry*>(&entry);
  *start->body<StartData>() = data;
  copy_bytes(start->data().subspan(sizeof data), bytes_of(definition.start_data));
  return start;
}

void answer_further_starts(DirectoryEntry& entry) noexcept {
  const Locked lock(entry.lock);
  if (entry.state->process == platform::this_process()) entry.state->answers_starts = true;
}

bool is_core_command(const DirectoryEntry& entry, MessageType type) noexcept {
  if (entry.kind == Kind::program) return type == MessageType::start;
  return entry.kind == Kind::message_queue && (type == MessageType::start || type == MessageType::stop);
}

Result serve_core_command(DirectoryEntry& entry, Message& command) noexcept {
  if (entry.kind == Kind::program) return start_program(entry, command);
  if (command->MSGTYPE == MessageType::stop) {
    // Locked without a guard because purge_handing_over() releases the lock on each of its paths;
    // a guard would release it twice.
    entry.lock.lock();
    purge_handing_over(entry);
  } else {
    if (const Result refusal = QEL_START_CB(&entry, command.get())) return refusal;
    entry.status.set(Status::started);
  }
  acknowledge(std::move(command));
  return rc::ok;
}

void purge_and_unlock(DirectoryEntry& entry, const PurgeTerms& terms) noexcept {
  entry.status.clear(Status::started);
  if (SharedDataSegment& shared = kernel::node_state().shared_data; shared.file_server == &entry) {
    shared.file_server = nullptr;
  }
  std::vector<MessageHeader*> unkept;
  if (kernel::has_queue(entry) && entry.kind != Kind::message_queue) unkept = take_unkept(entry, terms);
  entry.record = nullptr;
  entry.state->caught_up = false;
  entry.state->launch_wanted = false;
  entry.state->answers_starts = false;
  // Follows the resets above, since it sets launch_wanted and hangs a record again. The queue now
  // holds only what was kept, so with keep_messages one message left is enough for a launch; log
  // messages kept without it wait for a later start.
  if (terms.relaunch || (terms.keep_messages && !kernel::Queue(entry).empty())) ask_for_launch(entry);
  // Last, so that QELIRR00 finishes the purge if this process is killed in the middle of it.
  entry.state->process = 0;
  end_waits(entry);
  entry.lock.unlock();
  for (MessageHeader* message : unkept) turn_away(message, terms.refusal);
}

}  // namespace services

// Needs the entry's lock held and releases it even where nothing is purged: another process's
// program stays as it is, and the caller still gets rc::ok.
Result purge_handing_over(DirectoryEntry& entry) noexcept {
  if (entry.kind == Kind::ui_definition || !services::is_callers(entry)) {
    if (entry.kind == Kind::ui_definition) services::purge_ui_definition(entry);
    entry.lock.unlock();
    return rc::ok;
  }
  if (services::is_maintenance(entry)) {
    entry.lock.unlock();
    services::end_maintenance(entry);
    return rc::ok;
  }
  // A program that gives up before it has looked at what started it would only do so again.
  const bool again = services::starts_on_demand(entry) && !entry.state->demand_unserved;
  // An on-demand program that ends with demand_unserved set gets keep_messages false: no launch is
  // asked for, and the refusals carry the default rc::not_running.
  services::purge_and_unlock(entry, {.keep_messages = again});
  return rc::ok;
}

DirectoryEntry* own_entry() noexcept {
  if (!platform::attach()) return nullptr;
  const kernel::ProcessNumber self = platform::this_process();
  DirectoryEntry* left = nullptr;
  for (DirectoryEntry* entry = kernel::next_entry(nullptr); entry; entry = kernel::next_entry(entry)) {
    if (entry->kind != Kind::program) continue;
    if (entry->state->process == self) return entry;
    // Second choice, for a process whose entry has been purged: `process` is 0 by then, but
    // `launched` may still name it. The search goes on, as an entry that the process holds now
    // takes precedence.
    if (entry->state->launched == self) left = entry;
  }
  return left;
}

Result QEL_INIT(ParameterBlock* block) noexcept {
  const Result result = kernel::node_is_up() ? rc::ok : rc::core_not_running;
  return block ? conclude(*block, result) : result;
}

Result QEL_WHO_AM_I(ParameterBlock* block, const WhoAmIBlock* room) noexcept {
  if (!room || !block->caller || !block->caller->name) return conclude(*block, rc::bad_argument);
  if (!kernel::node_is_up()) return conclude(*block, rc::core_not_running);
  if (room->name_size < sizeof(TerminatedName)) return conclude(*block, rc::buffer_too_small);
  DirectoryEntry* entry = own_entry();
  // Having no entry is not a failure: the result is still rc::ok, debug_mode tells the caller
  // about it, and the caller's name stays untouched.
  block->type = entry ? MessageType::none : MessageType::debug_mode;
  if (entry) {
    block->caller->entry = entry;
    *reinterpret_cast<TerminatedName*>(block->caller->name.get()) =
        TerminatedName::terminated(entry->name.raw());
  }
  return conclude(*block, rc::ok);
}

Result QEL_INITIALIZE_RES(ParameterBlock* block) noexcept {
  if (!kernel::node_is_up()) return conclude(*block, rc::core_not_running);
  const RESNAME name = canonical_name(block->target ? services::name_of(*block->target) : "");
  if (resource_part(name).empty() || !is_on_this_node(name.view())) return conclude(*block, rc::bad_argument);
  const Result result = services::become(name);
  services::entry_of(block->target);
  return conclude(*block, result);
}

Result QEL_START_RES(ParameterBlock* block) noexcept {
  return services::on_target(block, [](DirectoryEntry& entry) {
    const EnsureLocked lock(entry.lock);
    if (entry.kind == Kind::program) {
      if (const Result refusal = services::adopt(entry)) return refusal;
      entry.state->start_accepted = true;
    } else if (!entry.record) {
      QEL_START_CB(&entry, nullptr);
    }
    services::catch_up(entry);
    entry.status.merge(Status::started, {Status::started, Status::stopping});
    return rc::ok;
  });
}

Result QEL_STOP_RES(ParameterBlock* block) noexcept {
  return services::on_target(block, [](DirectoryEntry& entry) {
    const EnsureLocked lock(entry.lock);
    if (services::is_callers(entry))
      entry.status.merge(Status::stopping, {Status::started, Status::stopping});
    return rc::ok;
  });
}

Result QEL_PURGE_RES(ParameterBlock* block) noexcept {
  return services::on_target(block, [](DirectoryEntry& entry) { return QEL_PURGE_CB(&entry); });
}

// A purge takes over the lock, which stays as the caller had it when nothing is purged.
Result QEL_COND_PURGE(ParameterBlock* block) noexcept {
  return services::on_target(block, [](DirectoryEntry& entry) {
    const bool taken = entry.lock.take_unless_held();
    // One message on the caller's own queue is enough for rc::not_purged. Another process's
    // program never counts as busy and passes on to purge_handing_over(), which leaves it alone.
    const bool busy =
        services::is_callers(entry) && kernel::has_queue(entry) && !kernel::Queue(entry).empty();
    if (busy || entry.kind == Kind::ui_definition) {
      const Result result = busy ? rc::not_purged : services::purge_ui_definition(entry);
      entry.lock.give_back(taken);
      return result;
    }
    return purge_handing_over(entry);
  });
}

// The core keeps nothing about a resource that a reset would have to drop.
Result QEL_RESET_RES(ParameterBlock* block, std::uint16_t) noexcept {
  return services::on_target(block, [](DirectoryEntry&) { return rc::ok; });
}

Result QEL_START_REQ(ParameterBlock* block, const StartBlock* start) noexcept {
  return services::send_command(*block, MessageType::start, start);
}

Result QEL_STOP_REQ(ParameterBlock* block, const StartBlock* stop) noexcept {
  return services::send_command(*block, MessageType::stop, stop);
}

Result QEL_START_CB(DirectoryEntry* entry, const MessageHeader*) noexcept {
  if (!in_core_memory(entry)) return rc::bad_argument;
  if (layout_of(entry->kind)->live_size == 0) return rc::wrong_kind;
  const EnsureLocked lock(entry->lock);
  if (entry->status.has(Status::slot_free)) return rc::not_in_directory;
  if (entry->kind == Kind::ui_definition) return rc::ok;
  // A record means that the entry has been started, so a second start is refused until a purge has
  // dropped it.
  if (entry->record) return rc::start_refused;
  entry->state->process = platform::this_process();
  entry->status.clear(Status::stopping);
  kernel::hang_record(*entry);
  return rc::ok;
}

// A server hands its lock over at its end; from a caller that does not hold it the lock is taken here.
Result QEL_PURGE_CB(DirectoryEntry* entry) noexcept {
  if (!in_core_memory(entry)) return rc::bad_argument;
  // Comes before the lock is touched, since purge_handing_over() would release it and this kind
  // must leave it as it was.
  if (entry->kind == Kind::ui_definition) return services::purge_ui_definition(*entry);
  entry->lock.take_unless_held();
  return purge_handing_over(*entry);
}

}  // namespace qel
