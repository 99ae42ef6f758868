// QELNBR00, the NetBIOS transport. This is its main thread, which starts, restarts and stops the adapters.
#include <algorithm>
#include <list>

#include "transport/qelnbr00/adapter.h"

namespace qel::transport {
namespace {

constexpr Timeout command_timeout = 300'000;

class NetbiosTransport : public Server {
 public:
  NetbiosTransport() : Server(transport_name) {}

 private:
  struct Restart {
    DirectoryEntry* adapter;
    bool asked = false;
  };

  Result on_start(const Start& start) override {
    parameters_.apply(start.text);
    const NodeSegment* node = locate_segment<NodeSegment>();
    if (!node) return nb_log(rc::segment_missing, {name()}, {Phrase::node_segment});
    if (node->state != core_level) return nb_log(rc::core_not_running, {name()});
    segment_ = locate_segment<NetbiosSegment>();
    if (!segment_) return nb_log(rc::segment_missing, {name()}, {Phrase::netbios_segment});
    set_running_count(1);

    // An adapter that fails has logged why, and does not keep the others from working.
    for (DirectoryEntry* adapter : adapter_blocks()) {
      if (!adapter->status.has(Status::automatic)) continue;
      if (const Result failure = ask(MessageType::start, *adapter)) {
        nb_log(failure, {name(), " ", adapter->name});
        continue;
      }
      while (Message command = take(no_wait, name()).message) serve(std::move(command));
      take(command_timeout, adapter->name.view());
    }
    return rc::ok;
  }
  bool logs_failed_start() const override { return false; }

  void serve(Message message) override {
    DirectoryEntry* addressee = own_adapter(message->MSGDSTCB);
    if (message->MSGTYPE == MessageType::start && addressee) {
      start_adapter(*addressee, std::move(message));
    } else if (message->MSGTYPE == MessageType::start_ack) {
      restart_answered(*message);
    } else if (message->MSGTYPE != MessageType::data) {
      refuse(std::move(message), rc::not_served);
    } else if (resource_part(message->MSGSRC) == resource_part(transport_name)) {
      note_restart(*message);
    } else {
      parameters_.apply(as_text(message->data()));
    }
  }

  void start_adapter(DirectoryEntry& block, Message start) {
    if (const Result refusal = QEL_START_CB(&block, start.get())) return tp_answer(std::move(start), refusal);
    // The thread of its last life has purged the block, and is about to end.
    adapters_.erase(&block);
    adapters_.try_emplace(&block, block, parameters_, watch_).first->second.launch(std::move(start));
  }

  void note_restart(const MessageHeader& notice) {
    const auto* block = notice.from_other_node() ? nullptr : notice.body<Far<DirectoryEntry>>();
    if (DirectoryEntry* adapter = block ? own_adapter(*block) : nullptr) restarts_.push_front({adapter});
  }

  Timeout wait_time() const override { return restarts_.empty() ? forever : parameters_.restart_interval(); }

  bool on_idle() override {
    restarts_.remove_if([this](Restart& restart) {
      if (restart.asked) return false;
      const Result result = ask(MessageType::start, *restart.adapter);
      restart.asked = result == rc::ok;
      return result == rc::start_refused;
    });
    return false;
  }

  void restart_answered(const MessageHeader& answer) {
    const auto found = std::ranges::find_if(restarts_, [&](const Restart& restart) {
      return restart.asked && restart.adapter == answer.MSGSRCCB;
    });
    if (found == restarts_.end()) return;
    found->asked = false;
    if (answer.MSGRC == rc::ok || answer.MSGRC == rc::start_refused) restarts_.erase(found);
  }

  Result on_stop() override {
    int unanswered = 0;
    for (const auto& [block, adapter] : adapters_) unanswered += ask(MessageType::stop, *block) == rc::ok;
    while (unanswered > 0) {
      Taken taken = take(forever);
      if (!taken.message && taken.result != rc::woken) break;
      if (taken.message && taken.message->MSGTYPE == MessageType::stop_ack &&
          own_adapter(taken.message->MSGSRCCB)) {
        --unanswered;
      }
      refuse(std::move(taken.message), rc::stopping);
    }
    adapters_.clear();
    set_running_count(0);
    return rc::ok;
  }

  Result ask(MessageType command, const DirectoryEntry& adapter) const {
    return tp_request(command, name(), adapter.name.view(), true, command_timeout);
  }

  std::vector<DirectoryEntry*> adapter_blocks() const { return blocks_under(entry(), Kind::adapter); }

  // Null unless the pointer leads to an adapter of this transport.
  DirectoryEntry* own_adapter(Far<DirectoryEntry> block) const {
    return std::ranges::count(adapter_blocks(), block.shared()) != 0 ? block.get() : nullptr;
  }

  // A node has one such transport. Counting up and down instead would go wrong after a kill.
  void set_running_count(std::uint16_t count) const {
    const std::scoped_lock lock(segment_->head.lock);
    segment_->counter = count;
  }

  Parameters parameters_;
  NetbiosSegment* segment_ = nullptr;
  NodeWatch watch_{transport_name};
  std::list<Restart> restarts_;
  std::map<DirectoryEntry*, Adapter> adapters_;
};

}  // namespace
}  // namespace qel::transport

int main(int argc, char** argv) { return qel::transport::NetbiosTransport().run(argc, argv); }
