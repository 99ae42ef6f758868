// The window procedures of the notebook's classes: creation and dismantling, the control messages, the
// keyboard and the mouse, the page buttons and the scroll arrows.
#include "ui/zufnbp/notebook.h"
#include "ui/zufnbp/strings.h"

namespace qel::notebook {
namespace {

constexpr std::int32_t arrow_units = 14;

// The flag of a notebook child that disables it.
std::uint32_t disabled_flag(std::uint16_t child) {
  switch (child) {
    case notebook_child::side_backwards:
      return notebook_flag::side_backwards_disabled;
    case notebook_child::side_forwards:
      return notebook_flag::side_forwards_disabled;
    case notebook_child::row_backwards:
      return notebook_flag::row_backwards_disabled;
    case notebook_child::row_forwards:
      return notebook_flag::row_forwards_disabled;
    case notebook_child::previous_page:
      return notebook_flag::previous_disabled;
    default:
      return notebook_flag::next_disabled;
  }
}

// A result of 1 refuses the window. The notebook's data is stored first, then come the children,
// and the layout last, once all of them exist.
MessageResult create(WindowHandle window) {
  if (!ensure_process_entry() || !load_bitmaps()) return 1;
  const HeapOffset offset = allocate(sizeof(NotebookData));
  auto* data = at<NotebookData>(offset);
  if (!data) return 1;
  // The children's procedures find the notebook through this word of their parent, so it is set
  // before the first child is created.
  WinSetWindowUShort(window, data_word, offset);
  data->window = window;
  // The entries stand in the order of the slot numbers; a new slot needs its colour at the
  // matching place.
  constexpr ColourIndex defaults[slot::count] = {
      colour::window_background, colour::window_background, colour::window_frame,
      colour::window_background, colour::window_background, colour::window_text,
      colour::window_text,       colour::window_text,       colour::default_button};
  for (int index = 0; index < slot::count; ++index) data->colours[index] = defaults[index];
  data->flags = notebook_flag::initial;
  data->major_width = 16;
  data->major_height = 30;
  data->minor_width = 16;
  data->minor_height = 30;
  data->button_width = 14;
  data->button_height = 14;
  const std::int32_t arrow_width = arrow_units * library().horizontal_unit;
  const std::int32_t arrow_height = arrow_units * library().vertical_unit;
  // Children begin at 0,0 without the visible style; the data block belongs to the parent, so they
  // get no parameters of their own.
  const auto child = [&](const char* class_name, std::uint16_t id, std::int32_t width, std::int32_t height) {
    return WinCreateWindow(window, class_name, "", 0, 0, 0, width, height, window, top_of_siblings, id,
                           nullptr, nullptr) != 0;
  };
  if (!child(notebook_page_button_class, notebook_child::previous_page, 0, 0) ||
      !child(notebook_page_button_class, notebook_child::next_page, 0, 0) ||
      !child(notebook_page_class, notebook_child::page_area, 0, 0)) {
    return 1;
  }
  Notebook book(window, *data);
  // Stored before the arrows are created, because their procedure reads the orientation to decide
  // which way a click scrolls.
  data->orientation = book.derive_orientation();
  // Counts through the identifiers, so the four arrows must keep consecutive numbers, from
  // side_backwards to row_forwards.
  for (std::uint16_t arrow = notebook_child::side_backwards; arrow <= notebook_child::row_forwards; ++arrow) {
    if (!child(notebook_scroll_class, arrow, arrow_width, arrow_height)) return 1;
  }
  book.lay_out();
  return 0;
}

// The notebook of one of its children, or of the page window inside its page area.
NotebookData* notebook_above(WindowHandle child, int levels) {
  WindowHandle walk = child;
  for (int level = 0; level < levels; ++level) walk = WinQueryWindow(walk, Relative::parent);
  return Notebook::data_of(walk);
}

// The next (or previous) sibling with the tab-stop style, round the parent's children once.
WindowHandle tab_stop_sibling(WindowHandle window, bool forwards) {
  const WindowHandle parent = WinQueryWindow(window, Relative::parent);
  WindowHandle walk = window;
  for (;;) {
    walk = WinQueryWindow(walk, forwards ? Relative::next_sibling : Relative::previous_sibling);
    if (walk == 0) walk = WinQueryWindow(parent, forwards ? Relative::first_child : Relative::last_child);
    // Coming back to the starting window means that no other sibling takes the tab key. This also
    // ends the loop, and 0 tells the caller to stay where it is.
    if (walk == 0 || walk == window) return 0;
    if ((WinQueryWindowULong(walk, window_word::style) & window_style::tab_stop) != 0) return walk;
  }
}

bool turn_by_button(Notebook& book, std::uint16_t id) {
  NotebookData& data = book.data();
  // Tested again although the press was tested too: the flags can change between press and
  // release.
  if ((data.flags & disabled_flag(id)) != 0) return false;
  return book.turn_to(0, id == notebook_child::next_page, id == notebook_child::previous_page);
}

// One tab along a run, the notebook's arrows' work.
void scroll(Notebook& book, bool major, bool forwards) {
  NotebookData& data = book.data();
  // References into the notebook's data, so the assignments below move the shown run itself.
  U16& first = major ? data.first_major_shown : data.first_minor_shown;
  U16& last = major ? data.last_major_shown : data.last_minor_shown;
  const std::uint16_t tabs = major ? page_bit::major_tab : page_bit::minor_tab;
  // When the tabs fit, a step extends the run at one end. When they don't, both ends move and the
  // number shown stays the same: with room for three of the tabs A to E and A to C shown, a step
  // forwards shows B to D.
  const bool all_fit = book.tabs_of(major) <= (major ? data.major_capacity : data.minor_capacity);
  if (forwards) {
    const PageId after = book.search(last, true, tabs);
    // No further tab of this kind lies that way, so the run stays as it is and nothing is redrawn.
    if (after == 0) return;
    last = after;
    if (!all_fit) first = book.search(first, true, tabs);
  } else {
    const PageId before = book.search(first, false, tabs);
    if (before == 0) return;
    first = before;
    if (!all_fit) last = book.search(last, false, tabs);
  }
  // The tabs are placed from the new ends first; the buttons, the arrows and the repaint follow
  // from that.
  book.place_tabs();
  book.refresh_buttons_and_arrows();
  WinInvalidateRect(book.window(), nullptr, false);
}

}  // namespace

MessageResult book_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                             MessageParameter second) {
  // Creation comes before the lookup because it is what allocates the data. Other messages that
  // find no data are answered with 0 below.
  if (message == window_message::create) return create(window);
  NotebookData* data = Notebook::data_of(window);
  if (!data) return 0;
  Notebook book(window, *data);
  switch (message) {
    case window_message::destroy:
    case window_message::close:
      book.dismantle();
      return 0;
    case window_message::size:
      book.lay_out();
      WinInvalidateRect(window, nullptr, true);
      return 0;
    case window_message::paint:
      book.paint();
      return 0;
    case window_message::set_focus:
      // A nonzero second parameter means that the focus arrives, zero that it leaves.
      if (second != 0) {
        if ((data->flags & notebook_flag::has_focus) == 0) {
          data->flags = data->flags | notebook_flag::has_focus;
          // Focus that arrives in the ordinary way puts the cursor on the selected major tab.
          // During a turn the cursor is left alone, or the focus change that goes with a click
          // would undo where the turn put it.
          if ((data->flags & notebook_flag::turning) == 0) data->cursor_tab = data->selected_major;
          WinInvalidateRect(window, nullptr, false);
        }
      } else {
        data->flags = data->flags & ~notebook_flag::has_focus;
        WinInvalidateRect(window, nullptr, false);
      }
      return 0;
    case window_message::help:
      if (data->cursor_tab != 0) book.tell(notebook_notification::help, data->cursor_tab);
      return 0;
    case window_message::presentation_changed: {
      std::uint32_t found = 0;
      std::int32_t value = 0;
      // Maps a presentation attribute, in its RGB or its index form, to the colour slot that it
      // sets; -1 means that it sets none and a repaint is enough.
      const auto slot_for = [&]() -> int {
        switch (first) {
          case presentation::foreground_colour:
          case presentation::foreground_colour_index:
            return slot::status_text;
          case presentation::background_colour:
          case presentation::background_colour_index:
            return slot::background;
          case presentation::border_colour:
          case presentation::border_colour_index:
            return slot::border;
          case presentation::highlight_background_colour:
          case presentation::highlight_background_colour_index:
            return slot::cursor;
          default:
            return -1;
        }
      }();
      if (first == presentation::font_name_and_size) {
        book.take_font();
        return 0;
      }
      if (slot_for < 0) {
        WinInvalidateRect(window, nullptr, false);
        return 0;
      }
      // The two forms of an attribute are neighbours, RGB on the odd number and index on the even
      // one after it: 3 and 4 both lead to a query for 3 and 4.
      const std::uint32_t rgb_attribute = first % 2 == 1 ? first : first - 1;
      if (WinQueryPresParam(window, rgb_attribute, rgb_attribute + 1, &found, sizeof value, &value,
                            presentation_query::second_is_index) == 0) {
        return 0;
      }
      // The slots hold colour indexes, so a value found in RGB form is converted, for which a
      // presentation space is borrowed and given back.
      if (found == rgb_attribute) {
        const PresentationSpace space = WinGetPS(window);
        value = GpiQueryColorIndex(space, 1, value);
        WinReleasePS(space);
      }
      data->colours[slot_for] = value;
      WinInvalidateRect(window, nullptr, false);
      return 0;
    }
    case window_message::mouse_move: {
      const WindowHandle owner = WinQueryWindow(window, Relative::owner);
      if (owner != 0) {
        WinSendMsg(owner, window_message::control_pointer,
                   WinQueryWindowUShort(window, window_word::identifier), 0);
      }
      return 0;
    }
    case window_message::button1_down:
    case window_message::button1_double_click: {
      // Marks the turn for as long as the focus may move, so that set_focus keeps the cursor where
      // the turn leaves it. The flag is taken off again after the focus has been settled.
      data->flags = data->flags | notebook_flag::turning;
      const WindowHandle focus = WinQueryFocus(desktop_window);
      const auto x = static_cast<std::int16_t>(low_word(first));
      const auto y = static_cast<std::int16_t>(high_word(first));
      if (const PageId hit = book.tab_at(x, y); hit != 0) book.turn_to(hit);
      // The notebook takes the focus if the turn left it where it was. If the focus moved
      // meanwhile, for instance because the application placed it in the new page, that choice
      // stands.
      if (WinQueryFocus(desktop_window) == focus && focus != window) WinSetFocus(desktop_window, window);
      data->flags = data->flags & ~notebook_flag::turning;
      return 1;
    }
    case window_message::character:
      return book.key(low_word(first), low_word(second), high_word(second)) ? 1 : 0;

    case notebook_message::calculate_page_rectangle: {
      auto* rectangle = Far<Rectangle>::from_value(first).get();
      // A null or inverted rectangle is refused before anything is written to it.
      if (!rectangle || rectangle->left > rectangle->right || rectangle->bottom > rectangle->top) return 0;
      Rectangle whole;
      WinQueryWindowRect(window, &whole);
      const Rectangle& page = data->page;
      // Nonzero turns a notebook's rectangle into that of its page area, zero does the reverse.
      // With a window from 0 to 200 and a page from 10 to 180, left and right go from 0 and 200 to
      // 10 and 180, or back.
      if (second != 0) {
        rectangle->left += page.left - whole.left;
        rectangle->bottom += page.bottom - whole.bottom;
        rectangle->right -= whole.right - page.right;
        rectangle->top -= whole.top - page.top;
      } else {
        rectangle->left -= page.left - whole.left;
        rectangle->bottom -= page.bottom - whole.bottom;
        rectangle->right += whole.right - page.right;
        rectangle->top += whole.top - page.top;
      }
      return 1;
    }
    case notebook_message::delete_page:
      return book.remove(static_cast<PageId>(first), second);
    case notebook_message::insert_page:
      return book.insert(static_cast<PageId>(first), low_word(second), high_word(second));
    case notebook_message::invalidate_tabs:
      if (data->first_tabbed == 0) return 0;
      WinInvalidateRect(window, nullptr, false);
      return 1;
    case notebook_message::turn_to_page:
      return book.turn_to(static_cast<PageId>(first)) ? 1 : 0;
    case notebook_message::query_page_count:
      return book.count(static_cast<PageId>(first), second);
    case notebook_message::query_page_id:
      return book.query_id(static_cast<PageId>(first), low_word(second), high_word(second));
    case notebook_message::query_page_data: {
      const NotebookPage* page = book.page(static_cast<PageId>(first));
      return page ? page->data.get() : invalid_page;
    }
    case notebook_message::query_page_window: {
      const NotebookPage* page = book.page(static_cast<PageId>(first));
      return page ? page->window.get() : invalid_page;
    }
    case notebook_message::query_tab_bitmap: {
      const NotebookPage* page = book.page(static_cast<PageId>(first));
      if (!page || !Notebook::has_tab(*page)) return invalid_page;
      return at<NotebookTab>(page->tab)->bitmap;
    }
    case notebook_message::query_tab_text: {
      const NotebookPage* page = book.page(static_cast<PageId>(first));
      if (!page || !Notebook::has_tab(*page)) return invalid_page;
      return book.query_text(at<NotebookTab>(page->tab)->text, second);
    }
    case notebook_message::query_status_text: {
      const NotebookPage* page = book.page(static_cast<PageId>(first));
      if (!page || (page->style & page_bit::status_text) == 0) return invalid_page;
      return book.query_text(page->status_text, second);
    }
    case notebook_message::set_dimensions:
      return book.set_dimensions(low_word(first), high_word(first), second) ? 1 : 0;
    case notebook_message::set_page_data: {
      NotebookPage* page = book.page(static_cast<PageId>(first));
      if (!page) return 0;
      page->data = second;
      return 1;
    }
    case notebook_message::set_page_window:
      return book.set_page_window(static_cast<PageId>(first), second) ? 1 : 0;
    case notebook_message::set_status_text:
      return book.set_status_text(static_cast<PageId>(first), Far<const char>::from_value(second).get()) ? 1
                                                                                                         : 0;
    case notebook_message::set_tab_bitmap: {
      NotebookPage* page = book.page(static_cast<PageId>(first));
      if (!page || !Notebook::has_tab(*page)) return 0;
      auto* tab = at<NotebookTab>(page->tab);
      // The bitmap replaces the text. The offset is cleared once its block is released, so that
      // nothing reads or releases it again, and the mnemonic goes too, or key() would still find
      // the tab by its old letter.
      release(tab->text);
      tab->text = 0;
      std::fill(std::begin(tab->mnemonic), std::end(tab->mnemonic), '\0');
      page->flags = static_cast<std::uint8_t>((page->flags & ~page_bit::tab_text) | page_bit::tab_bitmap);
      tab->bitmap = second;
      WinInvalidateRect(window, nullptr, false);
      return 1;
    }
    case notebook_message::set_tab_text:
      return book.set_tab_text(static_cast<PageId>(first), Far<const char>::from_value(second).get()) ? 1 : 0;
    case notebook_message::set_colours:
      // The parameters are handed on in reverse order, and the first is made signed because colour
      // indexes can be negative.
      return book.set_colour(second, static_cast<std::int32_t>(first)) ? 1 : 0;
    case notebook_message::query_page_style: {
      const NotebookPage* page = book.page(static_cast<PageId>(first));
      // The flags are placed eight bits up, above the low byte of the style: style 0x40 with flags
      // 0x02 gives 0x240.
      return page ? static_cast<MessageResult>(page->style | page->flags << 8) : invalid_page;
    }
    default:
      return WinDefWindowProc(window, message, first, second);
  }
}

