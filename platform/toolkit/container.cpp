// The container control: records shown as icons that the user places freely and drags from one container
// to another, as a tree of records or as rows with their details; and the notebook control of the toolkit,
// a "ZUC Notebook" whose pages are the template's.
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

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

// What a drag carries: the window of the container it left and the record's id.
constexpr const char* record_format = "application/x-qel-container-record";
// Trees deeper than this are refused rather than followed.
constexpr int deepest_record = 64;
constexpr int record_id_role = item_id_role;

// A record as the container keeps it, with its own copies of texts, pictures and detail tokens, and the
// record whose child it was given as (0 at the top).
struct Kept {
  // Its far pointers must lead into the members below, which publish() sees to.
  ContainerRecord record;
  std::string text;
  std::string second_text;
  std::vector<PictureEntry> pictures;
  std::vector<U16> details;
  // An id rather than a pointer, so it may name a record that has since been removed; show_lists()
  // copes with that.
  std::uint16_t parent = 0;

  // Points the record at the copies.
  void publish() {
    // Has to run again after a Kept is copied or moved: a short string keeps its characters inside
    // the object, so the old address would belong to the other copy.
    record.text = text.c_str();
    record.second_text = second_text.c_str();
    record.pictures = pictures.empty() ? Far<PictureEntry>() : Far<PictureEntry>(pictures.data());
    record.picture_count = static_cast<std::uint16_t>(pictures.size());
    record.details = details.empty() ? Far<U16>() : Far<U16>(details.data());
    record.detail_count = static_cast<std::uint16_t>(details.size());
    // The links given by the program lead into its own memory. The container keeps the tree
    // through `parent` instead, so a record read or lent stands alone.
    record.first_child = nullptr;
    record.next_sibling = nullptr;
  }
};

// A copy lent to a program, which outlives the record until it is given back; a cleared record follows.
struct Lent {
  std::uint16_t id = 0;
  Kept kept;
  ContainerRecord end{};
};

// Null texts become empty strings, and the counts are used where their pointer is not null. Until
// publish() runs, the copied record still points at the caller's memory.
Kept copy_of(const ContainerRecord& given) {
  Kept kept;
  kept.record = given;
  if (const char* text = given.text.get()) kept.text = text;
  if (const char* text = given.second_text.get()) kept.second_text = text;
  if (const PictureEntry* pictures = given.pictures.get()) {
    kept.pictures.assign(pictures, pictures + given.picture_count);
  }
  if (const U16* details = given.details.get()) kept.details.assign(details, details + given.detail_count);
  kept.publish();
  return kept;
}

// A first picture with handle 0 counts as none. take_tree() relies on this too: a record with
// neither text nor picture is an order to remove it.
bool has_picture(const ContainerRecord& record) {
  const PictureEntry* pictures = record.pictures.get();
  return pictures && record.picture_count > 0 && pictures[0].handle != 0;
}

// Falls back to the style's file icon when there is no picture or its bitmap cannot be had.
QIcon icon_of(const Kept& kept) {
  if (has_picture(kept.record)) {
    if (const std::optional<QImage> image = windowing::bitmap_image(kept.pictures[0].handle))
      return QIcon(QPixmap::fromImage(*image));
  }
  return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

class ContainerView;

// The icons, which the user places freely and drags to another container.
class IconView : public QListWidget {
 public:
  explicit IconView(ContainerView& owner) : owner_(owner) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Free);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAcceptDrops(true);
    setIconSize(QSize(32, 32));
    setGridSize(QSize(72, 60));
  }

  QListWidgetItem* item_of(std::uint16_t id) const {
    for (int row = 0; row < count(); ++row) {
      if (item(row)->data(record_id_role).toInt() == id) return item(row);
    }
    return nullptr;
  }

  // Wraps a protected function of QListView so that ContainerView can call it.
  void place(QListWidgetItem& item, QPoint at) { setPositionForIndex(at, indexFromItem(&item)); }

 protected:
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
  QStringList mimeTypes() const override { return {record_format}; }

  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasFormat(record_format)) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasFormat(record_format)) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override;

 private:
  ContainerView& owner_;
};

