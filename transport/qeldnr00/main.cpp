// QELDNR00, the DECnet transport. Its main thread is the frame's; this says what is DECnet's own: the
// interface must be present for this node.
#include "qel/transport/msg.h"
#include "transport/qeldnr00/network_block.h"

namespace qel::transport {
namespace {

class DecnetTransport final : public Transport {
 public:
  DecnetTransport() : Transport("QELDNR00.QELNODE") {}

 private:
  std::unique_ptr<Carrier> carrier_for(Link& link) override {
    return std::make_unique<NetworkBlock>(link, watch());
  }

  Result prepare(const Start& start) override {
    decnet::dnet_this_node(this_node().view());
    if (Dnet::present()) return rc::ok;
    return tp_log(transport::msg::decnet_absent, {start.sender, name(), name()});
  }
};

}  // namespace
}  // namespace qel::transport

int main(int argc, char** argv) { return qel::transport::DecnetTransport().run(argc, argv); }
