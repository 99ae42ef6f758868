// Answers: every record of a request ends here, when its partner hands it back or when the gateway has
// settled it itself.
#include <algorithm>
#include <cstring>

#include "coproc/qelmbxgw/gateway.h"
#include "coproc/qelmbxgw/mailbox_bytes.h"
#include "coproc/task/binding.h"
#include "qel/coproc/msg.h"

namespace qel::coproc {
namespace {

// The one refusal code of a ":" that does not settle the pair at once: the gateway still waits for
// the receive before it answers.
constexpr char paired_send_passes = '3';
// The codes with which a partner ends a stream's receive.
constexpr char stream_ended = '+', stream_closed = 6;
constexpr std::size_t inquiry_answer_size = 5;

const GatewayRequest* request_of(const MessageHeader* message) {
  return message ? message->body<GatewayRequest>() : nullptr;
}

}  // namespace

// Finds the other record of the same request among those in held_, or gives null when it is not
// there. The record must have an entry in records_, as at() throws otherwise.
CommandBody* Gateway::pair_of(const CommandBody& record) {
  MessageHeader* message = records_.at(const_cast<CommandBody*>(&record)).request;
  const std::vector<CommandBody*> found = held_.matching([&](const CommandBody& other) {
    const auto owned = records_.find(const_cast<CommandBody*>(&other));
    return &other != &record && owned != records_.end() && owned->second.request == message;
  });
  return found.empty() ? nullptr : found.front();
}

// Takes the record over. 1 means that it has gone back to the partner to be filled again; after 0
// or -1 it is freed or waits in held_. In none of these cases may the caller go on using it.
int Gateway::QELMBXGW_ANSWER(CommandBody* record) {
  const auto owned = records_.find(record);
  if (owned == records_.end()) return -1;
  // Answered elsewhere, or left behind by a time-out or a purge: only the record is left to free.
  if (owned->second.detached || !owned->second.request) {
    QELMBXGW_CMD_FREE(&record);
    return -1;
  }
  MessageHeader* message = owned->second.request;
  const std::uint16_t type = request_of(message) ? request_of(message)->type.get() : 0;

  if (type == request_type::send_and_receive) {
    if (record->command == ':' && record->status_class == status_class::refused &&
        record->status_code != paired_send_passes) {
      // Its receive is answered with it, here and now.
      deliver_answer(*record, *record, nullptr, message);
      // A receive that is back already waits in held_ and is freed here. If not, it is still with
      // the partner, so it is detached, and the check at the top frees it on its return.
      if (CommandBody* receive = pair_of(*record)) {
        QELMBXGW_CMD_FREE(&receive);
      } else {
        for (CommandBody* waiting : sent_.matching([&](const CommandBody& other) {
               const auto found = records_.find(const_cast<CommandBody*>(&other));
               return &other != record && found != records_.end() && found->second.request == message;
             })) {
          sent_.remove(waiting);
          detach(*waiting);
        }
      }
      QELMBXGW_CMD_FREE(&record);
      return 0;
    }
    // The first of the two to come back waits in held_, and the second one brings the answer
    // about, in whichever order they come.
    CommandBody* held = pair_of(*record);
    if (!held) {
      held_.append(record);
      return 0;
    }
    held_.remove(held);
    CommandBody* send = record->command == ':' ? record : held;
    CommandBody* receive = record->command == ':' ? held : record;
    // The receive's status counts, except where the send came back first with '3'. If a send with
    // '3' comes second, the receive's status is still the one that goes out.
    const CommandBody& status = held == send && send->status_code == paired_send_passes ? *send : *receive;
    deliver_answer(*send, status, receive, message);
    QELMBXGW_CMD_FREE(&held);
    QELMBXGW_CMD_FREE(&record);
    return 0;
  }

  const bool stream_data = type == request_type::open_stream && record->command == '9';
  // This and every later answer of the stream go as data messages, whatever the stream was asked with.
  if (stream_data) message->MSGTYPE = MessageType::data;
  deliver_answer(*record, *record, record, message);
  if (stream_data) {
    const char code = record->status_code;
    const bool failed_send = record->status_class == status_class::refused && code == send_failed;
    // Any other code, even that of a refusal, sends the same record out again for the stream's
    // next data.
    if (code != stream_ended && code != stream_closed && code != receive_cancelled && !failed_send) {
      const Channel* channel = QELMBXGW_CHANNEL_FIND(significant(message->MSGDST.view()));
      if (channel) {
        // The old status and length are wiped, so that nothing of the last answer shows in the
        // next one.
        record->status_class = status_class::accepted;
        record->status_code = 0;
        record->partner_word = 0;
        record->received = 0;
        sent_.append(record);
        const std::uint16_t failure = send_record(channel->partner, *record);
        if (failure == 0) return 1;
        // Answered once more, and not armed again: the partner is not there to fill it.
        sent_.remove(record);
        QELMBXGW_SEND_FAILED(message, failure, *record);
        deliver_answer(*record, *record, nullptr, message);
      }
    }
  }
  QELMBXGW_CMD_FREE(&record);
  return type == request_type::send ? 0 : -1;
}

// The record gives the command, status the outcome and data_record the received bytes. For a
// single record they are one and the same; a pair passes its send, the deciding status and its
// receive. A null data_record leaves received data out.
void Gateway::deliver_answer(CommandBody& record, const CommandBody& status, const CommandBody* data_record,
                             MessageHeader* message) {
  const std::uint16_t type = request_of(message) ? request_of(message)->type.get() : 0;
  // The answer's data, by command.
  std::size_t size = 0;
  const Owned* data_owner = data_record ? &records_.at(const_cast<CommandBody*>(data_record)) : nullptr;
  // Only an "A" that never reached the partner comes without the area; a refusal carries it as it is.
  const bool area_sent = record.command == 'A' &&
                         !(status.status_class == status_class::refused && status.status_code == send_failed);
  if (data_record && data_record->command == '9') {
    size = received_length(*data_record, data_owner->buffer_size);
  } else if (record.command == '?' && type == request_type::inquire_channel) {
    size = inquiry_answer_size;
  } else if (area_sent) {
    size = answered_area_size;
  }
  std::uint8_t sub = sub_code::none;
  // Later lines override earlier ones: a "9" record starts as 15, but goes out as 255 when its
  // status is refused.
  if (record.command == '9') sub = sub_code::stream_data;
  if (type == request_type::open_stream && record.command == '4') sub = sub_code::stream_opened;
  if (type == request_type::close_stream && record.command == '<') sub = sub_code::stream_opened;
  if (status.status_class == status_class::more_to_come) sub = sub_code::more_to_come;
  if (status.status_class == status_class::refused) sub = sub_code::refused;

  void* block = nullptr;
  const auto whole = static_cast<std::uint32_t>(sizeof(GatewayAnswer) + size);
  // Without memory for the answer the failure is logged and the requester gets none; the callers
  // free the records all the same.
  if (const Result failure = core_getmain(MemoryKind::message, whole, &block)) {
    QELMBXGW_LOG(message->MSGTYPE, failure, message->MSGDST.data(), message->MSGSRC.data(), LogClass::error,
                 static_cast<std::uint16_t>(size), 0);
    return;
  }
  auto& answer = *static_cast<GatewayAnswer*>(block);
  answer = {.sub_code = sub,
            .status_class = status.status_class,
            .status_code = status.status_code,
            .identifier = request_of(message)->identifier.get()};

  // An accepted "6" marks the connection as open in the resource's live record, and
  // tell_disconnect reads these bits to choose its "7" notices. Any route but the channel's sets
  // the line's bit.
  if (record.command == '6' && status.status_class == status_class::accepted) {
    DirectoryEntry* served = nullptr;
    if (core_srch_rd(TerminatedName::terminated(significant(message->MSGDST.view())).data(), Search::own,
                     &served) == rc::ok) {
      if (auto* extension = static_cast<RecordHead*>(served->record.get())) {
        const std::uint8_t bit = reinterpret_cast<const NamesBody&>(record).route == route::channel
                                     ? connection::channel
                                     : connection::line;
        extension->flags = extension->flags | bit;
      }
    }
  }

  std::byte* data = static_cast<std::byte*>(block) + sizeof answer;
  // Asked before the size, because received data can be five bytes long too.
  if (data_record && data_record->command == '9') {
    std::memcpy(data, data_owner->buffer, size);
  } else if (size == inquiry_answer_size) {
    const auto& inquiry = reinterpret_cast<const InquiryBody&>(record);
    data[0] = static_cast<std::byte>(inquiry.byte.get());
    const std::uint32_t value = inquiry.value;
    // Copied as bytes because the value lies at offset 9 of the block, where a four-byte number is
    // not aligned.
    std::memcpy(data + 1, &value, sizeof value);
  } else if (area_sent) {
    copy_area_answer(reinterpret_cast<const AreaBody&>(record),
                     std::span<std::byte, answered_area_size>(data, answered_area_size));
  }

  send_answer(*message, block, whole, rc::ok);
  core_freemain(block);
}

}  // namespace qel::coproc
