// The container control: records shown as icons that the user places freely and drags from one container
// to another, and the notebook control of the toolkit, a "ZUC Notebook" whose pages are the template's.
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QStyle>

#include <cstring>

#include "platform/toolkit/toolkit.h"
#include "platform/window_system/desktop.h"
#include "platform/window_system/widgets.h"
#include "qel/notebook.h"

namespace qel::platform::toolkit {
namespace {

using windowing::from_unicode;
using windowing::to_unicode;
using windowing::widget_of;

// What a drag carries: the container it left and the record's id.
constexpr const char* record_format = "application/x-qel-container-record";

class ContainerView : public QListWidget {
 public:
  ContainerView(ConnectionHandle connection, PanelId panel, ControlId id)
      : connection_(connection), panel_(panel), id_(id) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Free);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
    setIconSize(QSize(32, 32));
    setGridSize(QSize(72, 60));
  }

  ControlId id() const { return id_; }

 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    auto* data = new QMimeData;
    if (!items.isEmpty()) {
      const QString carried = QString("%1 %2").arg(id_).arg(items.first()->data(Qt::UserRole).toInt());
      data->setData(record_format, carried.toUtf8());
    }
    return data;
  }
  QStringList mimeTypes() const override { return {record_format}; }

  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasFormat(record_format)) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasFormat(record_format)) event->acceptProposedAction();
  }

  void dropEvent(QDropEvent* event) override {
    const QStringList carried = QString::fromUtf8(event->mimeData()->data(record_format)).split(' ');
    if (carried.size() != 2) return;
    const auto source_id = static_cast<ControlId>(carried[0].toUInt());
    const auto record_id = static_cast<std::uint16_t>(carried[1].toUInt());
    toolkit::Panel* owner = Toolkit::instance().find_panel(connection_, panel_);
    if (!owner) return;
    const auto found = owner->controls.find(source_id);
    if (found == owner->controls.end()) return;
    auto* source = dynamic_cast<ContainerView*>(found->second->widget.data());
    if (!source) return;
    const QPoint at = event->position().toPoint();
    if (source == this) {
      // A move inside the container only places the icon.
      QListWidget::dropEvent(event);
      return;
    }
    const QListWidgetItem* left = nullptr;
    for (int row = 0; row < source->count(); ++row) {
      if (source->item(row)->data(Qt::UserRole).toInt() == record_id) left = source->item(row);
    }
    if (!left) return;
    // The source takes its record away itself when the drag ends as a move.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    auto* moved = new QListWidgetItem(*left);
    addItem(moved);
    visualRect(indexFromItem(moved));
    setPositionForIndex(at, indexFromItem(moved));
    ContainerRecord record = make_record(*moved, record_id, source_id, at);
    Toolkit::instance().notify(*owner, toolkit_message::drop, make_parameter(id_, 0),
                               Far<ContainerRecord>(&record).value());
  }

 private:
  ContainerRecord make_record(const QListWidgetItem& item, std::uint16_t record_id, ControlId source,
                              QPoint at) const {
    ContainerRecord record;
    record.id = record_id;
    text_ = from_unicode(item.text());
    record.text = text_.data();
    record.x = at.x();
    record.y = height() - 1 - at.y();
    record.source = source;
    return record;
  }

  ConnectionHandle connection_;
  PanelId panel_;
  ControlId id_;
  mutable std::string text_;
};

}  // namespace

void make_container(Panel& panel, Control& control, const ControlTemplate& made) {
  auto* view = new ContainerView(panel.connection->handle, panel.id, made.id);
  const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  for (std::size_t entry = 0; entry < made.entries.size(); ++entry) {
    auto* item = new QListWidgetItem(icon, to_unicode(made.entries[entry]));
    item->setData(Qt::UserRole, static_cast<int>(entry + 1 + made.id * 100));
    view->addItem(item);
    ControlItem kept;
    kept.id = static_cast<std::uint16_t>(entry + 1 + made.id * 100);
    control.items.push_back(kept);
  }
  put_into_window(control, view);
}

bool container_text(const Control& control, std::uint16_t record, std::string& text) {
  const auto* view = qobject_cast<QListWidget*>(control.widget);
  if (!view) return false;
  for (int row = 0; row < view->count(); ++row) {
    if (view->item(row)->data(Qt::UserRole).toInt() == record) {
      text = from_unicode(view->item(row)->text());
      return true;
    }
  }
  return false;
}

bool set_container_text(Control& control, std::uint16_t record, const std::string& text) {
  auto* view = qobject_cast<QListWidget*>(control.widget);
  if (!view) return false;
  for (int row = 0; row < view->count(); ++row) {
    if (view->item(row)->data(Qt::UserRole).toInt() == record) {
      view->item(row)->setText(to_unicode(text));
      return true;
    }
  }
  return false;
}

bool make_notebook(Control& control, const ControlTemplate& made) {
  ClassInformation known;
  if (!WinQueryClassInfo(0, notebook_class, &known)) return false;
  const WindowHandle book =
      WinCreateWindow(control.window, notebook_class, "", window_style::visible, 0, 0, made.width,
                      made.height, control.window, top_of_siblings, made.id, nullptr, nullptr);
  if (book == 0) return false;
  // Tabs wide enough for a word.
  constexpr std::uint16_t tab_width = 64;
  constexpr std::uint16_t tab_height = 22;
  WinSendMsg(book, notebook_message::set_dimensions, make_parameter(tab_width, tab_height),
             notebook_dimension::major_tabs);
  for (std::size_t entry = 0; entry < made.entries.size(); ++entry) {
    const MessageResult page =
        WinSendMsg(book, notebook_message::insert_page, 0,
                   make_parameter(page_style::major_tab | page_style::status_text | page_style::size_window,
                                  page_order::last));
    if (page == 0) return false;
    WinSendMsg(book, notebook_message::set_tab_text, page,
               Far<const char>(made.entries[entry].c_str()).value());
    ControlItem kept;
    kept.id = static_cast<std::uint16_t>(page);
    control.items.push_back(kept);
  }
  control.inner = book;
  return true;
}

}  // namespace qel::platform::toolkit
