// QELTQUR0: shows an operator who uses a transaction queue, and clears what users have left locked.
#include "qel/panel_server.h"
#include "qel/queues/insert.h"
#include "qel/record_template.h"
#include "queues/qeltqur0/user_session.h"

namespace qel::queues {
namespace {

class QueueUserUtility : public SessionServer<UserSession> {
 public:
  QueueUserUtility() : SessionServer("QELTQUR0.QELNODE") {}

 private:
  void serve_screen(Message input) override {
    UserScreen screen(*screen_data(*input));
    if (screen.header.SDBFUNC == ScreenFunction::left || screen.header.SDBCMD == "%EXIT") {
      return forget_session_of(*input);
    }
    const Result message = session_of(*input).serve(screen);
    ScreenOutput output = screen.output(message);
    const Insert utility_name = Insert::message(insert::queue_user);
    if (message == rc::command_not_known) {
      screen.header.SDBINSCNT = 1;
      output.inserts = &utility_name;
    }
    TemplateOptions layout = template_of<UserPanel>().options(true);
    if (const Result failure = answer_screen(*input, output, &layout)) {
      log(input->MSGTYPE, failure, {.origin = input->MSGSRC.view()});
      end(failure);
    }
  }

  Result on_stop() override {
    SessionServer::on_stop();
    return _EDITSTOP();
  }
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::QueueUserUtility().run(argc, argv); }
