// The parts of a combination: its field, its button and its list, each a control of the panel that a program
// addresses by its id, shown by the combination's own widget.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "platform/toolkit/toolkit.h"
#include "platform/window_system/desktop.h"

namespace qel::platform::toolkit {
namespace {

using windowing::from_unicode;
using windowing::to_unicode;

constexpr std::uint16_t field_part = 1;
constexpr std::uint16_t button_part = 2;
constexpr std::uint16_t list_part = 5;
// The kind words of the parts' data: an entry field's and a push button's.
constexpr std::uint16_t field_kind = 1;
constexpr std::uint16_t button_kind = 2;

}  // namespace

ToolkitCode make_combination_parts(Panel& panel, WindowHandle parent, Control& combination,
                                   std::uint16_t base) {
  auto* box = qobject_cast<QComboBox*>(combination.widget);
  auto* list = box ? qobject_cast<QListWidget*>(box->view()) : nullptr;
  if (!list) return toolkit_code::no_window;
  combination.data.base_id = base;
  Rectangle place;
  WinQueryWindowPos(combination.window, &place);
  // Hidden windows where the combination stands: what they show is the combination's.
  const auto part = [&](const char* class_name, std::uint16_t number, QWidget* widget, std::uint16_t kind) {
    Control* made = Toolkit::instance().add_control(panel, parent, class_name, true,
                                                    static_cast<ControlId>(base + number), place, 0);
    if (made) {
      made->widget = widget;
      made->data.kind = kind;
      // A part's base names its combination.
      made->data.base_id = combination.record.control;
    }
    return made;
  };
  if (box->isEditable()) {
    Control* field = part("ENTRYFIELD", field_part, box->lineEdit(), field_kind);
    if (!field) return toolkit_code::no_window;
    field->publish();
  }
  Control* button = part("BUTTON", button_part, nullptr, button_kind);
  Control* entries = part("LISTBOX", list_part, list, 0);
  if (!button || !entries) return toolkit_code::no_window;
  button->publish();
  entries->second_list = true;
  for (int row = 0; row < list->count(); ++row) {
    ControlItem item;
    item.entry = static_cast<std::uint16_t>(row + 1);
    entries->items.push_back(item);
  }
  entries->publish();
  return toolkit_code::done;
}

std::optional<std::string> second_list_text(const Control& control, std::uint16_t entry) {
  const auto* list = qobject_cast<const QListWidget*>(control.widget.data());
  if (!control.second_list || !list || entry < 1 || entry > list->count()) return std::nullopt;
  return from_unicode(list->item(entry - 1)->text());
}

bool set_second_list_text(Control& control, std::uint16_t entry, const std::string& text) {
  auto* list = qobject_cast<QListWidget*>(control.widget);
  if (!control.second_list || !list || entry < 1 || entry > list->count()) return false;
  list->item(entry - 1)->setText(to_unicode(text));
  return true;
}

}  // namespace qel::platform::toolkit