// Keeps the records and shows them in three lists. An id has its row in icons_ exactly when it has
// its entry in records_: put() and remove() change both together. The rows of icons_ also give the
// order of the records, which the map, sorted by id, cannot. The tree and the details hold nothing
// of their own and are made again after each take().
class ContainerView : public QStackedWidget {
 public:
  ContainerView(ConnectionHandle connection, PanelId panel, ControlId id, WindowHandle window,
                const std::vector<std::string>& columns)
      : connection_(connection), panel_(panel), id_(id), window_(window), icons_(new IconView(*this)) {
    tree_->setObjectName("tree");
    details_->setObjectName("details");
    tree_->setHeaderHidden(true);
    details_->setRootIsDecorated(false);
    // Without columns there is one header with an empty title, which matches the least value of
    // titles_, 1.
    details_->setHeaderLabels([&] {
      QStringList titles;
      for (const std::string& title : columns) titles << to_unicode(title);
      return titles.isEmpty() ? QStringList{QString()} : titles;
    }());
    titles_ = static_cast<int>(std::max<std::size_t>(columns.size(), 1));
    // The order in which the lists are added fixes the view numbers: index 0, the icons, is view
    // 1, the tree 2 and the details 3.
    addWidget(icons_);
    addWidget(tree_);
    addWidget(details_);
    setFocusProxy(icons_);
    QObject::connect(icons_, &QListWidget::itemActivated, [this](QListWidgetItem* item) {
      tell(toolkit_message::item_opened, record_of(item->data(record_id_role).toInt()), 0);
    });
    for (QTreeWidget* list : {tree_, details_}) {
      QObject::connect(list, &QTreeWidget::itemActivated, [this](QTreeWidgetItem* item) {
        tell(toolkit_message::item_opened, record_of(item->data(0, record_id_role).toInt()), 0);
      });
    }
  }

  ControlId id() const { return id_; }
  WindowHandle window() const { return window_; }
  IconView& icons() { return *icons_; }
  // The lists that a control's focus may be in, each handing it to the window system.
  std::vector<QWidget*> lists() const { return {icons_, tree_, details_}; }

  // The pointer stays good when other records come and go, as a std::map does not move its
  // entries. Putting the same id again changes the contents behind it, and removing that id ends
  // it.
  const Kept* find(std::uint16_t id) const {
    const auto found = records_.find(id);
    return found == records_.end() ? nullptr : &found->second;
  }

  // The records' ids in the order they came in.
  std::vector<std::uint16_t> ids() const {
    std::vector<std::uint16_t> ids;
    for (int row = 0; row < icons_->count(); ++row)
      ids.push_back(static_cast<std::uint16_t>(icons_->item(row)->data(record_id_role).toInt()));
    return ids;
  }

  // Takes a record and its tree in; 505 when a record to take away is not there, the others still taken.
  // A tree too deep or too large, or one that leads back into itself, is refused whole.
  ToolkitCode take(const ContainerRecord* root) {
    // Counted before anything is changed, so a refused tree leaves the container as it was.
    std::size_t records = 0;
    if (!countable(root, 0, records)) return toolkit_code::no_end_of_records;
    const ToolkitCode code = take_tree(root, std::nullopt);
    // Also needed after an error code, since the other records of the tree have been taken.
    show_lists();
    return code;
  }

  // Moves the icon alone; the x and y kept in the record stay as they were given.
  bool place(std::uint16_t id, QPoint at) {
    QListWidgetItem* item = icons_->item_of(id);
    if (!item) return false;
    icons_->place(*item, at);
    return true;
  }

