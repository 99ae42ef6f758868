// The mailbox gateway of a co-processor: a task between the system's messages and the lines and devices
// whose programs are partners reached through mailboxes. It turns each request for such a resource into a
// command record for the partner, turns the records that come back into answers, and starts and stops the
// lines and devices with their partners.
//
// Records and their buffers are the gateway's own: it frees only the blocks that it allocated for a record,
// never what a partner has written into one, and it trusts no pointer that a partner leaves but the area of
// an "A" record, which it reads only where it lies whole in core memory. A request message is freed once,
// when the last record that stands for it is gone. A record that a partner still holds is never freed on a
// guess: it is detached and freed when it comes back, or at the gateway's end.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "coproc/gateway/records.h"
#include "platform/coprocessor/mailboxes.h"
#include "qel/coproc/msg.h"
#include "qel/core.h"

namespace qel::coproc {

// What a request to a served resource holds, after the data part's length.
struct GatewayRequest {
  U16 reserved_0;
  U32 identifier;  // comes back in every answer
  U16 type;
};
QEL_ASSERT_SIZE(GatewayRequest, 8);

inline constexpr std::uint8_t answer_marker = 255;

// What every answer begins with; the command's data follow.
struct GatewayAnswer {
  U8 marker = answer_marker;
  U8 sub_code;
  char status_class = 0;
  char status_code = 0;
  U32 identifier;
};
QEL_ASSERT_SIZE(GatewayAnswer, 8);

namespace request_type {
inline constexpr std::uint16_t connect = 1, disconnect = 2, connect_waiting = 3, notify = 4, open_stream = 5,
                               close_stream = 6, notify_channel = 7, send_and_receive = 8, send = 9,
                               query = 10, cancel = 11, set_with_data = 12, inquire = 13, inquire_line = 14,
                               set_line = 15, set_byte = 16, set_value = 17, inquire_channel = 18, area = 19;
inline constexpr std::uint16_t first = connect, last = area;
}  // namespace request_type

namespace sub_code {
inline constexpr std::uint8_t none = 0, more_to_come = 1, stream_opened = 14, stream_data = 15, refused = 255;
}

// The routes of a record: to a line, to a device, or to a device's stream.
namespace route {
inline constexpr std::uint16_t line = 1, channel = 2, stream = 3;
}

// The connection flags in the low byte of a served resource's live-record flags.
namespace connection {
inline constexpr std::uint8_t line = 0x01, channel = 0x04, stream = 0x08;
}

inline constexpr std::uint16_t no_channel = 0xFFFF;
// The status code of a record that could not be sent to its partner.
inline constexpr char send_failed = '9';
// What the dispatcher gives when the gateway's own stop has completed, which ends the loop.
inline constexpr Result stop_completed = msg::gateway_stopped;
namespace reject_reason {
inline constexpr std::uint16_t bad_request = 1, stopping = 2;
}
// The far value of a record's request once that has been answered elsewhere; it is never a pointer.
inline constexpr std::uint32_t detached_request = 0xFFFFFFFF;
inline constexpr std::size_t stream_receives = 10;
inline constexpr std::size_t answered_area_size = 532;

class Gateway {
 public:
  Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  int QELMBXGW_MAIN(int argc, char** argv);

  // Takes one record that a partner hands back, at the mailbox's own thread; 0, or 1 for a value that
  // names none of the gateway's records.
  std::uint32_t MBX_ANSWER_CALLBACK(std::uint32_t record);

 private:
  // What the gateway keeps for each record it made.
  struct Owned {
    void* block = nullptr;             // header and body
    std::optional<char> allocated_as;  // its command at allocation
    void* second = nullptr;            // of "0" and "2"
    std::byte* buffer = nullptr;       // data to send, or room to receive
    std::uint16_t buffer_size = 0;
    MessageHeader* request = nullptr;
    bool detached = false;  // freed when it comes back
  };

  // One channel of a started device.
  struct Channel {
    TerminatedName device;
    std::uint16_t first = 0, second = no_channel;
    platform::coprocessor::MailboxId partner = 0;
    TerminatedName starter;
    std::uint16_t first_word = 0, second_word = 0;
  };

  // Of the message in hand.
  struct Handled {
    MessageType type = MessageType::none;
    TerminatedName sender, destination;
    std::uint32_t sequence = 0;
    bool ack_wanted = false;
  };

  // Start-up, loop and the core calls on behalf of a message.
  [[noreturn]] void stop_task();
  [[noreturn]] void end_after_failure(Result acknowledged, Result logged_message, std::uint16_t number,
                                      bool insert, int undo);
  void QELMBXGW_LOOP();
  Result QELMBXGW_TAKE_MSG(MessageHeader** message, Timeout wait);
  bool wait_for_queue(const std::function<bool()>& latched);
  Result QELMBXGW_LOG(Operation operation, std::uint16_t message, const char* destination, const char* origin,
                      LogClass log_class, std::uint16_t number, int inserts, std::uint32_t first = 0,
                      std::uint32_t second = 0);
  void QELMBXGW_ADDRESS(std::string_view sender, std::string_view target, const MessageHeader* message);
  void QELMBXGW_REJECT(MessageHeader* message, std::uint16_t reason);
  void QELMBXGW_START_ACK(const MessageHeader& start, Result result);
  Result QELMBXGW_START_SERVED(Kind kind);
  void QELMBXGW_END_RES();
  void refill_spares();
  bool spare_available() const;
  void free_message(MessageHeader* message);

