// Alerts: messages that name a text and carry typed values for it. An operator session lists those that
// are sent to it.
#pragma once

#include "qel/request.h"

namespace qel {

// A component of three letters, a message number of four digits, and a severity letter.
using AlertIdentifier = Text<8>;

// The types are "az" and "cs" for texts, "ch" for one character, "ss", "us", "si" and "ui" for 16-bit and
// "sl" and "ul" for 32-bit numbers. Their case does not matter.
struct AlertInsertForm {
  Text<2> type;
  U16 length;

  bool is_number() const {
    const int letter = type[0] | ('a' - 'A');
    return letter == 's' || letter == 'u';
  }
};

struct AlertInsert {
  Far<const void> value;
  AlertInsertForm form;
};
QEL_ASSERT_SIZE(AlertInsert, 8);

// For QEL_ALERT. An AlertInsert for each insert follows it.
struct AlertBlock {
  AlertIdentifier identifier;
  U16 is_text;  // its one insert is the whole text
  U16 insert_count;
};
QEL_ASSERT_SIZE(AlertBlock, 12);

struct TextAlert {
  TextAlert(std::string_view identifier, std::string_view text)
      : block{identifier, 1, 1}, insert{text.data(), {"az", static_cast<std::uint16_t>(text.size())}} {}

  AlertBlock block;
  AlertInsert insert;
};

// How the data of an alert (type 100) begin. The form of each insert follows, and then their values.
struct AlertData {
  Bytes<10> reserved_0;
  AlertBlock alert;
};
QEL_ASSERT_SIZE(AlertData, 22);

// Raises the alert at the block's target. It returns as QEL_SEND does.
extern "C" Result QEL_ALERT(ParameterBlock* block, const AlertBlock* alert) noexcept;

}  // namespace qel
