// Entries that a program gives a control after the panel is made: the entries of a list and the items of
// a menu, and a list's selection as a value list.
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>

#include "platform/toolkit/toolkit.h"
#include "platform/window_system/desktop.h"
#include "platform/window_system/widgets.h"
#include "qel/notebook.h"

namespace qel::platform::toolkit {
namespace {

using windowing::bitmap_image;
using windowing::to_unicode;
using windowing::widget_of;

// A record that is all zero ends a list of records.
template <class Record>
bool is_cleared(const Record& record) {
  // Every byte counts, padding too, so the whole closing record must be zeroed. A record with a
  // single non-zero field, say only an item id, is still a real one.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  return std::all_of(bytes, bytes + sizeof record, [](std::uint8_t byte) { return byte == 0; });
}

// Records that end within the most that one message takes.
template <class Record>
bool ended(const Record* records) {
  // The loops over records run until a cleared one and have no bound of their own, so they depend
  // on this check being made first. The search gives up after most_records. A null pointer counts
  // as a list with nothing in it.
  for (std::size_t index = 0; records && index < most_records; ++index) {
    if (is_cleared(records[index])) return true;
  }
  return !records;
}

// One above the highest id in use, so gaps are not filled: ids 1, 2 and 5 give 6. An empty list
// gives 1.
std::uint16_t next_free_id(const QListWidget& list) {
  int highest = 0;
  for (int row = 0; row < list.count(); ++row)
    highest = std::max(highest, list.item(row)->data(item_id_role).toInt());
  return static_cast<std::uint16_t>(highest + 1);
}

void forget_item(Control& control, std::uint16_t id) {
  std::erase_if(control.items, [id](const ControlItem& item) { return item.id == id; });
}

// Adds an entry when the id has none yet. The reference points into control.items, so use it
// before items are added or removed again.
ControlItem& kept_item(Control& control, std::uint16_t id) {
  if (ControlItem* found = control.item(id)) return *found;
  ControlItem item;
  item.id = id;
  control.items.push_back(item);
  return control.items.back();
}

// The widget whose actions are the menu's, or the submenu's of one of its items.
QWidget* menu_widget(Control& control, std::uint16_t menu) {
  // Menu 0 and the control's own id both mean the top level. A menu bar holds its actions itself,
  // while a system menu's widget is a row, and the menu belongs to the named button in it.
  if (menu == 0 || menu == control.record.control) {
    if (auto* bar = qobject_cast<QMenuBar*>(control.widget)) return bar;
    auto* button = control.widget ? control.widget->findChild<QToolButton*>(system_menu_button) : nullptr;
    return button ? button->menu() : nullptr;
  }
  const auto found = control.actions.find(menu);
  return found != control.actions.end() && found->second ? found->second->menu() : nullptr;
}

QIcon icon_of(std::uint32_t bitmap) {
  const std::optional<QImage> image = bitmap_image(bitmap);
  return image ? QIcon(QPixmap::fromImage(*image)) : QIcon();
}

// A system menu's item with a picture is also a button beside the menu, in sight while the menu is closed.
void show_beside(Control& control, QAction* action) {
  auto* row = control.widget.data();
  if (!row || !row->layout()) return;
  auto* button = new QToolButton;
  // The button follows its default action: it takes over the icon, and a click triggers the same
  // command. The icon can therefore be set on the action after this call, as insert_menu_entries
  // does.
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  button->setIconSize(QSize(menu_height - 4, menu_height - 4));
  button->setFocusPolicy(Qt::NoFocus);
  auto* layout = static_cast<QHBoxLayout*>(row->layout());
  // The place before the closing stretch of the row. With the menu button and the stretch the
  // count is 2, so the first picture button goes in at 1, between them.
  layout->insertWidget(layout->count() - 1, button);
}

}  // namespace

QListWidgetItem* list_item(const QListWidget& list, std::uint16_t id) {
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->data(item_id_role).toInt() == id) return list.item(row);
  }
  return nullptr;
}

