// QELCBR00, the node's own control-block resource.
#include "runtime/system/control_blocks/service.h"

namespace qel::system {
namespace {

// Hands each message on, with its ownership, to the request handling that co-processors share;
// ServiceHost::node selects the node's wider set of commands.
class ControlBlockServer : public Server {
 public:
  ControlBlockServer() : Server(system_name::control_blocks, usual_idle_time) {}

 private:
  void serve(Message message) override {
    serve_control_block_message(*this, ServiceHost::node, std::move(message));
  }
};

}  // namespace
}  // namespace qel::system

int main(int argc, char** argv) { return qel::system::ControlBlockServer().run(argc, argv); }
