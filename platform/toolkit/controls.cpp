// The Qt widgets inside the windows of a panel's controls, and the notifications that they give.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <optional>

#include "platform/toolkit/toolkit.h"
#include "platform/window_system/desktop.h"
#include "platform/window_system/widgets.h"
#include "qel/notebook.h"

namespace qel::platform::toolkit {
namespace {

using windowing::from_unicode;
using windowing::to_unicode;
using windowing::widget_of;

// Hands the focus of a control's widget to the window system, which tells the control's window.
class FocusFollower : public QObject {
 public:
  // The parent is the watched widget itself, as follow_focus passes it, so the filter is deleted
  // together with that widget.
  FocusFollower(WindowHandle window, QObject* parent) : QObject(parent), window_(window) {}

  // Qt calls this before the widget gets the event. The window system is asked for the focus only
  // while another window has it; without that test, setting the focus could come back here through
  // the widget and ask again. The base class's answer lets the event go on to the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && WinQueryFocus(desktop_window) != window_) {
      WinSetFocus(desktop_window, window_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  WindowHandle window_;
};

}  // namespace

// Signal handlers keep a PanelAddress by value and not a pointer to the Panel, so a signal that
// comes after the panel is gone finds nothing here and is dropped.
void PanelAddress::notify(MessageNumber message, MessageParameter first, MessageParameter second) const {
  if (Panel* found = Toolkit::instance().find_panel(connection, panel)) {
    Toolkit::instance().notify(*found, message, first, second);
  }
}

void PanelAddress::mark_changed(ControlId id) const {
  Panel* found = Toolkit::instance().find_panel(connection, panel);
  if (!found) return;
  if (const auto control = found->controls.find(id); control != found->controls.end())
    control->second->changed = true;
}

// Clicks the panel's default button as the user would, so its command goes through the same
// handler as a mouse click. Nothing happens when default_button is 0, when no control has that id,
// or when its widget is not a QPushButton.
void PanelAddress::press_default() const {
  Panel* found = Toolkit::instance().find_panel(connection, panel);
  if (!found || found->default_button == 0) return;
  const auto control = found->controls.find(found->default_button);
  auto* button =
      control != found->controls.end() ? qobject_cast<QPushButton*>(control->second->widget) : nullptr;
  if (!button) return;
  Toolkit& toolkit = Toolkit::instance();
  // click() emits clicked before it returns, so the handler in make_control_widget reads the flag
  // while it is true and reports command_by_enter. Left set, it would make later mouse clicks
  // count as Enter too.
  toolkit.pressing_by_enter = true;
  button->click();
  toolkit.pressing_by_enter = false;
}

// A program marks the shortcut letter with '~', Qt with '&'. The text's own '&' must be doubled
// first, or the marker put in afterwards would be doubled as well: "~Save & exit" becomes "&Save
// && exit". Only the first '~' is a marker; further ones are shown as they are.
QString shown_text(const std::string& text) {
  QString shown = to_unicode(text);
  shown.replace('&', "&&");
  if (const qsizetype marker = shown.indexOf('~'); marker >= 0) shown[marker] = '&';
  return shown;
}

// The layout makes the window's holder the parent of the widget, which is then deleted with it.
// Focus is wired both ways: what the holder gets goes on to the widget, and what the widget gets
// from Qt goes back to the window system through the filter.
void put_into_window(Control& control, QWidget* widget) {
  QWidget* holder = widget_of(control.window);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(widget);
  holder->setFocusProxy(widget);
  follow_focus(control, widget);
  control.widget = widget;
}

void follow_focus(Control& control, QWidget* widget) {
  widget->installEventFilter(new FocusFollower(control.window, widget));
}

// Chooses the widget by class name; a name with no branch of its own ends as a label. The signal
// handlers copy the address, the id and whatever else they use, since they run after this call,
// when the references to panel and template may no longer hold. The result is true except for a
// notebook, where it is make_notebook's.
bool make_control_widget(Panel& panel, Control& control, const ControlTemplate& made) {
  const PanelAddress address{panel.connection->handle, panel.id};
  const ControlId id = made.id;
  if (made.class_name == "ENTRYFIELD") {
    auto* field = new QLineEdit(to_unicode(made.text));
    // textEdited comes from the user's typing and not from setText, so set_control_text leaves the
    // changed flag alone without blocking signals.
    QObject::connect(field, &QLineEdit::textEdited, [address, id] { address.mark_changed(id); });
    QObject::connect(field, &QLineEdit::returnPressed, [address] { address.press_default(); });
    put_into_window(control, field);
  } else if (made.class_name == "BUTTON") {
    auto* button = new QPushButton(shown_text(made.text));
    const std::uint16_t opens = made.opens;
    QObject::connect(button, &QPushButton::clicked, [address, id, opens] {
      const MessageParameter how = Toolkit::instance().pressing_by_enter ? command_by_enter : 0;
      address.notify(toolkit_message::command, make_parameter(id, 0), how);
      if (opens != 0) address.open(opens, make_parameter(id, 0));
    });
    put_into_window(control, button);
  } else if (made.class_name == "LISTBOX") {
    auto* list = new QListWidget;
    list->setSelectionMode(made.multiple ? QAbstractItemView::MultiSelection
                                         : QAbstractItemView::SingleSelection);
    // Ids count from 1, because 0 means no item in item_text and asks for a new id in
    // insert_list_entries. Three entries get 1, 2 and 3.
    for (std::size_t entry = 0; entry < made.entries.size(); ++entry) {
      auto* item = new QListWidgetItem(to_unicode(made.entries[entry]), list);
      item->setData(item_id_role, static_cast<int>(entry + 1));
    }
    // The last parameter tells the two list notifications apart: 0 for a changed selection, 1 for
    // an entry activated, for example by a double click.
    QObject::connect(list, &QListWidget::itemSelectionChanged,
                     [address, id] { address.notify(toolkit_message::selected, make_parameter(id, 0), 0); });
    QObject::connect(list, &QListWidget::itemActivated,
                     [address, id] { address.notify(toolkit_message::selected, make_parameter(id, 0), 1); });
    put_into_window(control, list);
  } else if (made.class_name == "CHKB") {
    auto* box = new QCheckBox(shown_text(made.text));
    // clicked comes from a click and not from setChecked, so set_control_checked sends no command.
    QObject::connect(box, &QCheckBox::clicked,
                     [address, id] { address.notify(toolkit_message::command, make_parameter(id, 0), 0); });
    put_into_window(control, box);
  } else if (made.class_name == "MLE") {
    // The first text goes to the constructor, before the handler is connected, so it does not mark
    // the control as changed.
    auto* editor = new QPlainTextEdit(to_unicode(made.text));
    editor->setTabChangesFocus(true);
    // What the program sets changes the text with the signals blocked.
    QObject::connect(editor, &QPlainTextEdit::textChanged, [address, id] { address.mark_changed(id); });
    put_into_window(control, editor);
  } else if (made.class_name == "OUTPUTF") {
    auto* field = new QLineEdit(to_unicode(made.text));
    field->setReadOnly(true);
    // These entries are not shown. They are kept under ids from 1, where item_text and
    // set_item_text find them.
    for (std::size_t entry = 0; entry < made.entries.size(); ++entry) {
      control.item_texts[static_cast<std::uint16_t>(entry + 1)] = made.entries[entry];
    }
    put_into_window(control, field);
  } else if (made.class_name == "GROUP") {
    // A radio group: one entry at a time is chosen.
    auto* group = new QGroupBox(shown_text(made.text));
    auto* layout = new QVBoxLayout(group);
    // A QButtonGroup is exclusive by default. The radio buttons become children of the group box
    // through the layout, and item_text relies on that to find them.
    auto* buttons = new QButtonGroup(group);
    for (const std::string& entry : made.entries) {
      auto* button = new QRadioButton(shown_text(entry));
      buttons->addButton(button);
      layout->addWidget(button);
    }
    QObject::connect(buttons, &QButtonGroup::buttonClicked,
                     [address, id] { address.notify(toolkit_message::selected, make_parameter(id, 0), 0); });
    put_into_window(control, group);
  } else if (made.class_name == "COMBOBOX") {
    // Its list is a list widget of its own, which a program may address as one of its parts.
    auto* box = new QComboBox;
    auto* list = new QListWidget;
    // QComboBox::setView expects a view of the model that the box already uses, so the model has
    // to be set first.
    box->setModel(list->model());
    box->setView(list);
    box->setEditable((made.style & combination_style::drop_down_list) == 0);
    for (const std::string& entry : made.entries) box->addItem(to_unicode(entry));
    // The text comes after the entries: the first entry added to an empty box becomes the current
    // one and fills the field, which would overwrite a text set earlier.
    if (box->isEditable()) box->setEditText(to_unicode(made.text));
    QObject::connect(box, &QComboBox::activated,
                     [address, id] { address.notify(toolkit_message::selected, make_parameter(id, 0), 0); });
    put_into_window(control, box);
  } else if (made.class_name == "SPINGROUP") {
    make_spin_group(panel, control, made);
  } else if (made.class_name == "CONTAINER") {
    make_container(panel, control, made);
  } else if (made.class_name == "NOTEBOOK") {
    return make_notebook(control, made);
  } else if (made.class_name == "FRAMELINE") {
    auto* frame = new QFrame;
    // The longer side gives the direction: 200 by 4 is a horizontal line, 4 by 200 a vertical one,
    // and a square counts as horizontal.
    frame->setFrameShape(made.width >= made.height ? QFrame::HLine : QFrame::VLine);
    put_into_window(control, frame);
    frame->setFocusPolicy(Qt::NoFocus);
  } else {
    // STATIC, and the picture classes, which show their text until they are given a picture.
    auto* label = new QLabel(shown_text(made.text));
    put_into_window(control, label);
    label->setFocusPolicy(Qt::NoFocus);
  }
  return true;
}

// Where the text is kept depends on the control: a notebook window, a container, list entries,
// radio buttons, menu actions or, last, the kept item texts. nullopt means that the id was not
// found in the place searched.
std::optional<std::string> item_text(const Control& control, std::uint16_t item) {
  if (item == 0) return std::nullopt;
  if (control.class_name == "NOTEBOOK") {
    // A page's text is its tab's.
    char text[256] = {};
    NotebookTextRequest request;
    request.buffer = text;
    // One byte less than the buffer is offered, 255 of 256. The buffer starts as zeros, so the
    // last byte stays a terminator as long as the receiver keeps to the length.
    request.length = sizeof text - 1;
    if (control.inner == 0 || !const_cast<Control&>(control).item(item)) return std::nullopt;
    WinSendMsg(control.inner, notebook_message::query_tab_text, item,
               Far<NotebookTextRequest>(&request).value());
    return std::string(text);
  }
  if (std::string text; control.class_name == "CONTAINER" && container_text(control, item, text)) return text;
  if (auto* list = qobject_cast<QListWidget*>(control.widget)) {
    const QListWidgetItem* found = list_item(*list, item);
    if (!found) return std::nullopt;
    return from_unicode(found->text());
  }
  if (auto* group = qobject_cast<QGroupBox*>(control.widget)) {
    const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
    // Radio buttons have no stored id: item 1 is the first button, item 2 the second. Item 0 was
    // turned away at the top, so item - 1 cannot fall below zero.
    if (item > buttons.size()) return std::nullopt;
    return from_unicode(buttons[item - 1]->text().replace('&', '~'));
  }
  if (const auto found = control.actions.find(item); found != control.actions.end() && found->second) {
    return from_unicode(found->second->text().replace('&', '~'));
  }
  if (const auto found = control.item_texts.find(item); found != control.item_texts.end())
    return found->second;
  return std::nullopt;
}

// Searches in the same order as item_text, so a text is written where it will be read. For lists,
// groups, menus and kept texts, an unknown id gives false and adds nothing.
bool set_item_text(Control& control, std::uint16_t item, const std::string& text) {
  if (item == 0) return false;
  if (control.class_name == "NOTEBOOK") {
    return control.inner != 0 && control.item(item) &&
           WinSendMsg(control.inner, notebook_message::set_tab_text, item,
                      Far<const char>(text.c_str()).value()) != 0;
  }
  if (control.class_name == "CONTAINER") return set_container_text(control, item, text);
  if (auto* list = qobject_cast<QListWidget*>(control.widget)) {
    QListWidgetItem* found = list_item(*list, item);
    if (!found) return false;
    found->setText(to_unicode(text));
    return true;
  }
  if (auto* group = qobject_cast<QGroupBox*>(control.widget)) {
    const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
    if (item > buttons.size()) return false;
    buttons[item - 1]->setText(shown_text(text));
    return true;
  }
  if (const auto found = control.actions.find(item); found != control.actions.end() && found->second) {
    found->second->setText(shown_text(text));
    return true;
  }
  if (const auto found = control.item_texts.find(item); found != control.item_texts.end()) {
    found->second = text;
    return true;
  }
  return false;
}

namespace {

std::optional<QPixmap> pixmap_of(std::uint32_t bitmap) {
  const std::optional<QImage> image = windowing::bitmap_image(bitmap);
  if (!image) return std::nullopt;
  return QPixmap::fromImage(*image);
}

}  // namespace

// With an item, the picture becomes the icon of that item's menu action, and a handle without an
// image clears the icon. With a null item it goes to the control's own label, and a handle without
// an image leaves what the label shows.
void show_picture(Control& control, const ControlItem* item) {
  const std::uint32_t handle = item ? item->picture_handle : control.data.picture_handle;
  const std::optional<QPixmap> picture = pixmap_of(handle);
  if (item) {
    if (const auto found = control.actions.find(item->id); found != control.actions.end() && found->second)
      found->second->setIcon(picture ? QIcon(*picture) : QIcon());
    return;
  }
  auto* label = qobject_cast<QLabel*>(control.widget);
  if (!label || !picture) return;
  label->setAlignment(Qt::AlignCenter);
  // Fits the picture in without distorting it: 200 by 200 in a label of 100 by 50 becomes 50 by
  // 50. The label's size is read once, here, so the picture does not follow a later resize.
  label->setPixmap(picture->scaled(label->size(), Qt::KeepAspectRatio));
}

void show_panel_picture(Panel& panel) {
  if (QWidget* frame = widget_of(panel.frame)) {
    const std::optional<QPixmap> picture = pixmap_of(panel.data.picture_handle);
    frame->setWindowIcon(picture ? QIcon(*picture) : QIcon());
  }
}

bool control_checked(const Control& control) {
  const auto* box = qobject_cast<QCheckBox*>(control.widget);
  return box && box->isChecked();
}

void set_control_checked(Control& control, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(control.widget)) box->setChecked(checked);
}

// The widget's class decides, not the control's class name. A control without a widget, or with
// one that none of these casts match, such as a list, gives an empty string.
std::string control_text(const Control& control) {
  if (auto* field = qobject_cast<QLineEdit*>(control.widget)) return from_unicode(field->text());
  if (auto* editor = qobject_cast<QPlainTextEdit*>(control.widget))
    return from_unicode(editor->toPlainText());
  if (auto* box = qobject_cast<QCheckBox*>(control.widget))
    return from_unicode(box->text().replace('&', '~'));
  if (auto* group = qobject_cast<QGroupBox*>(control.widget))
    return from_unicode(group->title().replace('&', '~'));
  if (auto* box = qobject_cast<QComboBox*>(control.widget)) return from_unicode(box->currentText());
  if (auto* spin = qobject_cast<QSpinBox*>(control.widget)) return std::to_string(spin->value());
  if (auto* button = qobject_cast<QPushButton*>(control.widget))
    return from_unicode(button->text().replace('&', '~'));
  if (auto* label = qobject_cast<QLabel*>(control.widget))
    return from_unicode(label->text().replace('&', '~'));
  return {};
}

// False means that the control has no widget of these classes and nothing was changed.
bool set_control_text(Control& control, const std::string& text) {
  if (auto* field = qobject_cast<QLineEdit*>(control.widget)) {
    field->setText(to_unicode(text));
  } else if (auto* editor = qobject_cast<QPlainTextEdit*>(control.widget)) {
    const QSignalBlocker quiet(editor);
    editor->setPlainText(to_unicode(text));
  } else if (auto* box = qobject_cast<QCheckBox*>(control.widget)) {
    box->setText(shown_text(text));
  } else if (auto* group = qobject_cast<QGroupBox*>(control.widget)) {
    group->setTitle(shown_text(text));
  } else if (auto* combination = qobject_cast<QComboBox*>(control.widget)) {
    combination->setEditText(to_unicode(text));
  } else if (auto* spin = qobject_cast<QSpinBox*>(control.widget)) {
    // atoi reads the leading digits and gives 0 when there are none, so "12 pages" sets 12 and
    // "none" sets 0. The spin box then holds the value within its range.
    spin->setValue(std::atoi(text.c_str()));
  } else if (auto* button = qobject_cast<QPushButton*>(control.widget)) {
    button->setText(shown_text(text));
  } else if (auto* label = qobject_cast<QLabel*>(control.widget)) {
    label->setText(shown_text(text));
  } else {
    return false;
  }
  return true;
}

void make_system_menu(Panel& panel) {
  // The desktop's own window menu cannot take items, so the panel has one of its own at its top left.
  Rectangle area;
  WinQueryWindowRect(panel.window, &area);
  auto control = std::make_unique<Control>();
  control->class_name = "MENU";
  // Heights are measured up from the bottom of the panel. The menu's lower edge is at area.top -
  // menu_height, so its upper edge meets the top of the panel.
  control->window = WinCreateWindow(panel.window, "PYXWCMENU", "", window_style::visible, 0,
                                    area.top - menu_height, system_menu_width, menu_height, panel.window,
                                    top_of_siblings, system_menu, nullptr, nullptr);
  // Without a window there is no menu: the Control is freed with its unique_ptr and the panel is
  // left as it was.
  if (control->window == 0) return;
  control->record.window = control->window;
  control->record.connection = &panel.connection->structure;
  control->record.control = system_menu;
  control->record.panel = panel.id;
  const PanelAddress address{panel.connection->handle, panel.id};
  // The menu's button, and beside it the buttons of the items with a picture, which stay in sight.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* button = new QToolButton;
  // menu_widget finds the button by this name, since the buttons of pictured items can stand in
  // the same row.
  button->setObjectName(system_menu_button);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setArrowType(Qt::DownArrow);
  layout->addWidget(button);
  // The stretch has to stay last in the row, because show_beside puts its buttons directly before
  // the last element. That keeps them packed against the menu button.
  layout->addStretch();
  auto* menu = new QMenu(button);
  button->setMenu(menu);
  QObject::connect(menu, &QMenu::aboutToShow, [address] {
    address.notify(toolkit_message::selected, make_parameter(system_menu, 0), 1);
  });
  QAction* close = menu->addAction(shown_text("~Close"));
  const WindowHandle frame = panel.frame;
  // Closing from the menu is the close of the window's frame, which first asks the panel.
  QObject::connect(close, &QAction::triggered, [frame] { WinPostMsg(frame, window_message::close, 0, 0); });
  // An item is recorded under its id in actions, opens_submenu and items. insert_menu_entries
  // fills and clears all three together, and so must any other code that adds or removes an item.
  control->actions[system_menu_close] = close;
  control->opens_submenu[system_menu_close] = false;
  ControlItem item;
  item.id = system_menu_close;
  control->items.push_back(item);
  // Moving the unique_ptr empties control but leaves the Control object where it is, so this
  // reference stays good after the move.
  Control& placed = *control;
  panel.controls[system_menu] = std::move(control);
  put_into_window(placed, row);
  // Focus passes in two steps, from the window's holder to the row and from the row to the button,
  // as the row itself has nothing to operate.
  row->setFocusProxy(button);
  placed.publish();
}

// Takes menus of two levels: an item without entries is a command in the bar itself, an item with
// entries opens a submenu of commands. A system menu has to be made before the bar, because its
// presence in panel.controls decides where the bar begins.
void make_menu_bar(Panel& panel, const std::vector<MenuItem>& items) {
  // The bar lies along the top of the panel window, right of the system menu.
  Rectangle area;
  WinQueryWindowRect(panel.window, &area);
  const std::int32_t left = panel.controls.contains(system_menu) ? system_menu_width : 0;
  constexpr std::int32_t bar_height = menu_height;
  auto control = std::make_unique<Control>();
  control->class_name = "MENU";
  control->window = WinCreateWindow(panel.window, "PYXWCMENU", "", window_style::visible, left,
                                    area.top - bar_height, area.right - left, bar_height, panel.window,
                                    top_of_siblings, menu_bar, nullptr, nullptr);
  if (control->window == 0) return;
  control->record.window = control->window;
  control->record.connection = &panel.connection->structure;
  control->record.control = menu_bar;
  control->record.panel = panel.id;
  const PanelAddress address{panel.connection->handle, panel.id};
  auto* bar = new QMenuBar;
  Control& made = *control;
  // Ids are shared by the whole bar, submenus included. A repeated id would replace the earlier
  // action in the map.
  const auto keep = [&](std::uint16_t id, QAction* action, bool submenu) {
    made.actions[id] = action;
    made.opens_submenu[id] = submenu;
    ControlItem kept;
    kept.id = id;
    made.items.push_back(kept);
  };
  for (const MenuItem& item : items) {
    const std::uint16_t item_id = item.id;
    if (item.items.empty()) {
      const std::uint16_t opens = item.opens;
      QAction* action = bar->addAction(shown_text(item.text));
      keep(item_id, action, false);
      QObject::connect(action, &QAction::triggered, [address, item_id, opens] {
        address.notify(toolkit_message::command, make_parameter(menu_bar, item_id), 0);
        if (opens != 0) address.open(opens, make_parameter(menu_bar, item_id));
      });
      continue;
    }
    QMenu* menu = bar->addMenu(shown_text(item.text));
    // The submenu is kept as its menu action. menu_widget gets from that action back to the QMenu,
    // so a program can later insert entries into it under this id.
    keep(item_id, menu->menuAction(), true);
    QObject::connect(menu, &QMenu::aboutToShow, [address, item_id] {
      address.notify(toolkit_message::selected, make_parameter(menu_bar, item_id), 1);
    });
    for (const MenuItem& entry : item.items) {
      const std::uint16_t entry_id = entry.id;
      const std::uint16_t opens = entry.opens;
      QAction* action = menu->addAction(shown_text(entry.text));
      keep(entry_id, action, false);
      QObject::connect(action, &QAction::triggered, [address, entry_id, opens] {
        address.notify(toolkit_message::command, make_parameter(menu_bar, entry_id), 0);
        if (opens != 0) address.open(opens, make_parameter(menu_bar, entry_id));
      });
    }
  }
  Control& placed = *control;
  panel.controls[menu_bar] = std::move(control);
  QWidget* holder = widget_of(placed.window);
  // The bar is not placed through put_into_window, so its window gets no focus proxy and the bar
  // no FocusFollower.
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar);
  placed.widget = bar;
  placed.publish();
}

}  // namespace qel::platform::toolkit
