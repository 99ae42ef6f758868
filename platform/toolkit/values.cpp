// The values of a control beside its text, entries and value list: two numbers and a word, one word, a
// second text, its place, and a reset to empty. What a control has no use for is kept for the program.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cstring>

#include "platform/toolkit/toolkit.h"
#include "platform/window_system/desktop.h"
#include "platform/window_system/widgets.h"

namespace qel::platform::toolkit {
namespace {

using windowing::to_unicode;

// Numbers the program has set are answered exactly as it gave them, even where the widget holds
// adjusted ones: an ENTRYFIELD set to 0 answers 0, not 32767. The widget itself is asked only
// while nothing is stored.
ControlNumbers live_numbers(const Control& control) {
  if (control.numbers) return *control.numbers;
  ControlNumbers numbers{};
  if (const auto* spin = qobject_cast<const QSpinBox*>(control.widget.data())) {
    numbers.first = static_cast<std::uint32_t>(spin->minimum());
    numbers.second = static_cast<std::uint32_t>(spin->maximum());
    numbers.word = static_cast<std::uint16_t>(spin->singleStep());
  } else if (const auto* field = qobject_cast<const QLineEdit*>(control.widget.data())) {
    numbers.first = static_cast<std::uint32_t>(field->maxLength());
  }
  return numbers;
}

// A refused range returns before anything changes, so the widget and the stored numbers stay as
// they were.
ToolkitCode set_numbers(Control& control, const ControlNumbers& numbers) {
  if (auto* spin = qobject_cast<QSpinBox*>(control.widget)) {
    // The unsigned fields are read as signed, so 0xFFFFFFFB is -5 and a range of -5 to 10 passes
    // the order check.
    const auto lowest = static_cast<std::int32_t>(numbers.first.get());
    const auto highest = static_cast<std::int32_t>(numbers.second.get());
    if (lowest > highest) return toolkit_code::not_allowed;
    // Narrowing the range can move the current value, say from 50 to 10 under a new maximum of 10.
    // The blocker keeps that from being signalled as if the user had done it.
    const QSignalBlocker quiet(spin);
    spin->setRange(lowest, highest);
    // A step of 0 becomes 1 in the widget, while the stored word remains 0.
    spin->setSingleStep(std::max<int>(1, numbers.word));
  } else if (auto* field = qobject_cast<QLineEdit*>(control.widget);
             field && control.class_name == "ENTRYFIELD") {
    // 0, or more than a field holds, sets no limit.
    constexpr std::uint32_t most_characters = 32767;
    // So 40 stays 40, and 100000 becomes 32767, which also fits the int below. Qt cuts text
    // already longer than the new limit.
    const std::uint32_t most =
        numbers.first == 0 ? most_characters : std::min(numbers.first.get(), most_characters);
    field->setMaxLength(static_cast<int>(most));
  }
  // Controls of other kinds come straight here: their numbers are stored without touching a
  // widget.
  control.numbers = numbers;
  return toolkit_code::done;
}

// The user can change a spin box or list after the last set, so these two are read live; other
// controls answer the stored word.
std::uint16_t live_word(const Control& control) {
  if (const auto* spin = qobject_cast<const QSpinBox*>(control.widget.data()))
    return static_cast<std::uint16_t>(spin->value());
  if (const auto* list = qobject_cast<const QListWidget*>(control.widget.data());
      list && control.class_name == "LISTBOX") {
    const QListWidgetItem* current = list->currentItem();
    // No current entry answers 0, the same 0 that set_word takes to mean no entry.
    return current ? static_cast<std::uint16_t>(current->data(item_id_role).toInt()) : std::uint16_t{0};
  }
  return control.word;
}

ToolkitCode set_word(Control& control, std::uint16_t word) {
  if (auto* spin = qobject_cast<QSpinBox*>(control.widget)) {
    // The word is unsigned, so with a range of -5 to 10 only 0 to 10 can be set this way.
    if (word < spin->minimum() || word > spin->maximum()) return toolkit_code::not_allowed;
    const QSignalBlocker quiet(spin);
    spin->setValue(word);
  } else if (auto* list = qobject_cast<QListWidget*>(control.widget);
             list && control.class_name == "LISTBOX") {
    // 0 skips the lookup and leaves a null entry, which makes the list have no current item; any
    // other id must exist.
    QListWidgetItem* entry = word != 0 ? list_item(*list, word) : nullptr;
    if (word != 0 && !entry) return toolkit_code::no_such_item;
    const QSignalBlocker quiet(list);
    // NoUpdate moves the current item but leaves the selection as it is.
    list->setCurrentItem(entry, QItemSelectionModel::NoUpdate);
  }
  control.word = word;
  return toolkit_code::done;
}

// Empties what the user fills in; a control without such a value refuses.
ToolkitCode reset(Control& control) {
  QWidget* widget = control.widget;
  // A null widget is harmless here: the blocker accepts it, every cast below yields null, and the
  // answer is not_allowed.
  const QSignalBlocker quiet(widget);
  if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    field->clear();
  } else if (auto* editor = qobject_cast<QPlainTextEdit*>(widget)) {
    editor->clear();
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    box->setCurrentIndex(-1);
    // If the index was already -1, the call above changes nothing and typed text would remain.
    if (box->isEditable()) box->clearEditText();
  } else if (auto* list = qobject_cast<QListWidget*>(widget); list && control.class_name == "LISTBOX") {
    list->clearSelection();
  } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
    check->setChecked(false);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    for (QRadioButton* button : group->findChildren<QRadioButton*>()) {
      // Qt does not let the checked button of an exclusive group be unchecked, so exclusiveness is
      // lifted first and restored afterwards.
      button->setAutoExclusive(false);
      button->setChecked(false);
      button->setAutoExclusive(true);
    }
  } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    // A spin box cannot be blank, so its lowest value counts as empty: 5 for a range of 5 to 10.
    spin->setValue(spin->minimum());
  } else {
    return toolkit_code::not_allowed;
  }
  return toolkit_code::done;
}

}  // namespace

