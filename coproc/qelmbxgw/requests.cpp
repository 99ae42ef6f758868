// Requests to served resources: each becomes a command record for the line's partner, which waits in the
// sent list until the partner hands it back, or is answered at once.
#include <algorithm>
#include <cstring>

#include "coproc/qelmbxgw/gateway.h"
#include "coproc/qelmbxgw/mailbox_bytes.h"
#include "coproc/task/binding.h"
#include "platform/coprocessor/environment.h"
#include "qel/coproc/msg.h"

namespace qel::coproc {
namespace {

namespace env = platform::coprocessor;

constexpr std::size_t second_block_size = 28;
constexpr char no_partner = '0', nothing_outstanding = '(';

// The command that each request type becomes.
constexpr char command_of(std::uint16_t type) {
  constexpr char commands[] = {0,   '4', '5', '6', '7', '4', '5', '7', ':', ':',
                               ';', '<', '?', '?', '?', '?', '?', '?', '?', 'A'};
  return commands[type];
}

// The types that name a device; the others name a line or, where noted, either.
constexpr bool needs_channel(std::uint16_t type) {
  using namespace request_type;
  return type == open_stream || type == close_stream || type == notify_channel || type == send_and_receive ||
         type == send || type == cancel || type == set_with_data || type == inquire || type == set_byte ||
         type == set_value || type == inquire_channel;
}

void copy_name(Text<17>& target, std::string_view name) { target = significant(name); }

}  // namespace

Result Gateway::QELMBXGW_CMD_ALLOC(CommandBody** record, char command) {
  *record = nullptr;
  const std::optional<std::size_t> size = body_size(command);
  if (!size) return rc::unknown_body_kind;
  const std::size_t whole = *size + sizeof(CommandHeader);
  const auto take = [this](std::size_t bytes, void** block) {
    Result result = core_getmain(MemoryKind::message, static_cast<std::uint32_t>(bytes), block);
    if (result == rc::ok) return result;
    for (void*& spare : spares_) {
      if (!spare) continue;
      if (block_end(spare) < static_cast<std::byte*>(spare) + bytes) break;
      *block = std::exchange(spare, nullptr);
      std::memset(*block, 0, bytes);
      return rc::ok;
    }
    return result;
  };
  void* block = nullptr;
  if (const Result failure = take(whole, &block)) return failure;
  auto* body = reinterpret_cast<CommandBody*>(static_cast<std::byte*>(block) + sizeof(CommandHeader));
  body->command = command;
  Owned owned{.block = block, .allocated_as = command};
  {
    const std::scoped_lock lock(known_lock_);
    known_.insert(body);
  }
  records_[body] = owned;
  *record = body;
  if (command != '0' && command != '2') return rc::ok;
  void* second = nullptr;
  if (const Result failure = take(second_block_size, &second)) return failure;
  records_[body].second = second;
  if (command == '0') {
    auto& start = *reinterpret_cast<StartLineBody*>(body);
    start.parameters_size = second_block_size;
    start.parameters = static_cast<std::byte*>(second);
  } else {
    auto& start = *reinterpret_cast<StartDeviceBody*>(body);
    start.parameters_size = second_block_size;
    start.parameters = static_cast<std::byte*>(second);
  }
  return rc::ok;
}

// Whatever the record has come to hold, only the blocks that the gateway gave it go.
void Gateway::QELMBXGW_CMD_FREE(CommandBody** record) {
  CommandBody* body = std::exchange(*record, nullptr);
  const auto found = records_.find(body);
  if (found == records_.end()) return;
  {
    // Out of the callback's reach before the block goes back to core memory.
    const std::scoped_lock lock(known_lock_);
    known_.erase(body);
    sent_.remove(body);
    answered_.remove(body);
    held_.remove(body);
  }
  if (body == life_record_) life_record_ = nullptr;
  forget(*body);
  Owned owned = found->second;
  records_.erase(found);
  for (void* block : {static_cast<void*>(owned.buffer), owned.second, owned.block}) {
    if (!block) continue;
    if (const Result failure = core_freemain(block)) {
      QELMBXGW_LOG(handled_.type, failure, own_text_.data(), own_text_.data(), LogClass::error, failure, 0);
    }
  }
}

void Gateway::hold_request(CommandBody& record, MessageHeader* message) {
  Owned& owned = records_.at(&record);
  owned.request = message;
  record.request = message;
  ++holders_[message];
}

// The record stands for its request no longer; the request goes with the last record that does.
void Gateway::forget(CommandBody& record) {
  Owned& owned = records_.at(&record);
  MessageHeader* message = std::exchange(owned.request, nullptr);
  if (!message) return;
  const auto holder = holders_.find(message);
  if (holder == holders_.end() || --holder->second > 0) return;
  holders_.erase(holder);
  refused_.erase(message);
  free_message(message);
}

// For a record that goes before its request has been served: the request stays the caller's.
void Gateway::release_record(CommandBody*& record, MessageHeader* message) {
  records_.at(record).request = nullptr;
  if (--holders_[message] == 0) holders_.erase(message);
  QELMBXGW_CMD_FREE(&record);
}

void Gateway::detach(CommandBody& record) {
  forget(record);
  records_.at(&record).detached = true;
  record.request = Far<MessageHeader>::from_value(detached_request);
}

std::uint32_t Gateway::MBX_ANSWER_CALLBACK(std::uint32_t value) {
  CommandBody* record = Far<CommandBody>::from_value(value).get();
  {
    // Held through the move, so that the task cannot free the record in the middle of it.
    const std::scoped_lock lock(known_lock_);
    if (!known_.contains(record)) return 1;
    sent_.remove(record);
    if (!answered_.holds(record)) answered_.append(record);
  }
  return env::post_task(task_, env::PostCode::answered);
}

env::MailboxId Gateway::QELMBXGW_PARTNER(const DirectoryEntry& served, Operation operation,
                                         const char* destination, const char* sender) {
  const DirectoryEntry* line = served.kind == Kind::device ? served.related.get() : &served;
  const LineRecord* record = line && in_core_memory(line, sizeof *line) ? line->live<LineRecord>() : nullptr;
  env::MailboxId partner = 0;
  const std::uint8_t result = record ? env::look_up_mailbox(record->mailbox.view(), partner)
                                     : platform::coprocessor::mailbox_error::not_found;
  if (result == 0) return partner;
  QELMBXGW_LOG(operation, msg::partner_not_reached, destination, sender, LogClass::error, 0, 1, result);
  return 0;
}

void Gateway::QELMBXGW_SEND_FAILED(const MessageHeader* message, std::uint16_t result, CommandBody& record) {
  QELMBXGW_LOG(message ? Operation(message->MSGTYPE) : op::none, msg::partner_not_reached,
               message ? message->MSGDST.data() : own_text_.data(),
               message ? message->MSGSRC.data() : own_text_.data(), LogClass::error, 0, 1, result);
  record.status_class = status_class::refused;
  record.status_code = send_failed;
}

void Gateway::QELMBXGW_ERROR_ANSWER(MessageHeader* message, Result code, bool free) {
  const auto* request = message->body<GatewayRequest>();
  GatewayAnswer answer{.sub_code = sub_code::refused,
                       .status_class = static_cast<char>(code & 0xFF),
                       .status_code = static_cast<char>(code & 0xFF),
                       .identifier = request ? request->identifier.get() : 0};
  send_answer(*message, &answer, sizeof answer, code);
  if (free) free_message(message);
}

// From the served resource to the requester: a data message for a data message, a reply for a request.
void Gateway::send_answer(const MessageHeader& message, const void* answer, std::uint32_t length,
                          Result result_word) {
  QELMBXGW_ADDRESS(significant(message.MSGDST.view()), significant(message.MSGSRC.view()), &message);
  Result result = rc::ok;
  if (message.MSGTYPE == MessageType::request) {
    const ReplyBlock reply{.result = result_word, .length = length, .data = answer};
    result = core_reply(&block_, &reply);
  } else if (message.MSGTYPE == MessageType::data) {
    const SendBlock send{.length = length, .data = answer};
    result = core_send(&block_, &send);
  } else {
    QELMBXGW_LOG(message.MSGTYPE, rc::unknown_function, message.MSGDST.data(), message.MSGSRC.data(),
                 LogClass::error, rc::unknown_function, 0);
  }
  if (result != rc::ok) {
    QELMBXGW_LOG(message.MSGTYPE, result, message.MSGDST.data(), message.MSGSRC.data(), LogClass::error,
                 result, 0);
  }
}

Gateway::Channel* Gateway::QELMBXGW_CHANNEL_FIND(std::string_view device) {
  const TerminatedName wanted = TerminatedName::terminated(significant(device));
  const auto found = std::ranges::find_if(channels_, [&](const Channel& channel) {
    return core_cmp(channel.device.data(), std::uint16_t{0}, wanted.data(), std::uint16_t{0},
                    Comparison::bytes) == 0;
  });
  return found == channels_.end() ? nullptr : &*found;
}

void Gateway::QELMBXGW_CHANNEL_ADD(const Channel& channel) { channels_.push_back(channel); }

Result Gateway::QELMBXGW_CHANNEL_DROP(std::string_view device) {
  Channel* channel = QELMBXGW_CHANNEL_FIND(device);
  if (!channel) return msg::channel_not_found;
  channels_.erase(channels_.begin() + (channel - channels_.data()));
  return rc::ok;
}

std::uint16_t Gateway::send_record(env::MailboxId partner, CommandBody& record) {
  header_of(record).partner = partner;
  return env::send_to_mailbox(partner, Far<CommandBody>(&record).value());
}

CommandBody* Gateway::MBX_LIST_FIND_REQUEST(std::uint32_t identifier, std::string_view requester) {
  const std::vector<CommandBody*> found = sent_.matching([&](const CommandBody& record) {
    const auto owned = records_.find(const_cast<CommandBody*>(&record));
    if (owned == records_.end() || !owned->second.request) return false;
    const MessageHeader* message = owned->second.request;
    const auto* request = message->body<GatewayRequest>();
    return request && request->identifier == identifier &&
           significant(message->MSGSRC.view()) == significant(requester);
  });
  return found.empty() ? nullptr : found.front();
}

std::size_t Gateway::MBX_LIST_MARK_DEAD(env::MailboxId partner, std::uint16_t channel, char command,
                                        char code) {
  const std::vector<CommandBody*> dead = answered_.matching([&](const CommandBody& record) {
    return header_of(const_cast<CommandBody&>(record)).partner == partner && record.channel == channel &&
           record.command == command && record.status_code == code;
  });
  std::size_t marked = 0;
  for (CommandBody* record : dead) {
    if (records_.at(record).detached) continue;
    detach(*record);
    ++marked;
  }
  return marked;
}

// The partner may still hand these back: they leave the lists and wait for that, detached.
void Gateway::MBX_LIST_PURGE(env::MailboxId partner, std::uint16_t channel) {
  const std::vector<CommandBody*> purged = sent_.matching([&](const CommandBody& record) {
    return header_of(const_cast<CommandBody&>(record)).partner == partner && record.channel == channel;
  });
  for (CommandBody* record : purged) {
    sent_.remove(record);
    MessageHeader* message = records_.at(record).request;
    if (message && refused_.insert(message).second) {
      const std::uint16_t reason = reject_reason::stopping;
      QELMBXGW_ADDRESS(significant(message->MSGDST.view()), significant(message->MSGSRC.view()), message);
      core_reject(&block_, &reason);
    }
    detach(*record);
  }
}

void Gateway::MBX_CHANNEL_PURGE(const Channel& channel) {
  MBX_LIST_PURGE(channel.partner, channel.first);
  if (channel.second != no_channel)
    MBX_LIST_MARK_DEAD(channel.partner, channel.second, '9', receive_cancelled);
}

Result Gateway::QELMBXGW_DISPATCH(MessageHeader* message) {
  const auto* start = message->body<StartData>();
  handled_ = {.type = message->MSGTYPE.get(),
              .sender = TerminatedName::terminated(significant(message->MSGSRC.view())),
              .destination = TerminatedName::terminated(significant(message->MSGDST.view())),
              .sequence = message->sequence,
              .ack_wanted = start && start->ack_wanted != 0};
  switch (message->MSGTYPE.get()) {
    case MessageType::start:
      QELMBXGW_START(message);
      return rc::ok;
    case MessageType::stop:
      return QELMBXGW_STOP(message);
    case MessageType::data:
    case MessageType::request:
      serve_request(message);
      return rc::ok;
    default:
      QELMBXGW_REJECT(message, reject_reason::bad_request);
      return rc::ok;
  }
}

void Gateway::serve_request(MessageHeader* message) {
  using namespace request_type;
  const std::optional<RequestFields> fields = read_request(message->data());
  if (!fields) return QELMBXGW_REJECT(message, reject_reason::bad_request);
  const std::uint16_t type = fields->type;
  CommandBody* record = nullptr;
  if (const Result failure = QELMBXGW_CMD_ALLOC(&record, command_of(type))) {
    if (record) QELMBXGW_CMD_FREE(&record);
    return QELMBXGW_ERROR_ANSWER(message, failure, true);
  }
  hold_request(*record, message);
  record->requester = significant(message->MSGSRC.view());
  record->reply_mailbox = mailbox_id_;
  record->channel = 0;
  const std::string destination(significant(message->MSGDST.view()));
  const auto refuse = [&] {
    release_record(record, message);
    QELMBXGW_REJECT(message, reject_reason::bad_request);
  };
  const auto answer_now = [&] { QELMBXGW_ANSWER(record); };

  if (type == query) {
    if (CommandBody* earlier = MBX_LIST_FIND_REQUEST(fields->identifier, message->MSGSRC.view())) {
      record->status_class = earlier->status_class;
      record->status_code = earlier->status_code;
      record->channel = earlier->channel;
    } else {
      record->status_class = status_class::refused;
      record->status_code = nothing_outstanding;
    }
    return answer_now();
  }
  if (type == area) {
    const Channel* channel = QELMBXGW_CHANNEL_FIND(destination);
    if (!channel) return refuse();
    if (const std::uint16_t failure = send_record(channel->partner, *record)) {
      QELMBXGW_SEND_FAILED(message, failure, *record);
    }
    return answer_now();
  }

  DirectoryEntry* served = nullptr;
  if (const Result failure = core_srch_rd(destination.c_str(), Search::own, &served)) {
    record->status_class = status_class::refused;
    record->status_code = static_cast<char>(failure & 0xFF);
    return answer_now();
  }
  auto& names = *reinterpret_cast<NamesBody*>(record);
  const bool on_channel = served->kind == Kind::device;
  if (served->kind == Kind::line) {
    if (needs_channel(type)) return refuse();
    if (command_of(type) != '?' && command_of(type) != ':' && command_of(type) != '<')
      copy_name(names.line, served->name.view());
  } else if (on_channel) {
    if (command_of(type) != ':' && command_of(type) != '<') {
      copy_name(names.device, served->name.view());
      if (served->related) copy_name(names.line, served->related->name.view());
    }
  } else {
    return refuse();
  }
  if (command_of(type) == '?') {
    // "?" has its own fields from +72 on; the names stand as for the others.
    if (served->kind == Kind::line) copy_name(names.line, served->name.view());
  }

  const Channel* channel = nullptr;
  env::MailboxId partner = 0;
  if (type <= notify || type >= set_with_data) {
    partner = QELMBXGW_PARTNER(*served, message->MSGTYPE, message->MSGDST.data(), message->MSGSRC.data());
    if (!partner) {
      record->status_class = status_class::refused;
      record->status_code = no_partner;
      return answer_now();
    }
  } else {
    channel = QELMBXGW_CHANNEL_FIND(destination);
    if (!channel || (type == open_stream && channel->second == no_channel)) return refuse();
    partner = channel->partner;
  }
  if (command_of(type) != '?' && command_of(type) != ':' && command_of(type) != '<') {
    names.route = on_channel ? route::channel : route::line;
    if (type == open_stream || type == close_stream || type == notify_channel) names.route = route::stream;
  }
  auto* extension = static_cast<RecordHead*>(served->record.get());
  const auto set_flag = [&](std::uint8_t bit, bool on) {
    if (!extension) return;
    extension->flags = on ? (extension->flags | bit) : (extension->flags & ~std::uint32_t{bit});
  };
  const std::uint8_t connection_bit = on_channel ? connection::channel : connection::line;

  switch (type) {
    case connect:
    case disconnect:
    case notify:
    case notify_channel: {
      if (const std::uint16_t failure = send_record(partner, *record)) {
        QELMBXGW_SEND_FAILED(message, failure, *record);
      } else if (record->status_class == status_class::accepted && type != notify && type != notify_channel) {
        set_flag(connection_bit, type == connect);
      }
      return answer_now();
    }
    case connect_waiting: {
      sent_.append(record);
      if (const std::uint16_t failure = send_record(partner, *record)) {
        sent_.remove(record);
        QELMBXGW_SEND_FAILED(message, failure, *record);
        return answer_now();
      }
      return;
    }
    case open_stream: {
      const std::uint16_t size = fields->size;
      if (const std::uint16_t failure = send_record(partner, *record)) {
        QELMBXGW_SEND_FAILED(message, failure, *record);
        return answer_now();
      }
      if (record->status_class == status_class::accepted) {
        set_flag(connection::stream, true);
        for (std::size_t count = 0; count < stream_receives; ++count) {
          if (!send_receive(message, *record, partner, channel->second, size, 0)) break;
        }
      }
      return answer_now();
    }
    case close_stream: {
      if (const std::uint16_t failure = send_record(partner, *record)) {
        QELMBXGW_SEND_FAILED(message, failure, *record);
        return answer_now();
      }
      if (record->status_class != status_class::accepted) return answer_now();
      set_flag(connection::stream, false);
      return cancel_stream(*record, message, *channel);
    }
    case send_and_receive:
    case send: {
      const std::size_t length = fields->data.size();
      void* buffer = nullptr;
      if (const Result failure =
              core_getmain(MemoryKind::message, static_cast<std::uint32_t>(length), &buffer)) {
        release_record(record, message);
        return QELMBXGW_ERROR_ANSWER(message, failure, !holders_.contains(message));
      }
      std::memcpy(buffer, fields->data.data(), length);
      records_.at(record).buffer = static_cast<std::byte*>(buffer);
      records_.at(record).buffer_size = static_cast<std::uint16_t>(length);
      auto& body = *reinterpret_cast<SendBody*>(record);
      body.common.channel = channel->first;
      body.length = static_cast<std::uint16_t>(length);
      body.data = static_cast<std::byte*>(buffer);
      sent_.append(record);
      if (const std::uint16_t failure = send_record(partner, *record)) {
        sent_.remove(record);
        QELMBXGW_SEND_FAILED(message, failure, *record);
        return answer_now();
      }
      if (type == send) return;
      send_receive(message, *record, partner, channel->first, fields->size, record->partner_word);
      return;
    }
    case cancel:
      cancel_earlier(message);
      QELMBXGW_CMD_FREE(&record);
      return;
    default:
      break;
  }

  // "?": an inquiry or setting.
  auto& inquiry = *reinterpret_cast<InquiryBody*>(record);
  inquiry.mode = 255;
  inquiry.byte = 255;
  inquiry.value = 0xFFFFFFFF;
  inquiry.data_length = 0;
  inquiry.data = nullptr;
  switch (type) {
    case set_with_data: {
      inquiry.mode = 1;
      inquiry.byte = fields->byte;
      inquiry.value = fields->value;
      const std::size_t length = fields->data.size();
      void* copy = nullptr;
      if (length == 0) break;
      if (const Result failure =
              core_getmain(MemoryKind::message, static_cast<std::uint32_t>(length), &copy)) {
        QELMBXGW_LOG(message->MSGTYPE, failure, message->MSGDST.data(), message->MSGSRC.data(),
                     LogClass::error, static_cast<std::uint16_t>(length), 0);
        break;
      }
      std::memcpy(copy, fields->data.data(), length);
      records_.at(record).buffer = static_cast<std::byte*>(copy);
      records_.at(record).buffer_size = static_cast<std::uint16_t>(length);
      inquiry.data_length = static_cast<std::uint8_t>(length);
      inquiry.data = static_cast<std::byte*>(copy);
      break;
    }
    case inquire:
      inquiry.mode = 0;
      break;
    case inquire_line:
      inquiry.mode = on_channel ? 0 : 2;
      break;
    case set_line:
      inquiry.mode = on_channel ? 1 : 4;
      break;
    case set_byte:
      inquiry.mode = 1;
      inquiry.byte = fields->byte;
      break;
    case set_value:
      inquiry.mode = 1;
      inquiry.value = fields->value;
      break;
    default:
      break;
  }
  if (const std::uint16_t failure = send_record(partner, *record))
    QELMBXGW_SEND_FAILED(message, failure, *record);
  answer_now();
}

// A receive record for the request, with a buffer of its own, sent to the partner; false when there was no
// memory for it. A failed send answers it at once.
bool Gateway::send_receive(MessageHeader* message, const CommandBody& sender_side, env::MailboxId partner,
                           std::uint16_t channel, std::uint16_t size, std::uint16_t send_word) {
  CommandBody* receive = nullptr;
  void* buffer = nullptr;
  if (QELMBXGW_CMD_ALLOC(&receive, '9') != rc::ok ||
      core_getmain(MemoryKind::message, std::uint32_t{std::max<std::uint16_t>(size, 1)}, &buffer) != rc::ok) {
    if (receive) QELMBXGW_CMD_FREE(&receive);
    return false;
  }
  records_.at(receive).buffer = static_cast<std::byte*>(buffer);
  records_.at(receive).buffer_size = size;
  hold_request(*receive, message);
  auto& body = *reinterpret_cast<ReceiveBody*>(receive);
  body.common.requester = sender_side.requester;
  body.common.reply_mailbox = mailbox_id_;
  body.common.channel = channel;
  body.size = size;
  body.buffer = static_cast<std::byte*>(buffer);
  body.send_word = send_word;
  sent_.append(receive);
  if (const std::uint16_t failure = send_record(partner, *receive)) {
    sent_.remove(receive);
    QELMBXGW_SEND_FAILED(message, failure, *receive);
    QELMBXGW_ANSWER(receive);
  }
  return true;
}

// The stream's receives that the partner still holds are cancelled and detached from the stream.
void Gateway::cancel_stream(CommandBody& settled, MessageHeader* message, const Channel& channel) {
  CommandBody* cancel = nullptr;
  if (QELMBXGW_CMD_ALLOC(&cancel, '<') != rc::ok) {
    if (cancel) QELMBXGW_CMD_FREE(&cancel);
    QELMBXGW_ANSWER(&settled);
    return;
  }
  hold_request(*cancel, message);
  CommandBody* ended = &settled;
  QELMBXGW_CMD_FREE(&ended);
  cancel->requester = significant(message->MSGSRC.view());
  cancel->reply_mailbox = mailbox_id_;
  std::vector<CommandBody*> receives = sent_.matching([&](const CommandBody& record) {
    return header_of(const_cast<CommandBody&>(record)).partner == channel.partner &&
           record.channel == channel.second && record.command == '9' &&
           record.status_class == status_class::more_to_come;
  });
  std::erase_if(receives, [this](CommandBody* record) { return records_.at(record).detached; });
  if (receives.size() > stream_receives) receives.resize(stream_receives);
  if (receives.empty()) MBX_LIST_MARK_DEAD(channel.partner, channel.second, '9', receive_cancelled);
  for (CommandBody* receive : receives) {
    detach(*receive);
    cancel->partner_word = receive->partner_word;
    cancel->channel = receive->channel;
    if (const std::uint16_t failure = send_record(channel.partner, *cancel)) {
      QELMBXGW_LOG(message->MSGTYPE, msg::partner_not_reached, message->MSGDST.data(), message->MSGSRC.data(),
                   LogClass::error, 0, 1, failure);
    }
  }
  QELMBXGW_ANSWER(cancel);
}

// Two looks for a record of the requester's earlier request; the request itself is not answered.
void Gateway::cancel_earlier(MessageHeader* message) {
  const auto* request = message->body<GatewayRequest>();
  for (int look = 0; look < 2; ++look) {
    CommandBody* earlier = MBX_LIST_FIND_REQUEST(request->identifier, message->MSGSRC.view());
    if (!earlier) return;
    CommandBody* cancel = nullptr;
    if (QELMBXGW_CMD_ALLOC(&cancel, '<') != rc::ok) {
      if (cancel) QELMBXGW_CMD_FREE(&cancel);
      return;
    }
    cancel->requester = significant(message->MSGSRC.view());
    cancel->reply_mailbox = mailbox_id_;
    cancel->partner_word = earlier->partner_word;
    cancel->channel = earlier->channel;
    if (const std::uint16_t failure = send_record(header_of(*earlier).partner, *cancel)) {
      QELMBXGW_LOG(message->MSGTYPE, msg::partner_not_reached, message->MSGDST.data(), message->MSGSRC.data(),
                   LogClass::error, 0, 1, failure);
    } else if (cancel->status_class == status_class::refused) {
      QELMBXGW_LOG(message->MSGTYPE, msg::partner_refused, message->MSGDST.data(), message->MSGSRC.data(),
                   LogClass::error, msg::partner_refused, 2, static_cast<std::uint8_t>(cancel->status_class),
                   static_cast<std::uint8_t>(cancel->status_code));
    }
    QELMBXGW_CMD_FREE(&cancel);
  }
}

}  // namespace qel::coproc
