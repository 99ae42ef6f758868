// QELNBR00, the NetBIOS transport. Its main thread is the frame's; this says what is NetBIOS's own.
#include "transport/qelnbr00/adapter.h"

namespace qel::transport {
namespace {

class NetbiosTransport final : public Transport {
 public:
  NetbiosTransport() : Transport("QELNBR00.QELNODE") {}

 private:
  std::unique_ptr<Carrier> carrier_for(Link& link) override {
    return std::make_unique<Adapter>(link, parameters_, watch());
  }

  Result prepare(const Start& start) override {
    parameters_.apply(start.text);
    const NodeSegment* node = locate_segment<NodeSegment>();
    if (!node) return nb_log(rc::segment_missing, {name()}, {Phrase::node_segment});
    if (node->state != core_level) return nb_log(rc::core_not_running, {name()});
    segment_ = locate_segment<NetbiosSegment>();
    if (!segment_) return nb_log(rc::segment_missing, {name()}, {Phrase::netbios_segment});
    set_running_count(1);
    return rc::ok;
  }

  void on_stopped() override { set_running_count(0); }

  // Start parameters that change.
  void serve_other(Message message) override {
    if (message->MSGTYPE == MessageType::data) {
      parameters_.apply(as_text(message->data()));
    } else {
      refuse(std::move(message), rc::not_served);
    }
  }

  Timeout restart_interval() const override { return parameters_.restart_interval(); }

  // A node has one such transport. Counting up and down instead would go wrong after a kill.
  void set_running_count(std::uint16_t count) const {
    const Locked lock(segment_->head.lock);
    segment_->counter = count;
  }

  Parameters parameters_;
  NetbiosSegment* segment_ = nullptr;
};

}  // namespace
}  // namespace qel::transport

int main(int argc, char** argv) { return qel::transport::NetbiosTransport().run(argc, argv); }
