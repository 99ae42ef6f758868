// UI requests as they come from applications on any node: a request of each type with any body, executed
// by the UI thread on a started toolkit, then a panel event of any body taken apart by an application.
// Whatever the bytes say, a request is answered or refused and nothing reads beyond what came.
#include <cstdlib>

#include "qel/ui.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"
#include "ui/qeluilib/server.h"

namespace {

using namespace qel;

constexpr MessageType types[] = {ui::connect_request,   ui::disconnect_request, ui::message_request,
                                 ui::display_request,   ui::get_panel_request,  ui::panel_action_request,
                                 ui::user_exit_request, ui::alert_request,      MessageType::notification};

// The windows of one UI thread, started once on the offscreen platform.
struct Windows {
  Windows() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    anchor = WinInitialize(0);
    queue = WinCreateMsgQueue(anchor, 100);
    if (PyxStart(&anchor, &queue, nullptr) != toolkit_code::done) std::abort();
    ui::UiServer::instance().own_name = "QELUIR00.NODEA";
  }
  test::BareNode node;
  AnchorBlock anchor = 0;
  QueueHandle queue = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Windows windows;
  fuzz::Input input(data, size);
  const MessageType type = types[input.byte() % std::size(types)];
  const ByteView body = input.rest();
  Message request = new_message(type, "APP.NODEA", "QELUIR00.NODEA", body);
  if (!request) return 0;
  request->MSGFLAGS.set(MessageFlag::answer_wanted);
  ui::execute(request.release());

  // The same bytes as a panel event that an application receives.
  Call block("APP.NODEA", "APPUI.NODEA", no_wait);
  block.type = ui::panel_event;
  block.length = static_cast<std::uint32_t>(body.size());
  ui::ReceiveArea area{
      .size = 1280, .data = const_cast<std::byte*>(body.data()), .information = "QELUIR00.NODEA"};
  ui::ReceiveArea* given = &area;
  (void)ui::QEL_UI_PROCESS(&block, &given);
  return 0;
}