  ContainerRecord* lend(std::uint16_t id) {
    const Kept* kept = find(id);
    if (!kept) return nullptr;
    auto lent = std::make_unique<Lent>();
    lent->id = id;
    lent->kept = *kept;
    // The assignment above has copied pointers into the container's own strings; this turns them
    // to the lent copy, which then survives changes to the record.
    lent->kept.publish();
    lent->kept.record.source = id_;
    ContainerRecord* given = &lent->kept.record;
    // Held by unique_ptr, so the address handed to the program stays the same while lent_ grows or
    // shrinks.
    lent_.push_back(std::move(lent));
    return given;
  }

  // A given pointer decides alone and the id is then ignored. With null, the copy of that id that
  // was lent first is given back, one for each call.
  bool release(std::uint16_t id, const ContainerRecord* given) {
    const auto found = std::ranges::find_if(lent_, [&](const std::unique_ptr<Lent>& lent) {
      return given ? &lent->kept.record == given : lent->id == id;
    });
    if (found == lent_.end()) return false;
    lent_.erase(found);
    return true;
  }

  // The view shown: container_view's icons, tree or details.
  std::uint16_t view() const { return static_cast<std::uint16_t>(currentIndex() + 1); }
  bool set_view(std::uint16_t view) {
    if (view < container_view::icons || view > container_view::details) return false;
    setCurrentIndex(view - 1);
    // Keeps the keyboard focus going to the list that is now visible.
    setFocusProxy(currentWidget());
    return true;
  }

  // An id that is not there gives a cleared record; tell() sends nothing for a record with id 0.
  ContainerRecord record_of(int id) const {
    const Kept* kept = find(static_cast<std::uint16_t>(id));
    ContainerRecord record = kept ? kept->record : ContainerRecord{};
    record.source = id_;
    return record;
  }

  // The record is taken by value and the structure is a local, so the pointers in the message hold
  // only while notify() runs. The panel is looked up afresh, and without it nothing is sent.
  void tell(MessageNumber message, ContainerRecord record, std::uint16_t mode, WindowHandle source = 0) {
    toolkit::Panel* owner = Toolkit::instance().find_panel(connection_, panel_);
    if (!owner || record.id == 0) return;
    ItemStructure items;
    items.source = source != 0 ? source : window_;
    items.records = &record;
    items.count = 1;
    items.mode = mode;
    Toolkit::instance().notify(*owner, message, make_parameter(id_, 0), Far<ItemStructure>(&items).value());
  }

 private:
  // The running count ends a chain of siblings that leads back into itself, and the depth ends a
  // loop through children. The call for a record's children is made even when there are none, so a
  // record at depth 64 already fails with 65: depths 0 to 63 pass, 64 levels in all.
  static bool countable(const ContainerRecord* record, int depth, std::size_t& records) {
    if (depth > deepest_record) return false;
    for (; record; record = record->next_sibling.get()) {
      if (++records > most_records || !countable(record->first_child.get(), depth + 1, records)) return false;
    }
    return true;
  }

  // A record given at the top that is there already stays where it stands in the tree: the program changes
  // it.
  ToolkitCode take_tree(const ContainerRecord* record, std::optional<std::uint16_t> parent) {
    ToolkitCode code = toolkit_code::done;
    for (; record; record = record->next_sibling.get()) {
      // Skips the record's children along with it, since 0 means "top" as a parent and cannot name
      // a record.
      if (record->id == 0) continue;
      if (!record->text.get() && !has_picture(*record)) {
        if (!remove(record->id)) code = toolkit_code::no_such_item;
      } else {
        const Kept* present = find(record->id);
        put(*record, parent.value_or(present ? present->parent : std::uint16_t{0}));
      }
      // Runs for a removed record as well, so children given with it are still taken. An error
      // found inside replaces the code, and later successes do not clear it.
      if (const ToolkitCode inside = take_tree(record->first_child.get(), record->id.get());
          inside != toolkit_code::done)
        code = inside;
    }
    return code;
  }

