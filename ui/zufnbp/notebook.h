// The inside of the notebook control: its records in the library heap, the library's own data, and the
// operations that the window procedures share. Everything runs on the thread of the notebook's window.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/processes/modules.h"
#include "qel/notebook.h"

namespace qel::notebook {

// The bits of a page record's style byte and flags byte.
namespace page_bit {
inline constexpr std::uint8_t status_text = 0x01;
inline constexpr std::uint8_t major_tab = 0x40;
inline constexpr std::uint8_t minor_tab = 0x80;
inline constexpr std::uint8_t any_tab = major_tab | minor_tab;
inline constexpr std::uint8_t size_window = 0x01;
inline constexpr std::uint8_t tab_text = 0x04;
inline constexpr std::uint8_t tab_bitmap = 0x08;
}  // namespace page_bit

// The page record; a page's identifier is its offset in the heap.
struct NotebookPage {
  U32 window;
  U16 previous;
  U16 next;
  U32 data;
  U16 tab;
  U16 status_text;
  U8 style;  // status_text, major_tab, minor_tab
  U8 flags;  // size_window, tab_text, tab_bitmap, shifted down by 8
};

struct NotebookTab {
  U16 previous;  // the tab list: every tabbed page, in book order
  U16 next;
  Rectangle rectangle;
  U32 bitmap;
  U16 text;
  char mnemonic[3];
  U16 level;
  U16 position;
};

namespace notebook_flag {
inline constexpr std::uint32_t side_arrows_shown = 0x0001;
inline constexpr std::uint32_t row_arrows_shown = 0x0002;
inline constexpr std::uint32_t row_forwards_disabled = 0x0040;
inline constexpr std::uint32_t row_backwards_disabled = 0x0080;
inline constexpr std::uint32_t side_backwards_disabled = 0x0100;
inline constexpr std::uint32_t side_forwards_disabled = 0x0200;
inline constexpr std::uint32_t previous_pressed = 0x0400;
inline constexpr std::uint32_t next_pressed = 0x0800;
inline constexpr std::uint32_t previous_disabled = 0x1000;
inline constexpr std::uint32_t next_disabled = 0x2000;
inline constexpr std::uint32_t has_focus = 0x4000;
inline constexpr std::uint32_t turning = 0x8000;
inline constexpr std::uint32_t initial = 0x33C0;
}  // namespace notebook_flag

namespace slot {
inline constexpr int background = 0;
inline constexpr int page = 1;
inline constexpr int border = 2;
inline constexpr int major_tab = 3;
inline constexpr int minor_tab = 4;
inline constexpr int major_text = 5;
inline constexpr int minor_text = 6;
inline constexpr int status_text = 7;
inline constexpr int cursor = 8;
inline constexpr int count = 9;
}  // namespace slot

// The orientation word.
namespace orientation {
inline constexpr std::uint16_t back_bottom_right = 0x01;
inline constexpr std::uint16_t back_bottom_left = 0x02;
inline constexpr std::uint16_t back_top_right = 0x04;
inline constexpr std::uint16_t back_top_left = 0x08;
inline constexpr std::uint16_t major_right = 0x10;
inline constexpr std::uint16_t major_left = 0x20;
inline constexpr std::uint16_t major_top = 0x40;
inline constexpr std::uint16_t major_bottom = 0x80;
inline constexpr std::uint16_t rounded = 0x0100;
inline constexpr std::uint16_t polygon = 0x0200;
inline constexpr std::uint16_t spiral = 0x0400;
inline constexpr std::uint16_t status_right = 0x1000;
inline constexpr std::uint16_t status_centre = 0x2000;
inline constexpr std::uint16_t tab_text_right = 0x4000;
inline constexpr std::uint16_t tab_text_centre = 0x8000;
}  // namespace orientation

struct NotebookData {
  U16 current_major;
  U16 current_minor;
  U16 current_page;
  U16 first_page;
  U16 last_page;
  U16 first_tabbed;
  U16 last_tabbed;
  U16 first_major_shown;
  U16 last_major_shown;
  U16 first_minor_shown;
  U16 last_minor_shown;
  U16 cursor_tab;
  U16 selected_major;
  U16 selected_minor;
  U32 flags;
  Rectangle book;
  Rectangle page;
  Rectangle book_and_back;
  Rectangle status;
  Rectangle binding;
  I32 colours[slot::count];
  U16 orientation;
  U32 captured_button;
  U32 subclassed_window;
  U32 subclassed_procedure;
  U16 band_height;
  U16 band_width;
  U16 major_width;
  U16 major_height;
  U16 minor_width;
  U16 minor_height;
  U16 button_height;
  U16 button_width;
  U16 major_capacity;
  U16 minor_capacity;
  U16 major_capacity_with_arrows;
  U16 minor_capacity_with_arrows;
  U16 destroying;
  U32 window;       // the notebook's own
  U32 pointers[8];  // the library's pointers 1 to 8, loaded when first drawn
};

// The window word that holds the notebook's record.
inline constexpr std::int32_t data_word = 4;
inline constexpr std::uint16_t window_bytes = 8;

// The library's data.
struct Library {
  HeapHandle heap = 0;
  std::uint16_t startups = 0;
  std::int32_t horizontal_unit = 1;
  std::int32_t vertical_unit = 1;
  HeapOffset first_process = 0;
  // The page buttons' bitmaps 13 to 16, loaded at the first notebook.
  bool bitmaps_loaded = false;
  BitmapHandle bitmaps[4] = {};
};
Library& library();

namespace resource {
inline constexpr std::uint16_t next_raised = 13;
inline constexpr std::uint16_t next_pressed = 14;
inline constexpr std::uint16_t previous_raised = 15;
inline constexpr std::uint16_t previous_pressed = 16;
inline constexpr std::uint16_t arrow_down = 1;
inline constexpr std::uint16_t arrow_left = 2;
inline constexpr std::uint16_t arrow_right = 3;
inline constexpr std::uint16_t arrow_up = 4;
inline constexpr std::uint16_t ring_top = 5;
inline constexpr std::uint16_t ring_bottom = 6;
inline constexpr std::uint16_t ring_right = 7;
inline constexpr std::uint16_t ring_left = 8;
}  // namespace resource

// Loads the page buttons' bitmaps once; false when one cannot be had.
bool load_bitmaps();
// A pointer of the library, loaded into the notebook's cache when first asked for.
PointerHandle pointer(NotebookData& data, std::uint16_t id);

// Records and texts in the library heap; null for an offset that names nothing.
template <class Record>
Record* at(HeapOffset offset) {
  return offset == 0 ? nullptr : static_cast<Record*>(platform::heap_address(library().heap, offset));
}
HeapOffset allocate(std::size_t size);
bool release(HeapOffset offset);
HeapOffset copy_text(std::string_view text);
std::string_view text_at(HeapOffset offset);

// The calling process's entry, made on its first notebook; false when there is no room.
bool ensure_process_entry();
// The memory space of the calling process's entry, in which the notebook draws off the screen; 0 before
// its first notebook.
PresentationSpace process_space();

// One notebook, reached through its window.
class Notebook {
 public:
  // Null when the window holds no notebook record.
  static NotebookData* data_of(WindowHandle window);

