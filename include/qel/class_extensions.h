// Extension messages that the toolkit's control classes answer once PYXREGISTERCLASSEXTENSIONS has
// registered them again: a control's text with its text number, its picture with its number, and its type.
// Every other message reaches the procedure that the class had before.
#pragma once

#include <cstdint>

#include "qel/far.h"
#include "qel/fields.h"
#include "qel/toolkit.h"
#include "qel/window_system.h"

namespace qel {

namespace extension_message {
// First: the item within the control (0 the control itself); second: a far pointer to the request.
inline constexpr MessageNumber query_text = 5376;
inline constexpr MessageNumber set_text = 5377;
inline constexpr MessageNumber query_picture = 5378;
inline constexpr MessageNumber set_picture = 5379;
// The answer's high word is the control's type code.
inline constexpr MessageNumber query_type = 5380;
}  // namespace extension_message

struct TextRequest {
  Far<char> text;
  U16 number;
};
QEL_ASSERT_SIZE(TextRequest, 6);

struct PictureRequest {
  U16 number;
  U16 kind;
  Far<U32> handle;
};
QEL_ASSERT_SIZE(PictureRequest, 8);

extern "C" {
// Once per process; 0 when all 18 classes are extended, else the toolkit's result for the first that
// could not be.
std::uint16_t PYXREGISTERCLASSEXTENSIONS() noexcept;
}

}  // namespace qel