// Tells whether the key was used up, which can be so even when nothing moved. The order of the
// tests matters: Alt+Down, the mnemonics and the tab keys come before the general refusal of Shift
// and Control, and the paging keys before the refusal of Alt.
bool Notebook::key(std::uint16_t flags, std::uint16_t character, std::uint16_t virtual_key) {
  if ((flags & key_flag::key_up) != 0) return false;
  const bool shift = (flags & key_flag::shift) != 0;
  const bool control = (flags & key_flag::control) != 0;
  const bool alt = (flags & key_flag::alt) != 0;
  const bool is_virtual = (flags & key_flag::virtual_key) != 0;
  if (is_virtual && virtual_key == virtual_key::down && alt && !shift && !control) {
    // Goes into the page's window if there is one. The way back is Alt+Up in
    // page_subclass_procedure.
    if (const NotebookPage* page = at<NotebookPage>(top()); page && page->window != 0) {
      WinSetFocus(desktop_window, page->window);
    }
    return true;
  }
  if (!is_virtual && (flags & key_flag::character) != 0 && !control && !alt && character > 10) {
    // The next tab whose mnemonic is the letter, from the tab after the top page round once.
    const char wanted = upper_case(static_cast<char>(character));
    const PageId start = search(top(), true, page_bit::any_tab);
    // With no tab after the top page the walk begins at the first one and counts as wrapped
    // already. With tabs A, B and C and B on top, it visits C and A and stops at B. If the top
    // page has no tab, the second end of the list stops it.
    PageId walk = start != 0 ? start : PageId{data_.first_tabbed};
    bool wrapped = start == 0;
    while (walk != 0) {
      if (walk == top()) break;
      const NotebookPage* page = at<NotebookPage>(walk);
      const auto* tab = at<NotebookTab>(page->tab);
      if (tab->mnemonic[0] != '\0' && upper_case(tab->mnemonic[0]) == wanted) break;
      walk = tab->next;
      if (walk == 0 && !wrapped) {
        walk = data_.first_tabbed;
        wrapped = true;
      }
    }
    if (walk != 0) turn_to(walk);
    return true;
  }
  if (!is_virtual) return false;
  const NotebookPage* cursor = at<NotebookPage>(data_.cursor_tab);
  const bool tab = virtual_key == virtual_key::tab && !shift && !alt;
  const bool back_tab = virtual_key == virtual_key::back_tab && !alt && !control;
  if (tab || back_tab) {
    // Between the selected tabs first, then to the next window that takes the tab key.
    const bool from_major = cursor && is_major(*cursor) && data_.selected_minor != 0 && !control;
    const bool from_minor = cursor && is_minor(*cursor) && data_.selected_major != 0 && !control;
    if (tab && from_major) {
      data_.cursor_tab = data_.selected_minor;
    } else if (back_tab && from_minor) {
      data_.cursor_tab = data_.selected_major;
    } else if (const WindowHandle next = tab_stop_sibling(window_, tab); next != 0) {
      WinSetFocus(desktop_window, next);
    } else if (tab && from_minor) {
      data_.cursor_tab = data_.selected_major;
    } else if (back_tab && from_major) {
      data_.cursor_tab = data_.selected_minor;
    }
    WinInvalidateRect(window_, nullptr, false);
    return true;
  }
  // This stands after the tab keys because back-tab is typed with Shift.
  if (shift || control) return false;
  switch (virtual_key) {
    case virtual_key::page_up:
      // Alt is still allowed here: page_subclass_procedure sends Alt+Page Up and Alt+Page Down on
      // from the page's window. At either end of the book the alarm sounds and the key counts as
      // used.
      if (top() == data_.first_page) {
        WinAlarm(desktop_window, 0);
        return true;
      }
      turn_to(0, false, true);
      return true;
    case virtual_key::page_down:
      if (top() == data_.last_page) {
        WinAlarm(desktop_window, 0);
        return true;
      }
      turn_to(0, true, false);
      return true;
    default:
      break;
  }
  if (alt) return false;
  switch (virtual_key) {
    case virtual_key::home:
      turn_to(data_.first_page);
      return true;
    case virtual_key::end:
      turn_to(data_.last_page);
      return true;
    case virtual_key::new_line:
    case virtual_key::space:
      if (data_.cursor_tab != 0) turn_to(data_.cursor_tab);
      return true;
    case virtual_key::left:
    case virtual_key::up:
    case virtual_key::right:
    case virtual_key::down: {
      // Without a cursor there is nothing to move from, but the key is still used up.
      if (!cursor) return true;
      const bool forwards = virtual_key == virtual_key::right || virtual_key == virtual_key::down;
      const bool major = is_major(*cursor);
      const std::uint16_t kind = major ? page_bit::major_tab : page_bit::minor_tab;
      const PageId moved = search(data_.cursor_tab, forwards, kind);
      if (moved == 0) return true;
      // The cursor and the selected tab of its kind move together, while the page on top stays. It
      // is turned by Enter or the space bar, which go to the cursor's tab.
      data_.cursor_tab = moved;
      (major ? data_.selected_major : data_.selected_minor) = moved;
      // Position 0 means that the tab is outside the shown run, so the run is moved around it and
      // laid out again before the repaint.
      if (at<NotebookTab>(at<NotebookPage>(moved)->tab)->position == 0) {
        recentre(major, moved);
        place_tabs();
        refresh_buttons_and_arrows();
      }
      WinInvalidateRect(window_, nullptr, false);
      return true;
    }
    default:
      return false;
  }
}

