// Panel files as they come from outside: any text that a connection opens. One that is read holds unique,
// non-zero ids (prompt labels counted with the controls) and only the classes that the toolkit knows, only
// containers have a view other than icons, only spin groups fields (unique, in order), only combinations
// parts (their ids unique with the controls), and each of its pictures is a file of the panel file's own
// directory.
#include <cstdlib>
#include <set>
#include <string>

#include "platform/toolkit/panel_files.h"

using namespace qel::platform::toolkit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string directory = "C:\\PANELS\\";
  const std::optional<PanelFile> file = parse_panel_file(text, directory + "FUZZ.PAN");
  if (!file) return 0;
  for (const auto& [id, picture] : file->pictures) {
    if (id == 0 || !picture.system_path.starts_with(directory)) std::abort();
    const std::string name = picture.system_path.substr(directory.size());
    if (name.empty() || name == ".." || name.find_first_of("\\/:") != std::string::npos) std::abort();
  }
  for (const auto& [id, panel] : file->panels) {
    if (id == 0 || panel.id != id) std::abort();
    std::set<std::uint16_t> controls;
    for (const ControlTemplate& control : panel.controls) {
      if (control.id == 0 || !controls.insert(control.id).second) std::abort();
      if (control.user_class.empty() && !is_control_class(control.class_name)) std::abort();
      if (control.prompts.size() > 4) std::abort();
      std::set<std::uint16_t> fields;
      for (const SpinField& field : control.fields) {
        if (control.class_name != "SPINGROUP" || field.id == 0 || !fields.insert(field.id).second ||
            field.low > field.high || (field.kind == qel::spin_field_kind::list && field.entries.empty()))
          std::abort();
      }
      if (control.is_default && control.class_name != "BUTTON") std::abort();
      if (control.base != 0) {
        if (control.class_name != "COMBOBOX" || control.base > 0xFFFF - 5) std::abort();
        for (const int part : {1, 2, 5}) {
          if (!controls.insert(static_cast<std::uint16_t>(control.base + part)).second) std::abort();
        }
      }
      if (control.view < qel::container_view::icons || control.view > qel::container_view::details ||
          (control.view != qel::container_view::icons && control.class_name != "CONTAINER"))
        std::abort();
      for (const ControlTemplate& prompt : control.prompts) {
        if (prompt.id == 0 || !controls.insert(prompt.id).second || prompt.class_name != "STATIC")
          std::abort();
      }
    }
  }
  for (const auto& [id, message] : file->messages) {
    if (id == 0 || message.buttons.empty()) std::abort();
  }
  return 0;
}
