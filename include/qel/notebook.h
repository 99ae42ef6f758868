// The notebook control: a window of class "ZUC Notebook" that shows a stack of pages like a ring binder,
// with major and minor tabs on the page edges, a status line, two page-turning buttons and scroll arrows.
// A program inserts pages, gives each a window, and hears from the notebook through its owner window.
//
// The library that holds the classes registers them when it is loaded; everything runs on the thread of
// the notebook's window. A page is named by a 16-bit identifier, valid while the page is in the notebook.
#pragma once

#include <cstdint>

#include "qel/far.h"
#include "qel/fields.h"
#include "qel/window_system.h"

namespace qel {

inline constexpr const char* notebook_class = "ZUC Notebook";
inline constexpr const char* notebook_page_class = "ZUC Notebook Page";
inline constexpr const char* notebook_page_button_class = "ZUC Notebook Page Button";
inline constexpr const char* notebook_scroll_class = "ZUC Notebook Scroll Tab";

using PageId = std::uint16_t;

namespace notebook_message {
inline constexpr MessageNumber calculate_page_rectangle = 4947;
inline constexpr MessageNumber delete_page = 4948;
inline constexpr MessageNumber insert_page = 4949;
inline constexpr MessageNumber invalidate_tabs = 4950;
inline constexpr MessageNumber turn_to_page = 4951;
inline constexpr MessageNumber query_page_count = 4952;
inline constexpr MessageNumber query_page_id = 4953;
inline constexpr MessageNumber query_page_data = 4954;
inline constexpr MessageNumber query_page_window = 4955;
inline constexpr MessageNumber query_tab_bitmap = 4956;
inline constexpr MessageNumber query_tab_text = 4957;
inline constexpr MessageNumber set_dimensions = 4958;
inline constexpr MessageNumber set_page_data = 4959;
inline constexpr MessageNumber set_page_window = 4960;
inline constexpr MessageNumber set_status_text = 4961;
inline constexpr MessageNumber set_tab_bitmap = 4962;
inline constexpr MessageNumber set_tab_text = 4963;
inline constexpr MessageNumber set_colours = 4964;
inline constexpr MessageNumber query_page_style = 4965;
inline constexpr MessageNumber query_status_text = 4966;
}  // namespace notebook_message

// What the queries answer for a page that is not in the notebook.
inline constexpr MessageResult invalid_page = 0xFFFF'FFFF;
inline constexpr MessageResult invalid_page_id = 0xFFFF;

// Page styles (insertion, low word) and the page style word of the queries (style byte, flags byte).
namespace page_style {
inline constexpr std::uint16_t status_text = 0x0001;
inline constexpr std::uint16_t major_tab = 0x0040;
inline constexpr std::uint16_t minor_tab = 0x0080;  // wins over a major tab
inline constexpr std::uint16_t size_window = 0x0100;
// The flags byte of the style word.
inline constexpr std::uint16_t tab_text = 0x0400;
inline constexpr std::uint16_t tab_bitmap = 0x0800;
}  // namespace page_style

// Where a page goes (insertion, high word) and which page a query names (low word).
namespace page_order {
inline constexpr std::uint16_t last = 0x0002;
inline constexpr std::uint16_t first = 0x0004;
inline constexpr std::uint16_t next = 0x0008;
inline constexpr std::uint16_t previous = 0x0010;
inline constexpr std::uint16_t top = 0x0020;
}  // namespace page_order

namespace page_count {
inline constexpr std::uint32_t to_major_tab = 0x0040;
inline constexpr std::uint32_t to_minor_tab = 0x0080;
inline constexpr std::uint32_t to_end = 0x0200;
}  // namespace page_count

namespace page_deletion {
inline constexpr std::uint32_t all = 0x0001;
inline constexpr std::uint32_t page = 0x0002;
inline constexpr std::uint32_t section = 0x0004;
}  // namespace page_deletion

namespace notebook_dimension {
inline constexpr std::uint32_t major_tabs = 0x0001;
inline constexpr std::uint32_t minor_tabs = 0x0002;
inline constexpr std::uint32_t page_buttons = 0x0100;
}  // namespace notebook_dimension

// The window style of a notebook.
namespace notebook_style {
inline constexpr std::uint32_t back_pages_bottom_right = 0x0001;
inline constexpr std::uint32_t back_pages_bottom_left = 0x0002;
inline constexpr std::uint32_t back_pages_top_right = 0x0004;
inline constexpr std::uint32_t back_pages_top_left = 0x0008;
inline constexpr std::uint32_t major_tabs_right = 0x0010;
inline constexpr std::uint32_t major_tabs_left = 0x0020;
inline constexpr std::uint32_t major_tabs_top = 0x0040;
inline constexpr std::uint32_t major_tabs_bottom = 0x0080;
inline constexpr std::uint32_t rounded_tabs = 0x0100;
inline constexpr std::uint32_t polygon_tabs = 0x0200;
inline constexpr std::uint32_t spiral_binding = 0x0400;
inline constexpr std::uint32_t status_right = 0x1000;
inline constexpr std::uint32_t status_centre = 0x2000;
inline constexpr std::uint32_t tab_text_right = 0x4000;
}  // namespace notebook_style

// Notifications: WM_CONTROL to the owner, first {notebook id, code}.
namespace notebook_notification {
inline constexpr std::uint16_t page_selected = 130;  // second: far NotebookPageSelected
inline constexpr std::uint16_t new_page_size = 131;  // to the parent; second: the notebook
inline constexpr std::uint16_t help = 132;           // second: the cursor tab's page
inline constexpr std::uint16_t page_deleted = 133;   // second: far NotebookPageDeleted
}  // namespace notebook_notification

// The notebook's children.
namespace notebook_child {
inline constexpr std::uint16_t side_backwards = 8000;
inline constexpr std::uint16_t side_forwards = 8001;
inline constexpr std::uint16_t row_backwards = 8002;
inline constexpr std::uint16_t row_forwards = 8003;
inline constexpr std::uint16_t previous_page = 8004;
inline constexpr std::uint16_t next_page = 8005;
inline constexpr std::uint16_t page_area = 8006;
}  // namespace notebook_child

struct NotebookPageSelected {
  U32 notebook;
  U32 previous_top;
  U32 new_top;
};
QEL_ASSERT_SIZE(NotebookPageSelected, 12);

struct NotebookPageDeleted {
  U32 notebook;
  U32 page_window;
  U32 page_data;
  U32 tab_bitmap;
};
QEL_ASSERT_SIZE(NotebookPageDeleted, 16);

// The text queries: the buffer and its length.
struct NotebookTextRequest {
  Far<char> buffer;
  U32 length;
};
QEL_ASSERT_SIZE(NotebookTextRequest, 8);

// With WM_DRAWITEM for a tab that has neither text nor bitmap.
struct NotebookOwnerItem {
  U32 notebook;
  U32 presentation_space;
  U16 state;      // the orientation word
  U16 attribute;  // the page style word
  U16 old_state;
  U16 old_attribute;
  Rectangle item;
  U16 item_id;  // always owner_drawn_tab
  U32 page;
};
QEL_ASSERT_SIZE(NotebookOwnerItem, 38);
inline constexpr std::uint16_t owner_drawn_tab = 4;

extern "C" {
// Registers the four classes; 1 when all are there, 0 when one fails.
std::uint16_t REGISTERBOOK() noexcept;
MessageResult BOOKWNDPROC(WindowHandle, MessageNumber, MessageParameter, MessageParameter) noexcept;
MessageResult PAGEBUTTONWNDPROC(WindowHandle, MessageNumber, MessageParameter, MessageParameter) noexcept;
MessageResult SCROLLWNDPROC(WindowHandle, MessageNumber, MessageParameter, MessageParameter) noexcept;
}

}  // namespace qel