  Notebook(WindowHandle window, NotebookData& data) : window_(window), data_(data) {}

  WindowHandle window() const { return window_; }
  NotebookData& data() { return data_; }

  // The page model.
  bool valid(PageId page) const;
  NotebookPage* page(PageId id) const { return valid(id) ? at<NotebookPage>(id) : nullptr; }
  static bool is_major(const NotebookPage& page);
  static bool is_minor(const NotebookPage& page);
  static bool has_tab(const NotebookPage& page) { return is_major(page) || is_minor(page); }
  PageId top() const;
  // From a page (not counted) forwards or backwards: the first page whose style has a bit of `tabs`. A
  // search for minor tabs alone stops at a major tab.
  PageId search(PageId from, bool forwards, std::uint16_t tabs) const;
  // The nearest tabbed page at or before the page.
  PageId tabbed_at_or_before(PageId page, std::uint16_t tabs) const;

  MessageResult insert(PageId reference, std::uint16_t style, std::uint16_t order);
  MessageResult remove(PageId page, std::uint32_t kind);
  // A turn to the page, or with page 0 to the top page's neighbour.
  bool turn_to(PageId page, bool forwards_neighbour = false, bool backwards_neighbour = false);
  MessageResult query_id(PageId reference, std::uint16_t which, std::uint16_t filter) const;
  MessageResult count(PageId start, std::uint32_t until) const;
  MessageResult query_text(HeapOffset text, MessageParameter request) const;
  bool set_tab_text(PageId id, const char* text);
  bool set_status_text(PageId id, const char* text);
  bool set_page_window(PageId id, WindowHandle page_window);
  bool set_dimensions(std::uint16_t width, std::uint16_t height, std::uint32_t kind);
  bool set_colour(std::uint32_t attribute, std::int32_t value);
  // Takes every page away; tells the owner of each unless the notebook is being dismantled.
  bool delete_all();
  void dismantle();

