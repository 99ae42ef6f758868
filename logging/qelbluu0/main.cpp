// QELBLUU0, the browse screen of the base-logger file.
#include "logging/qelbluu0/browse_screen.h"
#include "qel/record_template.h"

namespace qel::logging {
namespace {

class BrowseUtility : public PanelServer {
 public:
  BrowseUtility() : PanelServer("QELBLUU0") {}

 private:
  void serve_screen(Message input) override {
    ScreenData& data = *screen_data(*input);
    if (input->MSGRC != rc::ok || data.header.SDBFUNC != ScreenFunction::input ||
        data.header.SDBVIEW != browse_view) {
      return show_unchanged(*input, input->MSGRC);
    }
    BrowseScreen screen(data);
    const Result message = browse(*this, screen);
    TemplateOptions layout = template_of<BrowsePanel>().options();
    show(*input, screen.output(message), &layout);
  }

  void drain(Message message) override {
    if (message->MSGTYPE != MessageType::screen_input) return PanelServer::drain(std::move(message));
    message->MSGRC = rc::stopping;
    serve(std::move(message));
  }

  void show_unchanged(MessageHeader& input, Result message) {
    ScreenData& data = *screen_data(input);
    ScreenHeader header = data.header;
    header.SDBPDLEN = data.panel().size();
    header.SDBCALEN = data.carried().size();
    header.SDBMSGNO = message;
    show(input, {&header, data.panel().data(), data.carried().data()});
  }
};

}  // namespace
}  // namespace qel::logging

int main(int argc, char** argv) { return qel::logging::BrowseUtility().run(argc, argv); }
