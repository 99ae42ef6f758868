// A sample partner program of the co-processor's mailbox gateway: it serves the lines whose definitions
// name its mailbox. It takes every command record that comes, settles at once those that the gateway does
// not wait for, and hands the others back to the mailbox that each names: life-cycle commands accepted,
// channel numbers given out per device, the data of each send put into a waiting receive of the device,
// waiting receives handed back unfilled on a cancel or the device's stop, and an area of its own, whose
// names are all empty.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "coproc/gateway/records.h"
#include "qel/memory.h"

namespace qel::coproc {

class Partner {
 public:
  // Without `hands_back` nothing goes back and it has no area, for a test of what it makes of any record.
  explicit Partner(bool hands_back = true);
  ~Partner();
  Partner(const Partner&) = delete;
  Partner& operator=(const Partner&) = delete;

  // One record that came to the mailbox, as the far value of its body; a record or buffer that does not
  // lie whole in core memory is not touched. 0, or 1 for a record that is not there.
  std::uint32_t take(std::uint32_t record);

 private:
  void give_channel(ChannelNumberBody& body);
  std::vector<std::uint16_t> channels_of(const std::string& device) const;
  std::vector<std::uint16_t> of_same_device(std::uint16_t channel) const;
  void deliver(const SendBody& body);
  void fill_waiting(std::uint16_t channel);
  void cancel(const std::vector<std::uint16_t>& channels);
  void queue(CommandBody* body);
  void hand_back();

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<CommandBody*> outgoing_;
  std::map<std::uint16_t, std::deque<ReceiveBody*>> waiting_;
  std::map<std::uint16_t, std::deque<std::vector<std::byte>>> pending_;
  std::map<std::string, std::vector<std::uint16_t>> devices_;
  std::uint16_t next_channel_ = 1;
  CorePtr<std::byte> area_;
  std::optional<std::thread> sender_;
};

// Opens the mailbox and serves it until the process is ended. 0 only if it never could open it.
int serve_as_partner(std::string_view mailbox, std::uint16_t coprocessor);

}  // namespace qel::coproc
