// The spin group: a row of fields, each a plain text, a number that the user turns between two bounds, or
// one of the entries of a list that the user turns through; without fields of its own, one number field.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/toolkit/toolkit.h"
#include "platform/window_system/desktop.h"
#include "platform/window_system/widgets.h"

namespace qel::platform::toolkit {
namespace {

using windowing::from_unicode;
using windowing::to_unicode;

// A spin field that shows the entries of its list in place of numbers; the user turns, never types.
class ListSpin : public QSpinBox {
 public:
  // Wrapping joins the two ends, so with three entries a step up from 3 lands on 1.
  explicit ListSpin(std::vector<std::string> entries) {
    setWrapping(true);
    lineEdit()->setReadOnly(true);
    set_entries(std::move(entries));
  }

  // Values run from 1 to the entry count; an empty list keeps the range 1 to 1 and shows an empty
  // text. A shorter list can pull the current value down, which would emit valueChanged, hence the
  // blocker. The refresh is needed because an unchanged value would leave the old text standing.
  void set_entries(std::vector<std::string> entries) {
    const QSignalBlocker quiet(this);
    entries_ = std::move(entries);
    setRange(1, std::max<int>(1, static_cast<int>(entries_.size())));
    refresh();
  }
  const std::vector<std::string>& entries() const { return entries_; }
  // Entry numbers start at 1; 0 and numbers past the end change nothing and give false.
  bool set_entry(std::size_t number, const std::string& text) {
    if (number < 1 || number > entries_.size()) return false;
    entries_[number - 1] = text;
    refresh();
    return true;
  }

 protected:
  QString textFromValue(int value) const override {
    return value >= 1 && value <= static_cast<int>(entries_.size()) ? to_unicode(entries_[value - 1])
                                                                    : QString();
  }
  // The first of equal entries wins, and a text that is no entry keeps the current value.
  int valueFromText(const QString& text) const override {
    const auto found = std::ranges::find(entries_, from_unicode(text));
    return found == entries_.end() ? value() : static_cast<int>(found - entries_.begin()) + 1;
  }
  QValidator::State validate(QString& text, int&) const override {
    return std::ranges::find(entries_, from_unicode(text)) != entries_.end() ? QValidator::Acceptable
                                                                             : QValidator::Invalid;
  }

 private:
  // Writes to the line edit directly, since the spin box rewrites its text by itself when its
  // value changes, not when an entry does.
  void refresh() { lineEdit()->setText(textFromValue(value())); }

