// The three kinds of screen that QELSURD0 serves, their commands and their messages.
#pragma once

#include "qel/queue_definition.h"
#include "qel/queues/msg.h"
#include "qel/screen.h"
#include "queues/qelsurd0/qelsurd0_screens.h"
#include "queues/qelsurd0/stock_screens.h"

namespace qel::queues {

inline constexpr std::string_view selection_view = screen::view::QELSUV16;
inline constexpr std::string_view reset_view = screen::view::QELSUV17;

// The user options of a maintenance view: this, and then "R" or the digit of its last page.
inline constexpr std::string_view maintenance_options = "MAINTSC";

// The operation code under which QELSURD0 logs.
inline constexpr Operation record_screens{operation_code::queue_record_screen};

enum class ScreenKind { unknown, reset, selection, maintenance };

enum class Command {
  invalid,
  add,
  change,
  erase,
  display,
  next,
  inquire,
  list,
  next_page,
  previous_page,
  reset
};

using ResetPanel = screen::QELSUD17;
using SelectionPanel = screen::QELSUD16;

// Which record a maintenance screen is about.
struct RecordChoice {
  RESNAME queue;
  Text<8> key_name;       // blank: key 0
  Text<longest_key> key;  // of a plain queue: the entry's number

  bool operator==(const RecordChoice& other) const {
    return as_text(bytes_of(*this)) == as_text(bytes_of(other));
  }
};

// The record follows.
struct MaintenancePanel {
  RecordChoice choice;
  Text<1> filler_85;
  Flags<PanelFlag> flags;
  U16 spare;
};
QEL_ASSERT_SIZE(MaintenancePanel, 90);
QEL_ASSERT_OFFSET(MaintenancePanel, flags, 86);
// Every record view's data begins as the sample's does.
static_assert(offsetof(screen::STOCK, KEYVALUE) == offsetof(MaintenancePanel, choice.key) &&
              offsetof(screen::STOCK, flags) == offsetof(MaintenancePanel, flags) &&
              offsetof(screen::STOCK, PARTNO) == sizeof(MaintenancePanel));

}  // namespace qel::queues