// A record without a text removes its entry, one with a known id changes that entry's text, and
// any other adds an entry. A record that fails is skipped and the rest are still carried out; the
// code returned tells that at least one failed.
ToolkitCode insert_list_entries(Control& control, const ListEntryRecord* records) {
  auto* list = qobject_cast<QListWidget*>(control.widget);
  if (!list || control.class_name != "LISTBOX") return toolkit_code::not_allowed;
  if (!ended(records)) return toolkit_code::no_end_of_records;
  // What the program does is no user's choice: the panel is not told.
  const QSignalBlocker quiet(list);
  ToolkitCode code = toolkit_code::done;
  for (const ListEntryRecord* record = records; record && !is_cleared(*record); ++record) {
    const char* text = record->text.get();
    if (!text) {
      QListWidgetItem* gone = list_item(*list, record->item);
      if (!gone) {
        code = toolkit_code::no_such_item;
        continue;
      }
      // Deleting a QListWidgetItem also takes it out of its list. The ControlItem kept for it has
      // to be removed separately.
      delete gone;
      forget_item(control, record->item);
      continue;
    }
    const std::uint16_t id =
        record->item != 0 ? static_cast<std::uint16_t>(record->item) : next_free_id(*list);
    QListWidgetItem* entry = list_item(*list, id);
    if (entry) {
      entry->setText(to_unicode(text));
    } else {
      entry = new QListWidgetItem(to_unicode(text));
      entry->setData(item_id_role, id);
      // Positions count from 1 and matter only for a new entry. In a list of 3, position 1 is row
      // 0 and position 3 is row 2, while 0 or 4 puts the entry at the end.
      const int place =
          record->position >= 1 && record->position <= list->count() ? record->position - 1 : list->count();
      list->insertItem(place, entry);
    }
    kept_item(control, id).text_number = record->text_number;
    if ((record->style & list_entry_style::selected) != 0) entry->setSelected(true);
    // NoUpdate moves the cursor without touching the selection.
    if ((record->style & list_entry_style::cursor) != 0)
      list->setCurrentItem(entry, QItemSelectionModel::NoUpdate);
  }
  control.publish();
  return code;
}

ToolkitCode insert_menu_entries(Panel& panel, Control& control, const MenuEntryRecord* records) {
  if (control.class_name != "MENU") return toolkit_code::not_allowed;
  if (!ended(records)) return toolkit_code::no_end_of_records;
  const PanelAddress address{panel.connection->handle, panel.id};
  const ControlId menu_id = control.record.control;
  ToolkitCode code = toolkit_code::done;
  bool shown_changed = false;
  for (const MenuEntryRecord* record = records; record && !is_cleared(*record); ++record) {
    const std::uint16_t id = record->item;
    const char* text = record->text.get();
    const bool separator = (record->style & menu_entry_style::separator) != 0;
    const auto existing = control.actions.find(id);
    // A record with no text, no picture and no separator style asks for the item to be removed.
    if (!text && record->picture_handle == 0 && !separator) {
      if (existing == control.actions.end()) {
        code = toolkit_code::no_such_item;
        continue;
      }
      // Its button beside the menu goes with it.
      if (control.widget) {
        // The buttons are recognised by their default action, so they have to go while that action
        // still exists.
        for (QToolButton* button : control.widget->findChildren<QToolButton*>()) {
          if (button->defaultAction() == existing->second) delete button;
        }
      }
      delete existing->second.data();
      control.actions.erase(existing);
      control.opens_submenu.erase(id);
      forget_item(control, id);
      shown_changed = true;
      continue;
    }
    // A known id keeps its action, with its menu, place and handler; the record's menu, position
    // and separator style count only for a new item.
    QAction* action = existing != control.actions.end() ? existing->second.data() : nullptr;
    if (!action) {
      QWidget* target = menu_widget(control, record->menu);
      if (!target) {
        code = toolkit_code::no_such_item;
        continue;
      }
      action = new QAction(target);
      action->setSeparator(separator);
      const QList<QAction*> present = target->actions();
      // Positions count from 0 here, unlike those of a list. In a menu of 3, position 1 goes
      // before the second action, and position 3 goes to the end, because a null action to insert
      // before means append.
      target->insertAction(record->position < present.size() ? present[record->position] : nullptr, action);
      QObject::connect(action, &QAction::triggered, [address, menu_id, id] {
        address.notify(toolkit_message::command, make_parameter(menu_id, id), 0);
      });
      control.actions[id] = action;
      control.opens_submenu[id] = false;
      if (menu_id == system_menu && record->picture_handle != 0) {
        show_beside(control, action);
        shown_changed = true;
      }
    }
    if (text) action->setText(shown_text(text));
    if (record->picture_handle != 0) action->setIcon(icon_of(record->picture_handle));
    // Text and icon stay when the record has none, but these states are set from every record: one
    // without the checked bit takes the check away. setChecked does not emit triggered, so no
    // command is sent.
    action->setCheckable((record->attribute & menu_entry_attribute::checked) != 0);
    action->setChecked((record->attribute & menu_entry_attribute::checked) != 0);
    action->setEnabled((record->attribute & menu_entry_attribute::disabled) == 0);
    ControlItem& item = kept_item(control, id);
    item.text_number = record->text_number;
    item.second_text_number = record->second_text_number;
    item.picture_number = record->picture_number;
    item.picture_handle = record->picture_handle;
  }
  control.publish();
  // The system menu's width depends on its pictured items, so the menus are laid out again after a
  // picture button was added or an item removed.
  if (shown_changed) lay_out_menus(panel);
  return code;
}

