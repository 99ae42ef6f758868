// Panel files as they come from outside: any text that a connection opens. One that is read holds unique,
// non-zero ids and only the classes that the toolkit knows.
#include <cstdlib>
#include <set>
#include <string>

#include "platform/toolkit/panel_files.h"

using namespace qel::platform::toolkit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<PanelFile> file = parse_panel_file(text, "FUZZ.PAN");
  if (!file) return 0;
  for (const auto& [id, panel] : file->panels) {
    if (id == 0 || panel.id != id) std::abort();
    std::set<std::uint16_t> controls;
    for (const ControlTemplate& control : panel.controls) {
      if (control.id == 0 || !controls.insert(control.id).second) std::abort();
      if (control.user_class.empty() && !is_control_class(control.class_name)) std::abort();
    }
  }
  for (const auto& [id, message] : file->messages) {
    if (id == 0 || message.buttons.empty()) std::abort();
  }
  return 0;
}