MessageResult book_page_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                                  MessageParameter second) {
  if (message != window_message::paint) return WinDefWindowProc(window, message, first, second);
  const PresentationSpace space = WinBeginPaint(window, 0, nullptr);
  Rectangle area;
  WinQueryWindowRect(window, &area);
  const NotebookData* data = notebook_above(window, 1);
  // The standard background stands in while the notebook has no data to take the page colour from.
  WinFillRect(space, &area, data ? ColourIndex{data->colours[slot::page]} : colour::window_background);
  WinEndPaint(space);
  return 0;
}

MessageResult page_button_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                                    MessageParameter second) {
  NotebookData* data = notebook_above(window, 1);
  if (!data) return WinDefWindowProc(window, message, first, second);
  Notebook book(data->window, *data);
  const std::uint16_t id = WinQueryWindowUShort(window, window_word::identifier);
  const std::uint32_t pressed =
      id == notebook_child::previous_page ? notebook_flag::previous_pressed : notebook_flag::next_pressed;
  switch (message) {
    case window_message::button1_down:
    case window_message::button1_double_click:
      // A disabled button sounds the alarm and uses up the click without capturing the mouse, so
      // the release that follows does nothing here.
      if ((data->flags & disabled_flag(id)) != 0) {
        WinAlarm(desktop_window, 0);
        return 1;
      }
      // The capture brings the moves and the release here even when the pointer has left the
      // button. captured_button records that the press began on this one.
      WinSetCapture(desktop_window, window);
      data->captured_button = window;
      data->flags = data->flags | pressed;
      WinInvalidateRect(window, nullptr, false);
      return 1;
    case window_message::mouse_move: {
      if (data->captured_button != window) return 0;
      Rectangle area;
      WinQueryWindowRect(window, &area);
      // The coordinates are signed: with the mouse captured, a pointer one pixel left of the
      // button arrives as 0xFFFF and must be read as -1.
      const auto x = static_cast<std::int16_t>(low_word(first));
      const auto y = static_cast<std::int16_t>(high_word(first));
      // The right and top edges lie outside: on a button 14 wide, x 13 is inside and x 14 is not.
      const bool inside = x >= area.left && x < area.right && y >= area.bottom && y < area.top;
      const std::uint32_t flags = inside ? (data->flags | pressed) : (data->flags & ~pressed);
      // Repaints when the pointer crosses the edge, not on every move within or outside the
      // button.
      if (flags != data->flags) {
        data->flags = flags;
        WinInvalidateRect(window, nullptr, false);
      }
      return 1;
    }
    case window_message::button1_up:
      if (data->captured_button != window) return 0;
      // The capture, the captured button and the pressed flag are cleared before the page turns,
      // so that whatever the turn sets off finds the button at rest.
      WinSetCapture(desktop_window, 0);
      data->captured_button = 0;
      // The flag is off if the pointer was outside at its last move; letting go there drops the
      // click without a turn.
      if ((data->flags & pressed) != 0) {
        data->flags = data->flags & ~pressed;
        turn_by_button(book, id);
      }
      WinInvalidateRect(window, nullptr, false);
      return 1;
    case window_message::paint:
      paint_page_button(window, *data, id);
      return 0;
    default:
      return WinDefWindowProc(window, message, first, second);
  }
}