  // Layout, runs and drawing.
  std::uint16_t derive_orientation() const;
  void lay_out();
  void recentre(bool major, PageId on);
  void place_tabs();
  void refresh_buttons_and_arrows();
  void show_top_page();
  void hide_top_page();
  void paint();
  void draw_status_line();
  // The window's new font becomes the logical font "BOOKFONT" of the memory space, in which the tabs are
  // drawn.
  void take_font();
  // Parts of paint(), each drawn off the screen with coordinates shifted by `origin`.
  void draw_binding(PresentationSpace space, Point origin);
  void draw_run(PresentationSpace space, Point origin, bool major);
  template <class Draw>
  void off_screen(PresentationSpace window_space, const Rectangle& area, Draw draw);
  Rectangle run_area(bool major) const;
  // The tab of a page hit at a point of the notebook, or 0.
  PageId tab_at(std::int32_t x, std::int32_t y) const;
  // Keys on the notebook; false for a key it does not handle.
  bool key(std::uint16_t flags, std::uint16_t character, std::uint16_t virtual_key);
  // The kind whose tabs are on the left or right edge.
  bool major_on_side() const;
  std::int32_t tabs_of(bool major) const;

  // WM_CONTROL to the owner (or the parent).
  MessageResult tell(std::uint16_t code, MessageParameter second, bool to_parent = false) const;
  void page_selected(PageId previous, PageId now);

 private:
  void link_tab(PageId id, PageId reference, std::uint16_t order);
  void unlink(PageId id);
  void set_current_for(PageId target, bool next_turn);
  void move_references_away(PageId id);
  bool free_page(PageId id, bool tell_owner);
  void invalidate_all() const;

  WindowHandle window_;
  NotebookData& data_;
};

void paint_page_button(WindowHandle window, const NotebookData& data, std::uint16_t id);
void paint_scroll_arrow(WindowHandle window, NotebookData& data, std::uint16_t id);

MessageResult book_procedure(WindowHandle, MessageNumber, MessageParameter, MessageParameter);
MessageResult book_page_procedure(WindowHandle, MessageNumber, MessageParameter, MessageParameter);
MessageResult page_button_procedure(WindowHandle, MessageNumber, MessageParameter, MessageParameter);
MessageResult scroll_procedure(WindowHandle, MessageNumber, MessageParameter, MessageParameter);
MessageResult page_subclass_procedure(WindowHandle, MessageNumber, MessageParameter, MessageParameter);

}  // namespace qel::notebook