// The second parameter is a far pointer or a plain word, depending on the message. An empty result
// means the message is none of these, as distinct from a refusal.
std::optional<MessageResult> value_message(Control& control, MessageNumber message, MessageParameter second) {
  switch (message) {
    case toolkit_message::set_numbers: {
      const auto* numbers = Far<const ControlNumbers>::from_value(second).get();
      return numbers ? set_numbers(control, *numbers) : toolkit_code::not_allowed;
    }
    case toolkit_message::query_numbers: {
      auto* numbers = Far<ControlNumbers>::from_value(second).get();
      if (!numbers) return toolkit_code::not_allowed;
      *numbers = live_numbers(control);
      return toolkit_code::done;
    }
    case toolkit_message::set_word:
      return set_word(control, low_word(second));
    case toolkit_message::query_word:
      return reply(live_word(control));
    case toolkit_message::set_second_text: {
      const char* text = Far<const char>::from_value(second).get();
      if (!text) return toolkit_code::not_allowed;
      // At most second_text_room - 1 characters are taken, which leaves room for the closing zero
      // when the text is queried.
      control.second_text.assign(text, strnlen(text, second_text_room - 1));
      // The help line shows where the pointer rests on the control.
      if (control.widget) control.widget->setToolTip(to_unicode(control.second_text));
      return toolkit_code::done;
    }
    case toolkit_message::query_second_text: {
      char* buffer = Far<char>::from_value(second).get();
      if (!buffer) return toolkit_code::not_allowed;
      // The extra byte is the closing zero. No length comes with the message, so the caller's
      // buffer must have room for the whole text.
      std::memcpy(buffer, control.second_text.c_str(), control.second_text.size() + 1);
      return toolkit_code::done;
    }
    case toolkit_message::set_place: {
      const auto* place = Far<const ControlPlace>::from_value(second).get();
      if (!place || place->width <= 0 || place->height <= 0) return toolkit_code::not_allowed;
      if (!WinSetWindowPos(control.window, 0, place->x, place->y, place->width, place->height,
                           position_change::move | position_change::size))
        return toolkit_code::no_window;
      // Stored only once the window has moved, so a failed call keeps the earlier word.
      control.place_word = place->word;
      return toolkit_code::done;
    }
    case toolkit_message::query_place: {
      auto* place = Far<ControlPlace>::from_value(second).get();
      Rectangle at;
      if (!place) return toolkit_code::not_allowed;
      // The rectangle holds edges, with y counted from the bottom: left 10, bottom 20, right 110,
      // top 50 gives place 10, 20 with width 100 and height 30.
      if (!WinQueryWindowPos(control.window, &at)) return toolkit_code::no_window;
      *place = ControlPlace{at.left, at.bottom, at.right - at.left, at.top - at.bottom, control.place_word};
      return toolkit_code::done;
    }
    case toolkit_message::reset:
      return reset(control);
    default:
      return std::nullopt;
  }
}

void show_state(const Panel& panel) {
  QWidget* inside = windowing::widget_of(panel.window);
  if (!inside) return;
  // Disabling this widget also disables its children. The input and waiting bits are independent,
  // so a panel may show the wait cursor and still take input.
  inside->setEnabled((panel.state & state_bit::input_off) == 0);
  if ((panel.state & state_bit::waiting) != 0) {
    inside->setCursor(Qt::WaitCursor);
  } else {
    // Unsetting, rather than choosing an arrow, lets the widget take its parent's cursor again.
    inside->unsetCursor();
  }
}

}  // namespace qel::platform::toolkit
