// Edit lists (VARUVARI): lists of fixed-width rows, of which a window is drawn into an area of a panel.
// A row's position is its number, from 0, times the row width. Lists belong to the process.
#pragma once

#include "qel/far.h"
#include "qel/results.h"

namespace qel {

// What a handle leads to.
struct EditListHead {
  Text<50> name;
  Far<const U32> visible;  // the position of each row of the window
};
QEL_ASSERT_OFFSET(EditListHead, visible, 50);

// The value of a Far<EditListHead>. One that is not open gives rc::bad_argument and is never followed.
using EditHandle = std::uint32_t;

enum class PageDirection : std::uint16_t { backward = 0, forward = 1 };

extern "C" {
// A call that fails also sets these to 1 and to its result. The caller clears them.
extern std::uint16_t _SE_ERROR;
extern std::uint16_t _SE_ECODE;

// 0 on failure. `display` has room for `visible_rows` rows and must outlive the list.
EditHandle _EDITOPEN(const char* name, std::uint16_t row_width, std::uint16_t visible_rows, char* display,
                     std::uint16_t style, std::uint16_t reserved) noexcept;
Result _EDITCLOS(EditHandle list) noexcept;
// Closes every list.
Result _EDITSTOP() noexcept;

// A row's text ends at the row width or at a zero byte, and is filled with blanks. Neither call draws.
Result _EDITAPND(EditHandle list, const char* row) noexcept;
Result _EDITRPLC(EditHandle list, std::uint32_t position, const char* row) noexcept;

// Both copy a row to `*buffer`.
Result _EDITREAD(EditHandle list, std::uint32_t position, char* const* buffer) noexcept;
Result _EDITRNXT(EditHandle list, char* const* buffer) noexcept;
// Where _EDITRNXT goes on.
Result _SE_RESET(EditHandle list, std::uint32_t position) noexcept;

// Both draw the window. Where there is no row to move it to, it stays, with rc::end_of_list.
Result _EDITRFSH(EditHandle list, std::uint32_t first_position) noexcept;
Result _EDITPAGE(EditHandle list, PageDirection direction) noexcept;
}

}  // namespace qel