  // The entry for value n stands at index n - 1.
  std::vector<std::string> entries_;
};

// The whole text must be one number: "-5" gives -5, while "", "12 ", "+3" and numbers beyond 32
// bits give nothing.
std::optional<std::int32_t> number_of(std::string_view text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Lines of a text, each an entry.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  // "a\r\n\nb\n" gives "a", "" and "b": an empty line in the middle counts, a line end at the very
  // end adds nothing.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
    // Without the test for npos, end + 1 would wrap to 0 and the last line would be read again
    // without end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// Leaves the field's own item, whose entry is 0. Erasing shifts the items, so pointers to them
// taken before are stale.
void forget_entries(Control& control, std::uint16_t field) {
  std::erase_if(control.items,
                [field](const ControlItem& item) { return item.id == field && item.entry != 0; });
}

// The old entries go first, so repeated calls don't pile up. Field 5 with three entries has the
// items (5,1), (5,2) and (5,3) beside its own (5,0).
void keep_entries(Control& control, std::uint16_t field, std::size_t count) {
  forget_entries(control, field);
  for (std::size_t entry = 1; entry <= count; ++entry) {
    ControlItem item;
    item.id = field;
    item.entry = static_cast<std::uint16_t>(entry);
    control.items.push_back(item);
  }
}

// A field's widget in the group's row.
QWidget* make_field(const PanelAddress& address, Control& control, const SpinField& field) {
  if (field.kind == spin_field_kind::plain) {
    auto* label = new QLabel;
    // put_field passes over widgets without a focus policy when it picks the group's focus proxy.
    label->setFocusPolicy(Qt::NoFocus);
    return label;
  }
  QSpinBox* spin = field.kind == spin_field_kind::list ? new ListSpin(field.entries) : new QSpinBox;
  // The ids are copied for the lambda, because the field belongs to the caller and may be gone
  // when the user turns the spin.
  const ControlId group = control.record.control;
  const std::uint16_t id = field.id;
  QObject::connect(spin, &QSpinBox::valueChanged, [address, group, id] {
    address.notify(toolkit_message::selected, make_parameter(group, id), 0);
  });
  follow_focus(control, spin);
  return spin;
}

// A field as the template or the program gives it: its widget stays while its kind does.
void put_field(const PanelAddress& address, Control& control, const SpinField& field) {
  QLayout* layout = control.widget ? control.widget->layout() : nullptr;
  if (!layout) return;
  QWidget* widget = control.fields.contains(field.id) ? control.fields[field.id].data() : nullptr;
  ControlItem* item = control.item(field.id);
  // Each kind has its own widget class, so a change of kind needs a new widget; with the same kind
  // the connections and the focus survive.
  if (!widget || !item || item->kind != field.kind) {
    QWidget* made = make_field(address, control, field);
    if (widget) {
      // replaceWidget returns the old layout item, which the caller must delete; the old widget
      // itself is deleted later, from the event loop.
      delete layout->replaceWidget(widget, made);
      widget->deleteLater();
    } else {
      layout->addWidget(made);
    }
    widget = made;
    control.fields[field.id] = widget;
    if (!item) {
      ControlItem kept;
      kept.id = field.id;
      control.items.push_back(kept);
      // The pointer is taken after the push, which may move the items.
      item = &control.items.back();
    }
    item->kind = field.kind;
  }
  // The first field that takes the focus receives it for the whole row.
  if (!control.widget->focusProxy() && widget->focusPolicy() != Qt::NoFocus)
    control.widget->setFocusProxy(widget);
  // Values set here come from the program and must not be reported as the user's selection.
  const QSignalBlocker quiet(widget);
  // Tested before QSpinBox, because a ListSpin is one too and would match there.
  if (auto* list = dynamic_cast<ListSpin*>(widget)) {
    list->set_entries(field.entries);
    // The range set just before bounds the value: with four entries, 9 shows the fourth and 0 the
    // first.
    list->setValue(field.value);
    keep_entries(control, field.id, field.entries.size());
  } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    spin->setRange(field.low, field.high);
    // A step of 0 or less becomes 1, so that the arrows still move the number.
    spin->setSingleStep(std::max(1, field.step));
    spin->setValue(field.value);
    forget_entries(control, field.id);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(shown_text(field.text));
  }
}

}  // namespace

void make_spin_group(Panel& panel, Control& control, const ControlTemplate& made) {
  const PanelAddress address{panel.connection->handle, panel.id};
  const ControlId id = made.id;
  if (made.fields.empty()) {
    auto* spin = new QSpinBox;
    // The range comes before the value, since a new spin box ends at 99 and would cut 500 down to
    // that. The signal is connected last, so the start value is not reported.
    spin->setRange(0, 65535);
    spin->setValue(std::atoi(made.text.c_str()));
    QObject::connect(spin, &QSpinBox::valueChanged,
                     [address, id] { address.notify(toolkit_message::selected, make_parameter(id, 0), 0); });
    put_into_window(control, spin);
    return;
  }
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // The row goes in before the fields, because put_field finds the layout through the control's
  // widget.
  put_into_window(control, row);
  for (const SpinField& field : made.fields) put_field(address, control, field);
}

// The low word names the field and the high word an entry of its list, with 0 for the entry now
// shown. An empty list stands at value 1 and so gives nothing, and an entry number on a field that
// is no list gives nothing either.
std::optional<std::string> spin_text(const Control& control, MessageParameter address) {
  const auto found = control.fields.find(low_word(address));
  if (found == control.fields.end() || !found->second) return std::nullopt;
  QWidget* widget = found->second;
  const std::uint16_t entry = high_word(address);
  if (auto* list = dynamic_cast<ListSpin*>(widget)) {
    const std::size_t number = entry != 0 ? entry : static_cast<std::size_t>(list->value());
    if (number < 1 || number > list->entries().size()) return std::nullopt;
    return list->entries()[number - 1];
  }
  if (entry != 0) return std::nullopt;
  if (auto* spin = qobject_cast<QSpinBox*>(widget)) return std::to_string(spin->value());
  // The label marks its mnemonic with Qt's "&", which goes back to the program as "~".
  if (auto* label = qobject_cast<QLabel*>(widget)) return from_unicode(label->text().replace('&', '~'));
  return std::nullopt;
}

// Reads the address as spin_text does. Signals are not blocked here, so a changed value runs the
// valueChanged connection of make_field.
ToolkitCode set_spin_text(Control& control, MessageParameter address, const std::string& text) {
  const auto found = control.fields.find(low_word(address));
  if (found == control.fields.end() || !found->second) return toolkit_code::no_such_item;
  QWidget* widget = found->second;
  const std::uint16_t entry = high_word(address);
  if (auto* list = dynamic_cast<ListSpin*>(widget)) {
    if (entry != 0) return list->set_entry(entry, text) ? toolkit_code::done : toolkit_code::no_such_item;
    // The field itself shows the entry of that text.
    const auto chosen = std::ranges::find(list->entries(), text);
    if (chosen == list->entries().end()) return toolkit_code::not_allowed;
    list->setValue(static_cast<int>(chosen - list->entries().begin()) + 1);
    return toolkit_code::done;
  }
  if (entry != 0) return toolkit_code::no_such_item;
  if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    const std::optional<std::int32_t> number = number_of(text);
    // setValue would bound the number silently; here a number outside the bounds is refused and
    // the old one stays.
    if (!number || *number < spin->minimum() || *number > spin->maximum()) return toolkit_code::not_allowed;
    spin->setValue(*number);
    return toolkit_code::done;
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(shown_text(text));
    return toolkit_code::done;
  }
  return toolkit_code::no_such_item;
}

