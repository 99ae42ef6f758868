// QELCBR01 prints reports on the control blocks of the running node and of its configuration files.
#include "node/qelcbr01/labels.h"
#include "node/qelcbr01/reporter.h"

namespace qel::reports {
namespace {

class ReportServer : public Server {
 public:
  ReportServer() : Server(system_name::control_block_reports, usual_idle_time) {}

 private:
  Result on_start(const Start&) override {
    texts_ = ReportTexts("QELCBR01.MSG", label::count);
    if (*texts_[label::product] == '\0') log(op::none, rc::message_file_unreadable);
    return rc::ok;
  }

  // A command is answered whether or not its sender has asked for that.
  void serve(Message message) override {
    if (message->MSGTYPE != MessageType::control_block_utility) return Server::serve(std::move(message));
    message->MSGRC = carry_out(*message);
    message->drop_data();
    QEL_CMD_RESP(message.release());
  }

  Result carry_out(MessageHeader& message) const {
    const auto* body = message.body<ControlBlockCommand>();
    if (!body) return rc::bad_argument;
    if (message.needs_conversion()) {
      const Result failure =
          system::convert_record(message.data(), system_template::control_block_command, Direction::decode);
      if (failure) return failure;
    }
    Command command(*this, *body, message.MSGSRC);
    if (const Result failure = command.validate()) return failure;
    return Reporter(*this, texts_, command).run();
  }

  void drain(Message message) override {
    log(message->MSGTYPE, rc::unknown_body_kind, {.origin = message->MSGSRC.view()});
  }

  ReportTexts texts_;
};

}  // namespace
}  // namespace qel::reports

int main() { return qel::reports::ReportServer().run(); }