  // Requests.
  Result QELMBXGW_DISPATCH(MessageHeader* message);
  Result QELMBXGW_CMD_ALLOC(CommandBody** record, char command);
  void QELMBXGW_CMD_FREE(CommandBody** record);
  void hold_request(CommandBody& record, MessageHeader* message);
  void detach(CommandBody& record);
  void release_record(CommandBody*& record, MessageHeader* message);
  void forget(CommandBody& record);
  platform::coprocessor::MailboxId QELMBXGW_PARTNER(const DirectoryEntry& served, Operation operation,
                                                    const char* destination, const char* sender);
  void QELMBXGW_SEND_FAILED(const MessageHeader* message, std::uint16_t result, CommandBody& record);
  void QELMBXGW_ERROR_ANSWER(MessageHeader* message, Result code, bool free);
  void send_answer(const MessageHeader& message, const void* answer, std::uint32_t length,
                   Result result_word);
  bool send_receive(MessageHeader* message, const CommandBody& sender_side,
                    platform::coprocessor::MailboxId partner, std::uint16_t channel, std::uint16_t size,
                    std::uint16_t send_word);
  Channel* QELMBXGW_CHANNEL_FIND(std::string_view device);
  void QELMBXGW_CHANNEL_ADD(const Channel& channel);
  Result QELMBXGW_CHANNEL_DROP(std::string_view device);
  void serve_request(MessageHeader* message);
  std::uint16_t send_record(platform::coprocessor::MailboxId partner, CommandBody& record);
  void cancel_stream(CommandBody& settled, MessageHeader* message, const Channel& channel);
  void cancel_earlier(MessageHeader* message);
  CommandBody* MBX_LIST_FIND_REQUEST(std::uint32_t identifier, std::string_view requester);
  std::size_t MBX_LIST_MARK_DEAD(platform::coprocessor::MailboxId partner, std::uint16_t channel,
                                 char command, char code);
  void MBX_LIST_PURGE(platform::coprocessor::MailboxId partner, std::uint16_t channel);
  void MBX_CHANNEL_PURGE(const Channel& channel);

  // Answers.
  int QELMBXGW_ANSWER(CommandBody* record);
  CommandBody* pair_of(const CommandBody& record);
  void deliver_answer(CommandBody& record, const CommandBody& status, const CommandBody* data_record,
                      MessageHeader* message);
  void answer_waiting();

  // Life cycle.
  void QELMBXGW_START(MessageHeader* message);
  Result QELMBXGW_STOP(MessageHeader* message);
  Result QELMBXGW_LIFE_CMD(DirectoryEntry& served, char command, std::uint16_t channel, std::uint16_t second,
                           int ack_mode);
  Result QELMBXGW_WAIT_ANSWER(CommandBody& record);
  void QELMBXGW_LIFE_ACK(Result code, int ack_mode);
  void QELMBXGW_START_RES(std::string_view name);
  void QELMBXGW_DROP_RES(std::string_view name);
  void free_life_record();
  Result start_line(DirectoryEntry& line);
  Result start_device(DirectoryEntry& device);
  Result tell_disconnect(DirectoryEntry& served);
  void stop_line(DirectoryEntry& line);
  void finish_line(DirectoryEntry& line);
  void stop_device(DirectoryEntry& device);
  void stop_all(DirectoryEntry* first, Result& accumulator);
  Result finish();
  void accumulate(Result code);
  void acknowledge(const Handled& handled, Result code);

  // The chains of started lines (from the gateway's live record) and of a line's started devices.
  DirectoryEntry* own_entry() const { return own_block_.entry.get(); }
  bool running(const DirectoryEntry& entry) const;
  bool unlink_line(DirectoryEntry& line, bool& had_successor);
  bool unlink_device(DirectoryEntry& line, DirectoryEntry& device, bool& had_successor);

  std::string own_name_;
  TerminatedName own_text_;
  ResourceBlock own_block_{};
  ResourceBlock sender_block_{}, target_block_{};
  ParameterBlock block_{};
  std::uint8_t task_ = 0;
  std::uint16_t extension_ = 0;
  std::uint16_t mailbox_handle_ = 0xFFFF;
  platform::coprocessor::MailboxId mailbox_id_ = 0;
  std::optional<std::uint8_t> timer_;
  bool timer_armed_ = false;
  void* spares_[2] = {};
  MessageHeader* ahead_ = nullptr;  // taken off the queue by a wait, handed out first

  RecordList sent_, answered_, held_;
  std::map<CommandBody*, Owned> records_;
  std::mutex known_lock_;
  std::set<const CommandBody*> known_;  // the keys of records_, for the callback
  std::map<MessageHeader*, int> holders_;
  std::set<MessageHeader*> refused_;
  std::vector<Channel> channels_;  // in start order

  Handled handled_;
  Handled cascade_;
  bool cascade_active_ = false;
  bool channel_stops_sent_ = false;
  bool finished_ = false;
  Result accumulator_ = rc::ok;
  CommandBody* life_record_ = nullptr;
};

}  // namespace qel::coproc