MessageResult scroll_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                               MessageParameter second) {
  NotebookData* data = notebook_above(window, 1);
  if (!data) return WinDefWindowProc(window, message, first, second);
  Notebook book(data->window, *data);
  const std::uint16_t id = WinQueryWindowUShort(window, window_word::identifier);
  switch (message) {
    case window_message::button1_down:
    case window_message::button1_double_click: {
      if ((data->flags & disabled_flag(id)) != 0) {
        WinAlarm(desktop_window, 0);
      } else {
        const std::uint16_t o = data->orientation;
        const bool side = id == notebook_child::side_backwards || id == notebook_child::side_forwards;
        bool forwards = id == notebook_child::side_forwards || id == notebook_child::row_forwards;
        // Where the back pages lie can make the tabs run against the arrow. Back top left reverses
        // all four arrows, back bottom left those of the row, back top right those of the side.
        // With back bottom left, row_forwards scrolls backwards while side_forwards keeps its
        // direction.
        const bool swapped = (o & orientation::back_top_left) != 0 ||
                             (!side && (o & orientation::back_bottom_left) != 0) ||
                             (side && (o & orientation::back_top_right) != 0);
        if (swapped) forwards = !forwards;
        // An arrow scrolls the major tabs if it lies where they do. With the major tabs along the
        // row, a row arrow compares false with false and so moves the major run.
        scroll(book, side == book.major_on_side(), forwards);
      }
      // Reached for a disabled arrow too: a click on any arrow brings the focus to the notebook.
      if (WinQueryFocus(desktop_window) != data->window) WinSetFocus(desktop_window, data->window);
      return 1;
    }
    case window_message::paint:
      paint_scroll_arrow(window, *data, id);
      return 0;
    default:
      return WinDefWindowProc(window, message, first, second);
  }
}

