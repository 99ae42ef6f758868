// QELFSU00, the operator's front end to the maintenance of record files.
#include "qel/panel_server.h"
#include "queues/qelfsu00/file_screen.h"

namespace qel::queues {
namespace {

constexpr Operation screen_output{operation_code::screen_output};

class FileUtility : public PanelServer {
 public:
  FileUtility() : PanelServer("QELFSU00.QELNODE") {}

 private:
  void serve_screen(Message input) override {
    ScreenData& data = *screen_data(*input);
    if (data.header.SDBFUNC == ScreenFunction::left) {
      if (sessions_ > 0) --sessions_;
      return;
    }
    if (data.carried().empty()) ++sessions_;

    const LogDetails details{.origin = input->MSGSRC.view(), .destination = input->MSGDST.view()};
    FileScreen screen(*this, data);
    const std::optional<ScreenOutput> output = screen.serve();
    if (!output) return log(MessageType::screen_input, msg::unknown_file_panel, details);
    if (const Result failure = answer_screen(*input, *output)) log(screen_output, failure, details);
  }

  Timeout wait_time() const override { return sessions_ == 0 ? usual_idle_time : forever; }
  void drain(Message message) override { refuse(std::move(message), rc::stopping); }

  unsigned sessions_ = 0;
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::FileUtility().run(argc, argv); }