  void put(const ContainerRecord& given, std::uint16_t parent) {
    // Copied before the old entry is overwritten: set_container_text() passes a record whose
    // pictures and details still point into that very entry.
    Kept kept = copy_of(given);
    kept.record.source = id_;
    kept.parent = parent;
    // A known record keeps its row, and with it its place in the order and on the screen.
    QListWidgetItem* item = icons_->item_of(given.id);
    if (!item) {
      item = new QListWidgetItem(icons_);
      item->setData(record_id_role, static_cast<int>(given.id));
    }
    item->setText(to_unicode(kept.text));
    item->setIcon(icon_of(kept));
    auto [place, fresh] = records_.insert_or_assign(given.id, std::move(kept));
    // The move into the map may have changed the address of the text, so the pointers are set
    // again.
    place->second.publish();
  }

  bool remove(std::uint16_t id) {
    QListWidgetItem* item = icons_->item_of(id);
    if (!item) return false;
    // Deleting the item also takes it out of its list widget. Children of the record stay in
    // records_ and keep its id as their parent, and lent copies are untouched.
    delete item;
    records_.erase(id);
    return true;
  }

  // The text that a token of the text store names, else the record's own.
  static QString shown(std::uint16_t token, const std::string& otherwise) {
    const std::optional<std::string> stored = stored_text(token);
    return to_unicode(stored ? *stored : otherwise);
  }

  // Whether a record's parents lead to the top, so that it may stand below its parent in the tree.
  bool reaches_top(const Kept& kept) const {
    const Kept* at = &kept;
    for (std::size_t steps = 0; steps <= most_records; ++steps) {
      if (at->parent == 0) return true;
      at = find(at->parent);
      if (!at) return false;
    }
    return false;
  }

  // The tree and the rows of details, made again from the records.
  void show_lists() {
    tree_->clear();
    details_->clear();
    std::map<std::uint16_t, QTreeWidgetItem*> nodes;
    const std::vector<std::uint16_t> order = ids();
    int columns = titles_;
    for (const std::uint16_t id : order) {
      const Kept& kept = records_.at(id);
      auto* node = new QTreeWidgetItem({shown(kept.record.tree_text, kept.text)});
      node->setIcon(0, icon_of(kept));
      node->setData(0, record_id_role, static_cast<int>(id));
      nodes[id] = node;
      QStringList cells{to_unicode(kept.text)};
      for (const U16 token : kept.details) cells << shown(token, {});
      // The widest row counts: a text with three tokens needs 4 columns even if there are 2
      // titles. With fewer cells than titles, titles_ keeps the titled columns.
      columns = std::max(columns, static_cast<int>(cells.size()));
      auto* row = new QTreeWidgetItem(details_, cells);
      row->setData(0, record_id_role, static_cast<int>(id));
    }
    details_->setColumnCount(columns);
    for (const std::uint16_t id : order) {
      const Kept& kept = records_.at(id);
      const auto parent = nodes.find(kept.parent);
      if (kept.parent != 0 && parent != nodes.end() && reaches_top(kept)) {
        parent->second->addChild(nodes[id]);
      } else {
        tree_->addTopLevelItem(nodes[id]);
      }
    }
    // Done last, as a tree item can be expanded only once it stands in a tree widget. What the
    // user has opened or closed is not kept over a rebuild; the record's style decides.
    for (const auto& [id, node] : nodes) {
      if ((records_.at(id).record.style & container_record_style::expanded) != 0) node->setExpanded(true);
    }
  }

  ConnectionHandle connection_;
  PanelId panel_;
  ControlId id_;
  WindowHandle window_;
  IconView* icons_;
  QTreeWidget* tree_ = new QTreeWidget;
  QTreeWidget* details_ = new QTreeWidget;
  int titles_ = 1;
  std::map<std::uint16_t, Kept> records_;
  std::vector<std::unique_ptr<Lent>> lent_;
};

