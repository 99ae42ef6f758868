// A server that misbehaves on request, for tests of the node's supervision. Its start text, and the text
// of each request, says what it does; any other request is answered with the text of its start.
#include <unistd.h>

#include <csignal>

#include "qel/resource.h"

namespace qel {
namespace {

class Puppet : public Server {
 public:
  Puppet() : Server("PUPPET.QELNODE") {}

 private:
  Result on_start(const Start& start) override {
    start_text_ = start.text;
    act(start.text);
    return start.text == "refuse" ? rc::bad_argument : rc::ok;
  }

  void on_started() override {
    if (start_text_ == "crash when started") act("crash");
  }

  void serve(Message request) override {
    act(as_text(request->data()));
    Message reply = with_new_data(*request, start_text_.size());
    copy_bytes(reply->data(), text_bytes(start_text_));
    answer(std::move(reply), rc::ok);
  }

  void act(std::string_view order) const {
    constexpr std::size_t hoard = 100'000;
    if (order == "crash") _exit(3);
    if (order == "hold the lock") entry().lock.lock();
    if (order == "hold the lock" || order == "hang") {
      const auto memory = allocate<char>(hoard);
      raise(SIGSTOP);
    }
  }

  std::string start_text_;
};

}  // namespace
}  // namespace qel

int main(int argc, char** argv) { return qel::Puppet().run(argc, argv); }
