/*
 * Plays the far end of the gateway's mailbox: records come in through the mailbox callback, are
 * settled by Partner::take and, where the gateway waits for them, go back from a separate thread.
 * Receives without data and data without a receive are parked per channel and matched across the
 * channels of one device. Both threads share these tables and the outgoing queue under lock_,
 * which the private methods expect to be held already. The partner object has to exist before the
 * mailbox opens.
 */
#include "coproc/qelmbxpt/partner.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coproc/gateway/records.h"
#include "platform/coprocessor/environment.h"
#include "platform/coprocessor/mailboxes.h"
#include "platform/core/node.h"
#include "qel/memory.h"

namespace qel::coproc {
namespace {

namespace env = platform::coprocessor;

// The commands that the gateway waits for, which the partner hands back later.
constexpr std::string_view handed_back = "01236:89>";
constexpr std::uint8_t cannot_open = 1;

}  // namespace

Partner::Partner(bool hands_back) {
  if (!hands_back) return;
  // Its names are none: their far pointers stay null.
  area_ = allocate<std::byte>(partner_area_size);
  if (area_) give_to_node(area_.get());
  sender_.emplace([this] { hand_back(); });
}

// A partner that hands records back lives as long as its process.
Partner::~Partner() {
  // Destroying a std::thread that is still joinable would end the process through std::terminate.
  if (sender_) sender_->detach();
}

// Checks in two steps before it writes: first that the common part lies in the block, so that the
// command can be read, then that the whole body of that command does. A command without a known
// size needs the common part alone. On a result of 1 the record is unchanged.
std::uint32_t Partner::take(std::uint32_t value) {
  CommandBody* body = Far<CommandBody>::from_value(value).get();
  const std::byte* end = body ? block_end(body) : nullptr;
  if (!end || end < reinterpret_cast<std::byte*>(body) + sizeof(CommandBody)) return 1;
  const std::size_t size = body_size(body->command).value_or(sizeof(CommandBody));
  if (end < reinterpret_cast<std::byte*>(body) + std::max(size, sizeof(CommandBody))) return 1;
  const std::scoped_lock lock(lock_);
  body->status_class = status_class::accepted;
  body->status_code = 0;
  switch (body->command) {
    case '8':
      give_channel(*reinterpret_cast<ChannelNumberBody*>(body));
      break;
    case ':':
      deliver(*reinterpret_cast<SendBody*>(body));
      break;
    case '9':
      // Accepted, with the data still to come.
      body->status_class = status_class::more_to_come;
      // A receive leaves here without reaching the common queue call below, which would hand it
      // back unfilled; fill_waiting or cancel queues it once its outcome is known.
      waiting_[body->channel].push_back(reinterpret_cast<ReceiveBody*>(body));
      fill_waiting(body->channel);
      return 0;
    case '<':
      cancel({body->channel});
      break;
    case 'A':
      reinterpret_cast<AreaBody*>(body)->area = area_.get();
      break;
    case '3':
      cancel(channels_of(reinterpret_cast<ChannelNumberBody*>(body)->device.str()));
      break;
    default:
      break;
  }
  if (handed_back.find(body->command) != std::string_view::npos) queue(body);
  return 0;
}

// Numbers run on across devices: if DEV1 asks twice at the start it gets 1 and 2, and a request
// for another device then gets 3.
void Partner::give_channel(ChannelNumberBody& body) {
  body.common.channel = next_channel_++;
  devices_[body.device.str()].push_back(body.common.channel);
}

std::vector<std::uint16_t> Partner::channels_of(const std::string& device) const {
  const auto found = devices_.find(device);
  return found == devices_.end() ? std::vector<std::uint16_t>{} : found->second;
}

// The channel and the others of its device.
std::vector<std::uint16_t> Partner::of_same_device(std::uint16_t channel) const {
  std::vector<std::uint16_t> channels{channel};
  for (const auto& [device, numbers] : devices_) {
    if (std::ranges::find(numbers, channel) == numbers.end()) continue;
    channels.insert(channels.end(), numbers.begin(), numbers.end());
  }
  return channels;
}

// Data go to a receive of the channel, or of another channel of the same device; until one waits they are
// kept for the device.
void Partner::deliver(const SendBody& body) {
  const std::byte* data = body.data.get();
  if (!data || !block_end(data) || block_end(data) < data + body.length) return;
  // The bytes are copied because the send goes back to its owner, buffer included, before a
  // receive may ask for them.
  pending_[body.common.channel].emplace_back(data, data + body.length.get());
  for (const std::uint16_t channel : of_same_device(body.common.channel)) {
    if (!waiting_[channel].empty()) return fill_waiting(channel);
  }
}

void Partner::fill_waiting(std::uint16_t channel) {
  // This reference stays good while other channels are looked up, since inserting into a std::map
  // does not move its entries.
  std::deque<ReceiveBody*>& receives = waiting_[channel];
  const std::vector<std::uint16_t> sources = of_same_device(channel);
  while (!receives.empty()) {
    const auto source =
        std::ranges::find_if(sources, [this](std::uint16_t from) { return !pending_[from].empty(); });
    if (source == sources.end()) return;
    std::deque<std::vector<std::byte>>& data = pending_[*source];
    ReceiveBody* receive = receives.front();
    receives.pop_front();
    const std::vector<std::byte>& piece = data.front();
    std::byte* room = receive->buffer.get();
    // The shorter of the two counts: 5 bytes for a buffer of 16 give a received of 5, and 20 bytes
    // give 16. One receive uses up one piece.
    const std::size_t length = std::min<std::size_t>(piece.size(), receive->size);
    if (room && block_end(room) && block_end(room) >= room + length) std::memcpy(room, piece.data(), length);
    receive->common.received = static_cast<std::uint16_t>(length);
    receive->common.status_class = status_class::accepted;
    data.pop_front();
    queue(&receive->common);
  }
}

void Partner::cancel(const std::vector<std::uint16_t>& channels) {
  for (const std::uint16_t channel : channels) {
    // The exchange empties the channel's list before its receives are queued, so none of them can
    // be filled after it was refused.
    for (ReceiveBody* receive : std::exchange(waiting_[channel], {})) {
      receive->common.status_class = status_class::refused;
      receive->common.status_code = receive_cancelled;
      queue(&receive->common);
    }
  }
}

// Without a sender thread nobody would empty the list, so the record is dropped from it at once.
void Partner::queue(CommandBody* body) {
  outgoing_.push_back(body);
  if (sender_) {
    ready_.notify_one();
  } else {
    outgoing_.clear();
  }
}

// Outside the callback, so that the gateway's mailbox may take the record while its sender still waits.
void Partner::hand_back() {
  std::unique_lock lock(lock_);
  for (;;) {
    ready_.wait(lock, [this] { return !outgoing_.empty(); });
    CommandBody* body = outgoing_.front();
    outgoing_.pop_front();
    const std::uint32_t mailbox = body->reply_mailbox;
    // The lock is let go during the send, so that take can accept further records meanwhile. The
    // mailbox number was read before, and the record is not touched after the send, as it then
    // belongs to the gateway again.
    lock.unlock();
    env::send_to_mailbox(mailbox, Far<CommandBody>(body).value());
    lock.lock();
  }
}

namespace {

Partner& partner() {
  static Partner one;
  return one;
}

}  // namespace

int serve_as_partner(std::string_view mailbox, std::uint16_t coprocessor) {
  if (!platform::attach()) {
    std::fprintf(stderr, "qelmbxpt: no node is running\n");
    return cannot_open;
  }
  env::use_coprocessor(coprocessor);
  // Its area is there before the first record comes.
  partner();
  std::uint16_t handle = 0;
  env::MailboxId id = 0;
  if (env::open_mailbox(
          mailbox, [](std::uint32_t record) { return partner().take(record); }, handle, id) != 0) {
    std::fprintf(stderr, "qelmbxpt: the mailbox %.*s cannot be opened\n", static_cast<int>(mailbox.size()),
                 mailbox.data());
    return cannot_open;
  }
  // The records are served by the callback and the sender thread. pause returns after a handled
  // signal, hence the loop.
  for (;;) pause();
}

}  // namespace qel::coproc
