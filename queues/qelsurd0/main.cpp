// QELSURD0: lets operators browse and edit the records of transaction queues, and empty a queue.
#include "qel/panel_server.h"
#include "queues/qelsurd0/record_session.h"

namespace qel::queues {
namespace {

// Hands each screen to the sender's session and sends back the panel that the session filled in.
class RecordScreens : public SessionServer<RecordSession> {
 public:
  RecordScreens() : SessionServer("QELSURD0.QELNODE") {}

 private:
  void serve_screen(Message input) override {
    if (input->MSGRC != rc::ok) return;
    ScreenData& screen = *screen_data(*input);
    ScreenHeader& header = screen.header;
    header.SDBPDLEN = static_cast<std::uint32_t>(screen.panel().size());

    const Outcome outcome = session_of(*input).serve(screen);
    // A message with inserts goes out in its QEL_XMSG form, and the count set next tells how many
    // there are.
    header.SDBMSGNO = outcome.inserts.empty() ? outcome.message : QEL_XMSG(outcome.message);
    header.SDBINSCNT = static_cast<std::uint16_t>(outcome.inserts.size());
    const Result failure =
        answer_screen(*input, {&header, screen.panel().data(), nullptr, outcome.inserts.data()});
    if (failure) log(record_screens, failure, {.origin = input->MSGSRC.view()});
    // A session whose answer could not be sent is forgotten as well, so it does not go on from a
    // screen the operator may not have seen.
    if (failure || outcome.ends_session) forget_session_of(*input);
  }
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::RecordScreens().run(argc, argv); }
