// Starting and stopping lines and devices with their partners, and the gateway's own stop, which stops
// every line it started, each line's devices first, and ends the gateway when the last line is gone.
#include <cstring>

#include "coproc/qelmbxgw/gateway.h"
#include "coproc/task/binding.h"
#include "platform/coprocessor/environment.h"
#include "qel/coproc/msg.h"

namespace qel::coproc {
namespace {

namespace env = platform::coprocessor;

// The acknowledgement modes of a life-cycle command's failure.
enum AckMode : int { acknowledged = 0, not_acknowledged = 1, logged_unless_acknowledged = 2 };

constexpr std::uint16_t default_answer_wait = 12000;  // ticks, when the start text gives no extension
constexpr char disconnect_refused = '/';
constexpr std::uint16_t first_number = 0, second_number = 1;
// What a missing link of a chain is logged with.
constexpr std::uint16_t chain_entry_size = 56;
// The codes that a served resource's starter and stopper know: 172 "not started", 171 "stopping".
constexpr Result not_started = rc::stopping, already_stopping = rc::partner_not_started;

LineRecord* line_record(const DirectoryEntry& line) { return line.live<LineRecord>(); }
DeviceRecord* device_record(const DirectoryEntry& device) { return device.live<DeviceRecord>(); }

// Clears just the given bits. The complement is taken in 32 bits, so 0x0C gives 0xFFFFFFF3 and the
// flags above the low byte stay as they are.
void clear_connection(void* record, std::uint8_t bits) {
  if (auto* head = static_cast<RecordHead*>(record)) head->flags = head->flags & ~std::uint32_t{bits};
}
std::uint8_t connection_of(const void* record) {
  return record ? static_cast<std::uint8_t>(static_cast<const RecordHead*>(record)->flags & 0xFF) : 0;
}

}  // namespace

bool Gateway::running(const DirectoryEntry& entry) const {
  return entry.status.has(Status::started) && !entry.status.has(Status::stopping);
}

// The first failure of a stop is the one reported: after partner_not_reached, a later
// channel_entry_missing is dropped.
void Gateway::accumulate(Result code) {
  if (accumulator_ == rc::ok) accumulator_ = code;
}

// Answers the request described by handled, with the two names changed round because the
// acknowledgement travels back. Types other than stop are answered as a start.
void Gateway::acknowledge(const Handled& handled, Result code) {
  if (!handled.ack_wanted) return;
  const bool stop = handled.type == MessageType::stop;
  QELMBXGW_ADDRESS(handled.destination.view(), handled.sender.view(), nullptr);
  block_.type = handled.type;
  block_.sequence = handled.sequence;
  const AckBlock ack{.result = code};
  const Result result = stop ? core_stop_ack(&block_, &ack) : core_start_ack(&block_, &ack);
  if (result != rc::ok) {
    QELMBXGW_LOG(stop ? MessageType::stop_ack : MessageType::start_ack, result, handled.sender.data(),
                 handled.destination.data(), LogClass::error, result, 0);
  }
  if (stop) accumulator_ = rc::ok;
}

// Reports the outcome of a life step as ack_mode says: not at all, where the caller accumulates it
// instead; to the requester, if it asked; or in the log, if it did not. While a stop is in hand
// the requester is the cascade's, as the message in hand may be one that the gateway sent itself.
void Gateway::QELMBXGW_LIFE_ACK(Result code, int ack_mode) {
  if (ack_mode == not_acknowledged) return;
  const Handled& handled = handled_.type == MessageType::stop ? cascade_ : handled_;
  if (handled.ack_wanted) {
    acknowledge(handled, code);
    accumulator_ = rc::ok;
  } else if (ack_mode == logged_unless_acknowledged) {
    QELMBXGW_LOG(handled_.type, code, handled_.destination.data(), handled_.sender.data(), LogClass::error,
                 code, 0);
  }
}

void Gateway::free_life_record() {
  if (life_record_) QELMBXGW_CMD_FREE(&life_record_);
}

// Frees the life record, then stops and purges the resource. The results of the two core calls are
// not looked at, so this also serves a resource whose start got only part of the way.
void Gateway::QELMBXGW_DROP_RES(std::string_view name) {
  free_life_record();
  QELMBXGW_ADDRESS(own_name_, name, nullptr);
  core_stop_res(&block_);
  core_purge_res(&block_);
}

void Gateway::QELMBXGW_START_RES(std::string_view name) {
  QELMBXGW_ADDRESS(own_name_, name, nullptr);
  const Result result = core_start_res(&block_);
  QELMBXGW_LIFE_ACK(result, acknowledged);
  if (result != rc::ok) QELMBXGW_DROP_RES(name);
}

Result Gateway::QELMBXGW_WAIT_ANSWER(CommandBody& record) {
  // The limit is a fifth of extension_, so 1000 gives 200 ticks; a value from 1 to 4 would give 0
  // and is raised to 1 at the wait. It counts anew for each pass of the loop, as a post need not
  // mean that this record has come back.
  const std::uint16_t limit =
      extension_ != 0 ? static_cast<std::uint16_t>(extension_ / 5) : default_answer_wait;
  for (;;) {
    if (answered_.holds(&record)) {
      answered_.remove(&record);
      return rc::ok;
    }
    if (const std::uint8_t failure =
            env::wait_for_post(static_cast<std::uint16_t>(env::PostCode::answered), limit == 0 ? 1 : limit)) {
      return failure;
    }
    // An answer that arrives just as the time runs out still counts: the loop goes round and takes
    // it off the list.
    if (env::task_word() == env::wait_timed_out && !answered_.holds(&record)) return rc::timed_out;
  }
}

// Sends one command in life_record_, which the caller must have allocated, and waits for it to
// come back. After rc::ok the record holds the partner's answer until the next command or until it
// is freed. A time-out takes it out of life_record_, while a refusal or a failed send leaves it
// there for the caller to free.
Result Gateway::QELMBXGW_LIFE_CMD(DirectoryEntry& served, char command, std::uint16_t channel,
                                  std::uint16_t second, int ack_mode) {
  const env::MailboxId partner =
      QELMBXGW_PARTNER(served, handled_.type, handled_.destination.data(), handled_.sender.data());
  if (!partner) {
    QELMBXGW_LIFE_ACK(msg::partner_not_reached, ack_mode);
    return msg::partner_not_reached;
  }
  if (!life_record_) return msg::no_record_memory;
  CommandBody& record = *life_record_;
  const std::size_t size = *body_size(command);
  auto* bytes = reinterpret_cast<std::byte*>(&record);
  // The same record carries several commands in a row, such as "2" and then "8", so the last one's
  // body is cleared. The block must therefore be large enough for each command that it is used
  // for.
  std::memset(bytes + sizeof(CommandBody), 0, size - sizeof(CommandBody));
  record.command = command;
  record.status_class = 0;
  record.status_code = 0;
  record.partner_word = 0;
  record.requester = handled_.sender.view();
  record.reply_mailbox = mailbox_id_;
  record.channel = channel;
  const Owned& owned = records_.at(&record);
  const Channel* entry = served.kind == Kind::device ? QELMBXGW_CHANNEL_FIND(served.name.view()) : nullptr;
  if (served.kind == Kind::line) {
    const LineRecord& line = *line_record(served);
    auto& names = reinterpret_cast<NamesBody&>(record);
    names.line = line.id.name.view();
    if (command == '0') {
      auto& start = reinterpret_cast<StartLineBody&>(record);
      start.last_setting = static_cast<std::uint8_t>(line.last_setting);
      for (std::size_t at = 0; at < 4; ++at)
        start.settings[at] = static_cast<std::uint8_t>(line.settings[at]);
      start.second_further_setting = line.further_settings[1];
      start.fifth_setting = static_cast<std::uint8_t>(line.settings[4]);
      start.address = line.address.view();
      start.parameters_size = sizeof line.parameters;
      // The partner gets a copy of the parameters in the record's second block, not a pointer into
      // the live record.
      start.parameters = static_cast<std::byte*>(owned.second);
      if (owned.second) std::memcpy(owned.second, &line.parameters, sizeof line.parameters);
      start.first_further_setting = line.further_settings[0];
    }
  } else {
    const DeviceRecord& device = *device_record(served);
    auto& names = reinterpret_cast<NamesBody&>(record);
    // These two go out in the name of whoever started the device, since the sender of a stop may
    // be the gateway itself or someone else.
    if (command == '>' || command == '3') {
      if (entry) record.requester = entry->starter.view();
    }
    if (command != '>') {
      names.line = device.line.view();
      names.device = device.name.view();
    }
    if (command == '2') {
      auto& start = reinterpret_cast<StartDeviceBody&>(record);
      std::memcpy(&start.address, &device.address, sizeof start.address);
      start.parameters_size = sizeof device.parameters;
      start.parameters = static_cast<std::byte*>(owned.second);
      if (owned.second) std::memcpy(owned.second, &device.parameters, sizeof device.parameters);
    } else if (command == '8') {
      auto& number = reinterpret_cast<ChannelNumberBody&>(record);
      number.word = device.number;
      number.second = second;
    }
  }

  // Listed before it is sent, since the partner's answer arrives on the mailbox's own thread and
  // may be quicker than the return from send_record.
  sent_.append(&record);
  if (const std::uint16_t failure = send_record(partner, record)) {
    sent_.remove(&record);
    QELMBXGW_LOG(handled_.type, msg::partner_not_reached, handled_.destination.data(), handled_.sender.data(),
                 LogClass::error, 0, 1, failure);
    QELMBXGW_LIFE_ACK(msg::partner_not_reached, ack_mode);
    return msg::partner_not_reached;
  }
  if (const Result failure = QELMBXGW_WAIT_ANSWER(record)) {
    // The partner still holds the record and may yet write into it or hand it back.
    sent_.remove(&record);
    detach(record);
    // Cleared so that free_life_record, which the callers run afterwards, leaves the record alone;
    // QELMBXGW_ANSWER frees a detached record.
    life_record_ = nullptr;
    QELMBXGW_LOG(handled_.type, msg::no_answer_in_time, handled_.destination.data(), handled_.sender.data(),
                 LogClass::error, failure, 0);
    QELMBXGW_LIFE_ACK(msg::no_answer_in_time, ack_mode);
    return msg::no_answer_in_time;
  }
  if (record.status_class == status_class::accepted) return rc::ok;
  QELMBXGW_LOG(handled_.type, msg::partner_refused, handled_.destination.data(), handled_.sender.data(),
               LogClass::error, msg::partner_refused, 2, static_cast<std::uint8_t>(record.status_class),
               static_cast<std::uint8_t>(record.status_code));
  QELMBXGW_LIFE_ACK(msg::partner_refused, ack_mode);
  return msg::partner_refused;
}

void Gateway::QELMBXGW_START(MessageHeader* message) {
  DirectoryEntry* served = message->MSGDSTCB.get();
  // The pointer comes out of the message, so it is tested for core memory before the entry's kind
  // is read.
  if (!served || !in_core_memory(served, sizeof *served) ||
      (served->kind != Kind::line && served->kind != Kind::device)) {
    return QELMBXGW_REJECT(message, reject_reason::bad_request);
  }
  if (served->kind == Kind::device && (!served->related || !running(*served->related))) {
    acknowledge(handled_, msg::parent_not_ready);
    return free_message(message);
  }
  if (const Result failure = core_start_cb(served, message)) {
    acknowledge(handled_, failure);
    return free_message(message);
  }
  free_message(message);
  if (served->kind == Kind::line) {
    start_line(*served);
  } else {
    start_device(*served);
  }
}

Result Gateway::start_line(DirectoryEntry& line) {
  // Copied, because QELMBXGW_DROP_RES purges the resource whose entry the name is read from.
  const std::string name(significant(line.name.view()));
  free_life_record();
  if (const Result failure = QELMBXGW_CMD_ALLOC(&life_record_, '0')) {
    QELMBXGW_LOG(MessageType::start, msg::no_record_memory, handled_.destination.data(),
                 handled_.sender.data(), LogClass::error, failure, 0);
    QELMBXGW_LIFE_ACK(msg::no_record_memory, acknowledged);
    QELMBXGW_DROP_RES(name);
    return msg::no_record_memory;
  }
  if (const Result failure = QELMBXGW_LIFE_CMD(line, '0', 0, 0, acknowledged)) {
    QELMBXGW_DROP_RES(name);
    return failure;
  }
  free_life_record();
  LineRecord* record = line_record(line);
  record->next_line = nullptr;
  auto* gateway = own_entry()->live<ProgramRecord>();
  // The link is the pointer field to be changed, not a record, so an empty chain is handled like a
  // long one: the new record then goes into own_chain itself.
  Far<void>* link = &gateway->own_chain;
  while (link->get()) link = &static_cast<LineRecord*>(link->get())->next_line;
  *link = record;
  clear_connection(record, connection::line);
  QELMBXGW_START_RES(name);
  return rc::ok;
}

// The device is opened with "2", and then two "8" commands fetch its channel numbers, the second
// one first. The Channel is entered and the device chained once all three have been accepted; a
// failure drops the resource.
Result Gateway::start_device(DirectoryEntry& device) {
  const std::string name(significant(device.name.view()));
  free_life_record();
  if (const Result failure = QELMBXGW_CMD_ALLOC(&life_record_, '2')) {
    QELMBXGW_LOG(MessageType::start, rc::program_memory_full, handled_.destination.data(),
                 handled_.sender.data(), LogClass::error, failure, 0);
    acknowledge(handled_, failure);
    QELMBXGW_DROP_RES(name);
    return failure;
  }
  Channel channel{.device = TerminatedName::terminated(name), .starter = handled_.sender};
  Result result = QELMBXGW_LIFE_CMD(device, '2', 0, 0, acknowledged);
  if (result == rc::ok) result = QELMBXGW_LIFE_CMD(device, '8', 0, second_number, acknowledged);
  if (result == rc::ok) {
    // Read before the next command, which clears and refills the same record.
    const auto& answer = reinterpret_cast<const ChannelNumberBody&>(*life_record_);
    channel.second = answer.common.channel;
    channel.second_word = answer.word;
    result = QELMBXGW_LIFE_CMD(device, '8', 0, first_number, acknowledged);
  }
  if (result != rc::ok) {
    QELMBXGW_DROP_RES(name);
    return result;
  }
  const auto& answer = reinterpret_cast<const ChannelNumberBody&>(*life_record_);
  channel.first = answer.common.channel;
  channel.first_word = answer.word;
  channel.partner = header_of(*life_record_).partner;
  free_life_record();
  QELMBXGW_CHANNEL_ADD(channel);
  DeviceRecord* record = device_record(device);
  record->next_device = nullptr;
  Far<void>* link = &line_record(*device.related)->first_device;
  while (link->get()) link = &static_cast<DeviceRecord*>(link->get())->next_device;
  *link = record;
  clear_connection(record, connection::channel | connection::stream);
  QELMBXGW_START_RES(name);
  return rc::ok;
}

// Takes the line out of the chain and says whether another followed it. In A, B, C, removing B
// leaves A, C with had_successor true; removing C gives false, by which finish_line knows that it
// may have been the last. The result is false for a line that is not chained.
bool Gateway::unlink_line(DirectoryEntry& line, bool& had_successor) {
  auto* gateway = own_entry()->live<ProgramRecord>();
  LineRecord* wanted = line_record(line);
  had_successor = false;
  if (!gateway || !wanted) return false;
  for (Far<void>* link = &gateway->own_chain; link->get();
       link = &static_cast<LineRecord*>(link->get())->next_line) {
    if (link->get() != wanted) continue;
    had_successor = wanted->next_line.get() != nullptr;
    *link = wanted->next_line;
    wanted->next_line = nullptr;
    return true;
  }
  return false;
}

// Does the same for the chain of a line's devices; stop_device uses had_successor to tell when the
// line itself can be finished.
bool Gateway::unlink_device(DirectoryEntry& line, DirectoryEntry& device, bool& had_successor) {
  LineRecord* parent = line_record(line);
  DeviceRecord* wanted = device_record(device);
  had_successor = false;
  if (!parent || !wanted) return false;
  for (Far<void>* link = &parent->first_device; link->get();
       link = &static_cast<DeviceRecord*>(link->get())->next_device) {
    if (link->get() != wanted) continue;
    had_successor = wanted->next_device.get() != nullptr;
    *link = wanted->next_device;
    wanted->next_device = nullptr;
    return true;
  }
  return false;
}

// "7" to the partner for each connection that is open, read back at once.
Result Gateway::tell_disconnect(DirectoryEntry& served) {
  // Sends one "7" about a line or device to the partner of served. It uses a record of its own,
  // not life_record_, and reads the status as soon as send_record returns, so there is no wait and
  // no entry in sent_.
  const auto notice = [&](const DirectoryEntry& about, std::uint16_t route_of) -> Result {
    CommandBody* record = nullptr;
    if (QELMBXGW_CMD_ALLOC(&record, '7') != rc::ok) {
      if (record) QELMBXGW_CMD_FREE(&record);
      return msg::no_record_memory;
    }
    auto& names = reinterpret_cast<NamesBody&>(*record);
    record->requester = handled_.sender.view();
    record->reply_mailbox = mailbox_id_;
    if (route_of == route::line) {
      names.line = significant(about.name.view());
    } else if (const DeviceRecord* device = device_record(about)) {
      names.line = device->line.view();
      names.device = device->name.view();
    }
    names.route = route_of;
    Result result = rc::ok;
    const env::MailboxId partner =
        QELMBXGW_PARTNER(served, handled_.type, handled_.destination.data(), handled_.sender.data());
    if (!partner) {
      result = msg::partner_not_reached;
    } else if (const std::uint16_t failure = send_record(partner, *record)) {
      QELMBXGW_LOG(handled_.type, msg::partner_not_reached, handled_.destination.data(),
                   handled_.sender.data(), LogClass::error, 0, 1, failure);
      result = msg::partner_not_reached;
    } else if (record->status_class == status_class::refused && record->status_code == disconnect_refused) {
      result = msg::disconnect_refused;
    }
    QELMBXGW_CMD_FREE(&record);
    return result;
  };
  const auto channel_notices = [&](const DirectoryEntry& device) -> Result {
    const std::uint8_t open = connection_of(device.record.get());
    if ((open & connection::channel) != 0) {
      if (const Result failure = notice(device, route::channel)) return failure;
    }
    if ((open & connection::stream) != 0) return notice(device, route::stream);
    return rc::ok;
  };
  if (served.kind == Kind::device) return channel_notices(served);
  if ((connection_of(served.record.get()) & connection::line) != 0) {
    if (const Result failure = notice(served, route::line)) return failure;
  }
  DirectoryEntry* device = nullptr;
  while (core_getnext_rd(&device, device, own_entry(), Kind::device) == rc::ok && device) {
    // The walk goes over the gateway's devices as a whole, so those of other lines and those
    // without a live record are passed over.
    if (device->related.get() != &served || !device->record) continue;
    if (const Result failure = channel_notices(*device)) return failure;
  }
  return rc::ok;
}

Result Gateway::QELMBXGW_STOP(MessageHeader* message) {
  // A stop from outside opens a new cascade. One that the gateway sent itself, for a line or
  // device below, belongs to the cascade under way, so that the final acknowledgement goes to the
  // one who asked first.
  if (significant(message->MSGSRC.view()) != own_name_ || !cascade_active_) {
    cascade_ = handled_;
    cascade_active_ = true;
    channel_stops_sent_ = false;
  }
  DirectoryEntry* served = message->MSGDSTCB.get();
  if (!served || !in_core_memory(served, sizeof *served) ||
      (served->kind != Kind::line && served->kind != Kind::device && served != own_entry())) {
    QELMBXGW_REJECT(message, reject_reason::bad_request);
    return rc::ok;
  }
  free_message(message);
  const std::string name(significant(served->name.view()));
  QELMBXGW_ADDRESS(own_name_, name, nullptr);
  const auto refuse_stop = [&](Result code) {
    if (cascade_.ack_wanted) {
      acknowledge(cascade_, code);
    } else {
      QELMBXGW_LOG(MessageType::stop, code, handled_.destination.data(), handled_.sender.data(),
                   LogClass::error, code, 0);
    }
    if (served != own_entry()) cascade_active_ = false;
  };
  if (!served->status.has(Status::started)) {
    refuse_stop(not_started);
    return rc::ok;
  }
  if (served->status.has(Status::stopping)) {
    refuse_stop(already_stopping);
    return rc::ok;
  }
  // The partner of a single line or device is asked and may refuse. When the gateway itself is
  // stopping it is not asked, so a refusal cannot hold that stop up.
  if (served != own_entry() && running(*own_entry())) {
    if (const Result failure = tell_disconnect(*served)) {
      refuse_stop(failure);
      return rc::ok;
    }
  }
  QELMBXGW_ADDRESS(own_name_, name, nullptr);
  if (const Result failure = core_stop_res(&block_)) {
    QELMBXGW_LIFE_ACK(failure, logged_unless_acknowledged);
    core_purge_res(&block_);
    return rc::ok;
  }

  if (served == own_entry()) {
    auto* gateway = own_entry()->live<ProgramRecord>();
    // With no line started there is nothing to wait for. Otherwise the stops are just requested
    // here, and the gateway ends when finish_line has dealt with the last line.
    if (!gateway || !gateway->own_chain.get()) return finish();
    stop_all(nullptr, accumulator_);
    return rc::ok;
  }
  if (served->kind == Kind::line) {
    stop_line(*served);
  } else {
    stop_device(*served);
  }
  // finish_line sets finished_, perhaps from inside stop_device, when the last line's stop has
  // ended the gateway too; this result then ends the loop.
  return finished_ ? stop_completed : rc::ok;
}

// Stop requests to every started line (no line given) or to every started device of a line.
void Gateway::stop_all(DirectoryEntry* line, Result& accumulator) {
  // The names are gathered first, so that no request goes out while the chain is being walked.
  std::vector<std::string> names;
  if (!line) {
    for (auto* at = static_cast<LineRecord*>(own_entry()->live<ProgramRecord>()->own_chain.get()); at;
         at = static_cast<LineRecord*>(at->next_line.get())) {
      names.emplace_back(significant(at->id.name.view()));
    }
  } else {
    for (auto* at = static_cast<DeviceRecord*>(line_record(*line)->first_device.get()); at;
         at = static_cast<DeviceRecord*>(at->next_device.get())) {
      names.emplace_back(significant(at->name.view()));
    }
  }
  for (const std::string& name : names) {
    StartBlock stop{};
    stop.ack_wanted = cascade_.ack_wanted ? 1 : 0;
    QELMBXGW_ADDRESS(own_name_, name, nullptr);
    if (const Result failure = core_stop_req(&block_, &stop)) {
      if (accumulator == rc::ok) accumulator = failure;
    }
  }
}

void Gateway::stop_line(DirectoryEntry& line) {
  const LineRecord* record = line_record(line);
  // A line with started devices has to wait: they are stopped first, and the last of them calls
  // finish_line from stop_device.
  if (record && record->first_device.get()) {
    stop_all(&line, accumulator_);
    channel_stops_sent_ = true;
    return;
  }
  finish_line(line);
}

// The line's last step, once it has no started device left.
void Gateway::finish_line(DirectoryEntry& line) {
  const std::string name(significant(line.name.view()));
  free_life_record();
  if (QELMBXGW_CMD_ALLOC(&life_record_, '1') != rc::ok) {
    free_life_record();
    accumulate(msg::no_record_memory);
  } else if (const Result failure = QELMBXGW_LIFE_CMD(line, '1', 0, 0, not_acknowledged)) {
    accumulate(failure);
  }
  bool had_successor = false;
  // The line leaves the chain even if its partner could not be told, because the chain decides
  // whether the gateway can end. This comes before the resource is purged.
  if (!unlink_line(line, had_successor)) {
    QELMBXGW_LOG(MessageType::stop, msg::line_not_in_chain, line.name.data(), own_text_.data(),
                 LogClass::error, chain_entry_size, 0);
    accumulate(msg::line_not_in_chain);
  }
  QELMBXGW_DROP_RES(name);
  if (running(*own_entry())) {
    acknowledge(cascade_, accumulator_);
    cascade_active_ = false;
  } else if (!had_successor && !channel_stops_sent_) {
    // No line had to wait for devices, so the lines leave in chain order and the one without a
    // successor is the last.
    finish();
    finished_ = true;
  } else if (!had_successor) {
    // Once a line has waited for its devices, lines can leave out of turn. If A waits and B, at
    // the chain's end, has no devices, B goes first and has no successor although A is still
    // chained. So the chain itself must be empty.
    const auto* gateway = own_entry()->live<ProgramRecord>();
    if (!gateway || !gateway->own_chain.get()) {
      finish();
      finished_ = true;
    }
  }
}

void Gateway::stop_device(DirectoryEntry& device) {
  const std::string name(significant(device.name.view()));
  DirectoryEntry* line = device.related.get();
  const Channel* found = QELMBXGW_CHANNEL_FIND(name);
  std::optional<Channel> channel;
  if (found) {
    channel = *found;
  } else {
    QELMBXGW_LOG(MessageType::stop, msg::channel_entry_missing, device.name.data(), own_text_.data(),
                 LogClass::error, 0, 0);
    accumulate(msg::channel_entry_missing);
  }
  free_life_record();
  if (QELMBXGW_CMD_ALLOC(&life_record_, '3') != rc::ok) {
    free_life_record();
    accumulate(msg::no_record_memory);
  }
  // One ">" goes out for each channel and the "3" after them; the "3" is not sent unless each ">"
  // was accepted. A device with no_channel as its second needs just the one.
  if (channel && life_record_) {
    if (!QELMBXGW_PARTNER(device, MessageType::stop, device.name.data(), own_text_.data())) {
      accumulate(msg::partner_not_reached);
    } else if (const Result failure = QELMBXGW_LIFE_CMD(device, '>', channel->first, 0, not_acknowledged)) {
      accumulate(failure);
    } else if (channel->second == no_channel ||
               QELMBXGW_LIFE_CMD(device, '>', channel->second, 0, not_acknowledged) == rc::ok) {
      if (life_record_) {
        if (const Result failure = QELMBXGW_LIFE_CMD(device, '3', 0, 0, not_acknowledged))
          accumulate(failure);
      }
    }
  }
  if (channel) {
    MBX_CHANNEL_PURGE(*channel);
    // Dropped after the "3", because QELMBXGW_LIFE_CMD takes the starter's name from this entry.
    if (QELMBXGW_CHANNEL_DROP(name) != rc::ok) accumulate(msg::channel_entry_missing);
  }
  free_life_record();
  bool had_successor = false;
  if (!line || !unlink_device(*line, device, had_successor)) {
    QELMBXGW_LOG(MessageType::stop, msg::channel_not_in_chain, device.name.data(), own_text_.data(),
                 LogClass::error, chain_entry_size, 0);
    accumulate(msg::channel_not_in_chain);
  }
  // Waits without limit for the device's lock, so that no holder of it is still at work on the
  // entry when it is purged.
  core_req_sem(&device.lock, forever);
  core_purge_cb(&device);
  if (!line) return;
  // With gateway and line both running, the stop was for this device alone and is acknowledged
  // here.
  if (running(*own_entry()) && running(*line)) {
    acknowledge(cascade_, accumulator_);
    cascade_active_ = false;
  } else if (!running(*line) && !had_successor) {
    // The device was the last in its stopping line's chain, so the line's own end, put off by
    // stop_line, follows now.
    finish_line(*line);
  }
}

}  // namespace qel::coproc