// The anchor carries no field itself; the fields start at its next record. They are read and
// checked first and put into the row afterwards, so a bad record leaves the group as it was.
ToolkitCode insert_spin_fields(Control& control, const SpinFieldRecord* anchor) {
  if (control.class_name != "SPINGROUP" || !control.widget || !control.widget->layout())
    return toolkit_code::not_allowed;
  if (!anchor) return toolkit_code::not_allowed;
  std::vector<SpinField> fields;
  std::size_t count = 0;
  for (const SpinFieldRecord* record = anchor->next.get(); record; record = record->next.get()) {
    // The limit ends a chain that runs in a ring.
    if (++count > most_records) return toolkit_code::no_end_of_records;
    SpinField field;
    field.id = static_cast<std::uint16_t>(record->field.get());
    field.low = static_cast<std::int32_t>(record->lowest.get());
    field.high = static_cast<std::int32_t>(record->highest.get());
    field.value = static_cast<std::int32_t>(record->value.get());
    // With this word the step member holds the address of the list's text, one entry a line, and
    // the bounds are not checked.
    if (record->word == spin_field_has_list) {
      const char* text = Far<const char>::from_value(record->step).get();
      field.kind = spin_field_kind::list;
      field.entries = lines_of(text ? text : "");
      if (field.entries.empty()) return toolkit_code::not_allowed;
    } else if (field.low > field.high) {
      return toolkit_code::not_allowed;
    } else {
      field.step = static_cast<std::int32_t>(record->step.get());
    }
    if (field.id == 0) return toolkit_code::no_such_item;
    fields.push_back(std::move(field));
  }
  const PanelAddress address{control.record.connection.get()->connection, control.record.panel};
  for (const SpinField& field : fields) put_field(address, control, field);
  // put_field may have moved the items in memory, so their address must be published again.
  control.publish();
  return toolkit_code::done;
}

}  // namespace qel::platform::toolkit
