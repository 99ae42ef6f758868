// The Qt widgets inside the windows of a panel's controls, and the notifications that they give.
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/toolkit/toolkit.h"
#include "platform/window_system/desktop.h"
#include "platform/window_system/widgets.h"

namespace qel::platform::toolkit {
namespace {

using windowing::from_unicode;
using windowing::to_unicode;
using windowing::widget_of;

// Where a notification goes, found again when it is given: the panel may be gone by then.
struct Address {
  ConnectionHandle connection;
  PanelId panel;

  void notify(MessageNumber message, MessageParameter first, MessageParameter second) const {
    if (Panel* found = Toolkit::instance().find_panel(connection, panel)) {
      Toolkit::instance().notify(*found, message, first, second);
    }
  }
};

// A mnemonic is marked with "~", Qt's with "&".
QString shown_text(const std::string& text) {
  QString shown = to_unicode(text);
  shown.replace('&', "&&");
  if (const qsizetype marker = shown.indexOf('~'); marker >= 0) shown[marker] = '&';
  return shown;
}

// Hands the focus of a control's widget to the window system, which tells the control's window.
class FocusFollower : public QObject {
 public:
  FocusFollower(WindowHandle window, QObject* parent) : QObject(parent), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && WinQueryFocus(desktop_window) != window_) {
      WinSetFocus(desktop_window, window_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  WindowHandle window_;
};

void put_into_window(Control& control, QWidget* widget) {
  QWidget* holder = widget_of(control.window);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(widget);
  holder->setFocusProxy(widget);
  widget->installEventFilter(new FocusFollower(control.window, widget));
  control.widget = widget;
}

}  // namespace

void make_control_widget(Panel& panel, Control& control, const ControlTemplate& made) {
  const Address address{panel.connection->handle, panel.id};
  const ControlId id = made.id;
  if (made.class_name == "ENTRYFIELD") {
    auto* field = new QLineEdit(to_unicode(made.text));
    put_into_window(control, field);
  } else if (made.class_name == "BUTTON") {
    auto* button = new QPushButton(shown_text(made.text));
    QObject::connect(button, &QPushButton::clicked,
                     [address, id] { address.notify(toolkit_message::command, make_parameter(id, 0), 0); });
    put_into_window(control, button);
  } else if (made.class_name == "LISTBOX") {
    auto* list = new QListWidget;
    list->setSelectionMode(made.multiple ? QAbstractItemView::MultiSelection
                                         : QAbstractItemView::SingleSelection);
    for (const std::string& entry : made.entries) list->addItem(to_unicode(entry));
    QObject::connect(list, &QListWidget::itemSelectionChanged,
                     [address, id] { address.notify(toolkit_message::selected, make_parameter(id, 0), 0); });
    QObject::connect(list, &QListWidget::itemActivated,
                     [address, id] { address.notify(toolkit_message::selected, make_parameter(id, 0), 1); });
    put_into_window(control, list);
  } else {
    auto* label = new QLabel(shown_text(made.text));
    put_into_window(control, label);
    label->setFocusPolicy(Qt::NoFocus);
  }
}

std::string control_text(const Control& control) {
  if (auto* field = qobject_cast<QLineEdit*>(control.widget)) return from_unicode(field->text());
  if (auto* button = qobject_cast<QPushButton*>(control.widget))
    return from_unicode(button->text().replace('&', '~'));
  if (auto* label = qobject_cast<QLabel*>(control.widget))
    return from_unicode(label->text().replace('&', '~'));
  return {};
}

bool set_control_text(Control& control, const std::string& text) {
  if (auto* field = qobject_cast<QLineEdit*>(control.widget)) {
    field->setText(to_unicode(text));
  } else if (auto* button = qobject_cast<QPushButton*>(control.widget)) {
    button->setText(shown_text(text));
  } else if (auto* label = qobject_cast<QLabel*>(control.widget)) {
    label->setText(shown_text(text));
  } else {
    return false;
  }
  return true;
}

void make_menu_bar(Panel& panel, const std::vector<MenuItem>& items) {
  // The bar lies along the top of the panel window.
  Rectangle area;
  WinQueryWindowRect(panel.window, &area);
  constexpr std::int32_t bar_height = 24;
  auto control = std::make_unique<Control>();
  control->class_name = "MENU";
  control->window =
      WinCreateWindow(panel.window, "PYXWCMENU", "", window_style::visible, 0, area.top - bar_height,
                      area.right, bar_height, panel.window, top_of_siblings, menu_bar, nullptr, nullptr);
  if (control->window == 0) return;
  control->record.window = control->window;
  control->record.connection = &panel.connection->structure;
  control->record.control = menu_bar;
  control->record.panel = panel.id;
  const Address address{panel.connection->handle, panel.id};
  auto* bar = new QMenuBar;
  for (const MenuItem& item : items) {
    const std::uint16_t item_id = item.id;
    if (item.items.empty()) {
      QAction* action = bar->addAction(shown_text(item.text));
      QObject::connect(action, &QAction::triggered, [address, item_id] {
        address.notify(toolkit_message::command, make_parameter(menu_bar, item_id), 0);
      });
      continue;
    }
    QMenu* menu = bar->addMenu(shown_text(item.text));
    QObject::connect(menu, &QMenu::aboutToShow, [address, item_id] {
      address.notify(toolkit_message::selected, make_parameter(menu_bar, item_id), 1);
    });
    for (const MenuItem& entry : item.items) {
      const std::uint16_t entry_id = entry.id;
      QAction* action = menu->addAction(shown_text(entry.text));
      QObject::connect(action, &QAction::triggered, [address, entry_id] {
        address.notify(toolkit_message::command, make_parameter(menu_bar, entry_id), 0);
      });
    }
  }
  Control& placed = *control;
  panel.controls[menu_bar] = std::move(control);
  QWidget* holder = widget_of(placed.window);
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar);
  placed.widget = bar;
}

}  // namespace qel::platform::toolkit
