// QELSUUC0, the operator utility for backing up, restoring, reloading and verifying queues.
#include "qel/panel_server.h"
#include "qel/queues/insert.h"
#include "queues/command_screen/command_screen.h"
#include "queues/qelsuuc0/qelsuuc0_screens.h"
#include "queues/service/serving.h"

namespace qel::queues {
namespace {

constexpr std::string_view view_name = screen::view::QELSUV19;

using Panel = screen::QELSUD19;

constexpr CommandWord<MaintenanceFunction> commands[] = {
    {"%BACKUP", MaintenanceFunction::backup},  {"%RESTORE", MaintenanceFunction::restore},
    {"%ORGANIZ", MaintenanceFunction::reload}, {"%ERASE", MaintenanceFunction::replace},
    {"%VERIFY", MaintenanceFunction::verify},
};

std::vector<LogInsert> inserts_for(const MaintenanceRequest& answer, const Text<8>& command) {
  const auto text = [&](std::size_t index) { return answer.texts[index].str(); };
  switch (answer.result) {
    case rc::function_not_valid:
      return {command.str(), insert::maintenance_utility};
    case rc::queue_in_use:
      return {answer.name.str()};
    case rc::no_buffer:
      return {insert::maintenance_utility};
    case rc::write_error:
    case rc::read_error:
    case rc::open_error:
    case rc::seek_error:
      return {four_digits(answer.detail), text(0)};
    case rc::file_open_failed:
    case rc::element_differs:
      return {text(0)};
    case rc::index_differs:
      return {four_wide(answer.detail), text(0)};
    case rc::partly_restored:
      return {text(0),
              text(1),
              text(2),
              text(3),
              four_wide(answer.detail),
              answer.duplicates == 0 ? "" : four_wide(answer.duplicates)};
    case rc::reloaded_with_counts:
      return {four_wide(answer.detail), four_wide(answer.duplicates)};
    default:
      return {};
  }
}

class MaintenanceUtility : public PanelServer {
 public:
  MaintenanceUtility() : PanelServer("QELSUUC0.QELNODE") {}

 private:
  void serve_screen(Message input) override {
    ScreenData& screen = *screen_data(*input);
    Panel panel;
    copy_bytes(writable_bytes_of(panel), screen.panel());
    MessageLine message =
        input->MSGRC != rc::ok ? MessageLine{input->MSGRC} : run_command(screen.header, panel);
    // A session that has gone is no reason to end.
    answer_screen(*input, ScreenAnswer().make(screen.header, panel, std::move(message)));
  }

  // An operator who comes too late is told so on his panel.
  void drain(Message message) override {
    message->MSGRC = rc::stopping;
    serve(std::move(message));
  }

  MessageLine run_command(const ScreenHeader& header, const Panel& panel) const {
    if (header.SDBFUNC != ScreenFunction::input) return {};
    if (header.SDBVIEW != view_name) return {rc::wrong_view};
    if (header.SDBCMD.blank()) return {};
    if (!is_queue_name(panel.RESNAME)) return {rc::bad_queue_name};

    MaintenanceRequest request{
        .name = panel.RESNAME, .directory = panel.DIRECTRY, .result = rc::function_not_valid};
    if (const auto function = command_of(header.SDBCMD, commands)) {
      request.function = *function;
      Call maintenance = call(panel.RESNAME.view());
      QEL_TQ_RES_MAINT(&maintenance, &request);
    }
    return {request.result, inserts_for(request, header.SDBCMD)};
  }
};

}  // namespace
}  // namespace qel::queues

int main(int argc, char** argv) { return qel::queues::MaintenanceUtility().run(argc, argv); }
