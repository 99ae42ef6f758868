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

// The type codes that query_type answers, for a control or an item of it.
namespace type_code {
inline constexpr std::uint16_t check_box = 1;
inline constexpr std::uint16_t simple_combination = 4;
inline constexpr std::uint16_t drop_down = 6;
inline constexpr std::uint16_t drop_down_list = 7;
inline constexpr std::uint16_t panel = 8;
inline constexpr std::uint16_t container = 10;
inline constexpr std::uint16_t container_record = 11;
inline constexpr std::uint16_t notebook = 12;
inline constexpr std::uint16_t notebook_page = 13;
inline constexpr std::uint16_t entry_field = 17;
inline constexpr std::uint16_t group = 20;
inline constexpr std::uint16_t icon = 21;
inline constexpr std::uint16_t list_box = 23;
inline constexpr std::uint16_t list_entry = 24;
inline constexpr std::uint16_t output_field = 28;
inline constexpr std::uint16_t group_item = 31;
inline constexpr std::uint16_t spin_field = 35;
inline constexpr std::uint16_t text_field = 37;
inline constexpr std::uint16_t submenu = 40;
inline constexpr std::uint16_t menu_item = 41;
inline constexpr std::uint16_t multi_line = 44;
inline constexpr std::uint16_t image = 48;
inline constexpr std::uint16_t graphics = 49;
}  // namespace type_code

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
