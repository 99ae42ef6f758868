// A resource that answers each request with its text in capitals. The node starts it on demand, and it
// ends again when it has been idle for IDLE milliseconds (a start parameter).
#include <qel/common.h>
#include <qel/resource.h>

#include <cctype>
#include <charconv>

namespace {

class EchoServer : public qel::Server {
 public:
  EchoServer() : Server("ECHO.QELNODE") {}

 private:
  qel::Result on_start(const qel::Start& start) override {
    const qel::StartParameters parameters(start.text);
    if (parameters.status("IDLE") == qel::rc::keyword_absent) return parameters.result();
    const std::string idle = parameters.text("IDLE");
    const char* const end = idle.data() + idle.size();
    const bool valid = !idle.empty() && std::from_chars(idle.data(), end, idle_time_).ptr == end;
    return valid ? qel::rc::ok : qel::rc::bad_argument;
  }

  qel::Timeout wait_time() const override { return idle_time_; }

  void serve(qel::Message request) override {
    if (request->MSGTYPE != qel::MessageType::request) {
      qel::refuse(std::move(request), qel::rc::not_served);
      return;
    }
    std::string text(qel::as_text(request->data()));
    for (char& letter : text) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));

    qel::Call block = call(request->MSGSRC.view());
    block.sequence = request->sequence;
    const qel::ReplyBlock reply{.length = static_cast<std::uint32_t>(text.size()), .data = text.data()};
    qel::QEL_REPLY(&block, &reply);
  }

  qel::Timeout idle_time_ = qel::usual_idle_time;
};

}  // namespace

int main(int argc, char** argv) { return EchoServer().run(argc, argv); }