// Carries the first dragged item alone, as two decimal numbers: record 301 of window 12 travels as
// "12 301". No pointer is carried, so a record removed during the drag is simply not found at the
// drop.
QMimeData* IconView::mimeData(const QList<QListWidgetItem*>& items) const {
  auto* data = new QMimeData;
  if (!items.isEmpty()) {
    const QString carried =
        QString("%1 %2").arg(owner_.window()).arg(items.first()->data(record_id_role).toInt());
    data->setData(record_format, carried.toUtf8());
  }
  return data;
}

void IconView::dropEvent(QDropEvent* event) {
  const QStringList carried = QString::fromUtf8(event->mimeData()->data(record_format)).split(' ');
  // Data that is absent or has another shape does not split into two parts and is ignored.
  if (carried.size() != 2) return;
  const WindowHandle source_window = carried[0].toUInt();
  const auto record_id = static_cast<std::uint16_t>(carried[1].toUInt());
  if (source_window == owner_.window()) {
    // A move inside the container only places the icon.
    QListWidget::dropEvent(event);
    return;
  }
  Control* source = Toolkit::instance().control_of_window(source_window);
  auto* view = source ? dynamic_cast<ContainerView*>(source->widget.data()) : nullptr;
  const Kept* kept = view ? view->find(record_id) : nullptr;
  if (!kept) return;
  // Both containers stay as they are until the program moves or copies the record.
  event->setDropAction(Qt::CopyAction);
  // The copy action set above matters to the source: after a move, Qt's item view deletes the
  // dragged rows itself, and icons_ would then no longer match records_.
  event->accept();
  ContainerRecord record = kept->record;
  record.source = view->id();
  const QPoint at = event->position().toPoint();
  record.x = static_cast<std::int16_t>(at.x());
  // Qt counts y down from the top, the record up from the bottom: in a view 200 high, a drop at 30
  // gives 169.
  record.y = static_cast<std::int16_t>(height() - 1 - at.y());
  const bool copying = (event->modifiers() & Qt::ControlModifier) != 0;
  // The container dropped on sends the message to its own panel, naming the window that the record
  // came from.
  owner_.tell(toolkit_message::drop, record, copying ? item_mode::copy : item_mode::move, source_window);
}

// Null when the widget is gone or is of another kind; the callers check for it.
ContainerView* view_of(const Control& control) { return dynamic_cast<ContainerView*>(control.widget.data()); }

}  // namespace

void make_container(Panel& panel, Control& control, const ControlTemplate& made) {
  auto* view = new ContainerView(panel.connection->handle, panel.id, made.id, control.window, made.columns);
  for (std::size_t entry = 0; entry < made.entries.size(); ++entry) {
    ContainerRecord record;
    // Ids are made from the control's id and the position: the second entry of control 3 is record
    // 302.
    record.id = static_cast<std::uint16_t>(entry + 1 + made.id * 100);
    record.text = made.entries[entry].c_str();
    view->take(&record);
    ControlItem kept;
    kept.id = record.id;
    control.items.push_back(kept);
  }
  // A view number out of range is refused, which leaves the icons showing.
  view->set_view(made.view);
  put_into_window(control, view);
  for (QWidget* list : view->lists()) follow_focus(control, list);
}

bool container_text(const Control& control, std::uint16_t record, std::string& text) {
  const ContainerView* view = view_of(control);
  const Kept* kept = view ? view->find(record) : nullptr;
  if (!kept) return false;
  text = kept->text;
  return true;
}

bool set_container_text(Control& control, std::uint16_t record, const std::string& text) {
  ContainerView* view = view_of(control);
  const Kept* kept = view ? view->find(record) : nullptr;
  if (!kept) return false;
  // A copy with a new text pointer, so pictures, details and style stay. Even an empty text is not
  // a null pointer, so take() does not read this as a removal, and the record keeps its parent.
  ContainerRecord changed = kept->record;
  changed.text = text.c_str();
  return view->take(&changed) == toolkit_code::done;
}

