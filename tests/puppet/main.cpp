// A server that misbehaves on request, for tests of the node's supervision. Its start text, and the text
// of each request, says what it does; any other request is answered with the text of its start.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "qel/resource.h"

namespace qel {
namespace {

class Puppet : public Server {
 public:
  Puppet() : Server("PUPPET.QELNODE") {}

  // After "linger" the process purges at once but goes on living, as one whose exit is slow.
  bool lingers() const { return lingers_; }

 private:
  Result on_start(const Start& start) override {
    start_text_ = start.text;
    act(start.text);
    if (!start.text.starts_with("refuse")) return rc::ok;
    const int count = count_start();
    return start.text == "refuse" || (start.text == "refuse twice" && count <= 2) ? rc::bad_argument : rc::ok;
  }

  // How often a program of this name has been started on this node, this time included. The count lies in
  // the file "starts.NAME" of the node's directory.
  int count_start() const {
    const std::string path =
        std::string(std::getenv("QEL_NODE")) + "/starts." + std::string(resource_part(name()));
    int count = 0;
    std::ifstream(path) >> count;
    std::ofstream(path) << ++count;
    return count;
  }

  void on_started() override {
    if (start_text_ == "crash when started") act("crash");
  }

  void serve(Message request) override {
    act(as_text(request->data()));
    if (as_text(request->data()) == "linger") {
      lingers_ = true;
      end();
    }
    Message reply = with_new_data(*request, start_text_.size());
    copy_bytes(reply->data(), text_bytes(start_text_));
    answer(std::move(reply), rc::ok);
  }

  void act(std::string_view order) const {
    constexpr std::size_t hoard = 100'000;
    if (order == "crash") _exit(3);
    if (order == "hold the lock") {
      // Until the test kills this process.
      Locked held(entry().lock);
      held.pass_on();
    }
    if (order == "hold the lock" || order == "hang") {
      const auto memory = allocate<char>(hoard);
      raise(SIGSTOP);
    }
  }

  std::string start_text_;
  bool lingers_ = false;
};

}  // namespace
}  // namespace qel

int main(int argc, char** argv) {
  qel::Puppet puppet;
  const int exit_code = puppet.run(argc, argv);
  while (puppet.lingers()) pause();
  return exit_code;
}