MessageResult page_subclass_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                                      MessageParameter second) {
  NotebookData* data = notebook_above(window, 2);
  // Answers for the one window that the notebook has subclassed at present. For any other, the
  // stored procedure would be the wrong one to call, so the default takes over.
  if (!data || data->subclassed_window != window) return WinDefWindowProc(window, message, first, second);
  const auto kept =
      reinterpret_cast<WindowProcedure>(Far<void>::from_value(data->subclassed_procedure).get());
  const std::uint16_t flags = low_word(first);
  // Takes key presses with Alt alone; releases and combinations with Shift or Control go on to the
  // page's own procedure.
  if (message == window_message::character && (flags & key_flag::virtual_key) != 0 &&
      (flags & (key_flag::key_up | key_flag::shift)) == 0 && (flags & key_flag::alt) != 0 &&
      (flags & key_flag::control) == 0) {
    const std::uint16_t key = high_word(second);
    const WindowHandle notebook = data->window;
    if (key == virtual_key::page_up || key == virtual_key::page_down) {
      // As with a click on a tab, the flag keeps set_focus from moving the cursor while the page
      // turns.
      data->flags = data->flags | notebook_flag::turning;
      const WindowHandle focus = WinQueryFocus(desktop_window);
      WinSendMsg(notebook, message, first, second);
      // The focus goes to the notebook unless the turn has already moved it somewhere else.
      if (WinQueryFocus(desktop_window) == focus) WinSetFocus(desktop_window, notebook);
      // The data is looked up afresh because the notebook may have been dismantled while it
      // handled the key, which would leave the earlier pointer without its block.
      if (NotebookData* still = Notebook::data_of(notebook))
        still->flags = still->flags & ~notebook_flag::turning;
      return 1;
    }
    if (key == virtual_key::up) {
      WinSetFocus(desktop_window, notebook);
      return 1;
    }
  }
  // What is not handled above goes to the procedure that the window had before, so the page keeps
  // its own behaviour.
  return kept ? kept(window, message, first, second) : WinDefWindowProc(window, message, first, second);
}

}  // namespace qel::notebook