// The low word of the first parameter is the record's id, and for copies the high word is the
// mode. No value means that the message is not handled here.
std::optional<MessageResult> container_message(Panel& panel, Control& control, MessageNumber message,
                                               MessageParameter first, MessageParameter second) {
  ContainerView* view = view_of(control);
  if (!view) return std::nullopt;
  const std::uint16_t id = low_word(first);
  switch (message) {
    case toolkit_message::insert_entries: {
      // The parameter points to a far pointer, and only the outer one must not be null. A null
      // root takes nothing and succeeds.
      const auto* root = Far<const Far<ContainerRecord>>::from_value(second).get();
      if (!root) return toolkit_code::not_allowed;
      const ToolkitCode code = view->take(root->get());
      // Made again whatever the code is, because a call that reports a missing record may still
      // have changed others.
      control.items.clear();
      for (const std::uint16_t record : view->ids()) {
        ControlItem item;
        item.id = record;
        if (const Kept* kept = view->find(record)) item.text_number = kept->record.text_number;
        control.items.push_back(item);
      }
      control.publish();
      return code;
    }
    case toolkit_message::record_copy:
      switch (high_word(first)) {
        case record_mode::read: {
          auto* buffer = Far<ContainerRecord>::from_value(second).get();
          // The buffer receives the container's own text, picture and detail pointers, which hold
          // until that record is changed or removed. A program that needs them longer uses the
          // lend mode.
          const Kept* kept = view->find(id);
          if (!buffer) return toolkit_code::not_allowed;
          if (!kept) return toolkit_code::no_such_item;
          *buffer = kept->record;
          return toolkit_code::done;
        }
        case record_mode::lend: {
          auto* place = Far<Far<ContainerRecord>>::from_value(second).get();
          if (!place) return toolkit_code::not_allowed;
          ContainerRecord* lent = view->lend(id);
          if (!lent) return toolkit_code::no_such_item;
          *place = lent;
          return toolkit_code::done;
        }
        case record_mode::release: {
          // Both a null parameter and a null pointer behind it mean release by id.
          const auto* place = Far<const Far<ContainerRecord>>::from_value(second).get();
          return view->release(id, place ? place->get() : nullptr) ? toolkit_code::done
                                                                   : toolkit_code::no_such_item;
        }
        default:
          return toolkit_code::not_allowed;
      }
    case toolkit_message::place_items: {
      const auto* places = Far<const PlaceEntry>::from_value(second).get();
      if (!places) return toolkit_code::not_allowed;
      // From the panel window's bottom left to the view's top left.
      Point point{places->x, places->y};
      WinMapWindowPoints(panel.window, control.window, &point, 1);
      Rectangle area;
      WinQueryWindowRect(control.window, &area);
      // The mapped point still counts y from the bottom: with a height of 200, 30 becomes 169 for
      // Qt.
      return view->place(id, QPoint(point.x, area.top - 1 - point.y)) ? toolkit_code::done
                                                                      : toolkit_code::no_such_item;
    }
    case toolkit_message::query_word:
      return reply(view->view());
    case toolkit_message::set_word:
      return view->set_view(low_word(second)) ? toolkit_code::done : toolkit_code::not_allowed;
    default:
      return std::nullopt;
  }
}

// Gives false when the notebook class is not registered, or when the window or a page cannot be
// made. control.inner is set last, so it names a book that has all its pages.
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
    // The page's id, cut to 16 bits, serves as the item's id, and items follow the order of the
    // entries as pages are added at the end.
    kept.id = static_cast<std::uint16_t>(page);
    control.items.push_back(kept);
  }
  control.inner = book;
  return true;
}

}  // namespace qel::platform::toolkit