// The pages belong to the window control.inner and are changed by messages to it, while
// control.items keeps the ids that the control knows. An id that is not kept there is answered
// with no_such_item before any message is sent for it.
ToolkitCode insert_notebook_entries(Control& control, const NotebookEntryRecord* records) {
  if (control.class_name != "NOTEBOOK" || control.inner == 0) return toolkit_code::not_allowed;
  if (!ended(records)) return toolkit_code::no_end_of_records;
  const WindowHandle book = control.inner;
  ToolkitCode code = toolkit_code::done;
  for (const NotebookEntryRecord* record = records; record && !is_cleared(*record); ++record) {
    const char* text = record->text.get();
    std::uint16_t page = record->page;
    if (!text && record->picture_handle == 0) {
      if (!control.item(page) ||
          WinSendMsg(book, notebook_message::delete_page, page, page_deletion::page) == 0) {
        code = toolkit_code::no_such_item;
        continue;
      }
      forget_item(control, page);
      continue;
    }
    // Page 0 asks for a new page, which is put last. Only the tab and status bits of the record's
    // style are passed on. The reply is the new page's id, used below like that of a known page; 0
    // means that none was made.
    if (page == 0) {
      const std::uint16_t tab = record->style & (page_style::major_tab | page_style::minor_tab);
      page = static_cast<std::uint16_t>(WinSendMsg(
          book, notebook_message::insert_page, 0,
          make_parameter(static_cast<std::uint16_t>(tab | (record->style & page_style::status_text) |
                                                    page_style::size_window),
                         page_order::last)));
      if (page == 0) {
        code = toolkit_code::no_window;
        continue;
      }
    } else if (!control.item(page)) {
      code = toolkit_code::no_such_item;
      continue;
    }
    if (text) WinSendMsg(book, notebook_message::set_tab_text, page, Far<const char>(text).value());
    if (record->picture_handle != 0)
      WinSendMsg(book, notebook_message::set_tab_bitmap, page, record->picture_handle);
    if (const char* status = record->second_text.get())
      WinSendMsg(book, notebook_message::set_status_text, page, Far<const char>(status).value());
    WinSendMsg(book, notebook_message::set_page_data, page, record->data);
    ControlItem& item = kept_item(control, page);
    item.text_number = record->text_number;
    item.second_text_number = record->second_text_number;
    if (record->picture_handle != 0) {
      item.picture_number = record->text_number;
      item.picture_handle = record->picture_handle;
    }
  }
  control.publish();
  return code;
}

// The ids come in row order. An empty vector is a list box with nothing selected, nullopt a
// control that is no list box.
std::optional<std::vector<std::uint32_t>> control_values(const Control& control) {
  const auto* list = qobject_cast<const QListWidget*>(control.widget.data());
  if (!list || control.class_name != "LISTBOX") return std::nullopt;
  std::vector<std::uint32_t> ids;
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->isSelected())
      ids.push_back(static_cast<std::uint32_t>(list->item(row)->data(item_id_role).toInt()));
  }
  return ids;
}

// The types of all values are checked before a row is touched, so a refused call leaves the
// selection as it was. The new selection replaces the old: no values clear it, and ids that are
// not in the list are ignored.
ToolkitCode set_control_values(Control& control, const ValueEntry* values) {
  auto* list = qobject_cast<QListWidget*>(control.widget);
  if (!list || control.class_name != "LISTBOX") return toolkit_code::not_allowed;
  if (!ended(values)) return toolkit_code::no_end_of_records;
  std::vector<std::uint32_t> chosen;
  for (const ValueEntry* value = values; value && !is_cleared(*value); ++value) {
    if (value->type != value_type::number && value->type != value_type::long_number)
      return toolkit_code::not_allowed;
    chosen.push_back(value->value);
  }
  const QSignalBlocker quiet(list);
  for (int row = 0; row < list->count(); ++row) {
    const auto id = static_cast<std::uint32_t>(list->item(row)->data(item_id_role).toInt());
    list->item(row)->setSelected(std::ranges::find(chosen, id) != chosen.end());
  }
  return toolkit_code::done;
}

void lay_out_menus(Panel& panel) {
  Rectangle area;
  WinQueryWindowRect(panel.window, &area);
  std::int32_t left = 0;
  if (const auto found = panel.controls.find(system_menu); found != panel.controls.end()) {
    const Control& menu = *found->second;
    const auto shown =
        std::ranges::count_if(menu.items, [](const ControlItem& item) { return item.picture_handle != 0; });
    // One width for the menu button and one for each pictured item: two pictures make the menu 3
    // times system_menu_width wide. The bar begins there and takes the rest; without a system menu
    // it begins at 0.
    left = system_menu_width * static_cast<std::int32_t>(1 + shown);
    WinSetWindowPos(menu.window, 0, 0, area.top - menu_height, left, menu_height,
                    position_change::move | position_change::size);
  }
  if (const auto found = panel.controls.find(menu_bar); found != panel.controls.end()) {
    WinSetWindowPos(found->second->window, 0, left, area.top - menu_height, area.right - left, menu_height,
                    position_change::move | position_change::size);
  }
}

}  // namespace qel::platform::toolkit
