// The page model of a notebook: the page list and the tab list in book order, the three current-page
// fields that name the top page, insertion, deletion, turning and the queries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/zufnbp/notebook.h"
#include "ui/zufnbp/strings.h"

namespace qel::notebook {
namespace {

// A notebook's pages form a doubly linked list in heap records named by offset, and pages with a
// tab carry a second record that links them in a shorter list of the same order. The page on top
// is not stored by itself: it follows from three current fields, of which the most specific
// nonzero one wins. Insertion, turning and removal first settle the links and these fields, then
// tell the owner, and at the end recentre the tab runs, place the tabs and repaint. The queries
// walk the same lists and change nothing. Offset 0 stands for no page throughout, so it ends both
// lists and marks an empty field.
constexpr std::uint8_t style_status = page_bit::status_text;
constexpr std::uint8_t style_major = page_bit::major_tab;
constexpr std::uint8_t style_minor = page_bit::minor_tab;
constexpr std::uint8_t flag_size_window = page_bit::size_window;
constexpr std::uint8_t flag_text = page_bit::tab_text;
constexpr std::uint8_t flag_bitmap = page_bit::tab_bitmap;

// The smallest tab side that is not refused, except 0.
constexpr std::uint16_t smallest_tab = 7;

// Puts the style in the low byte and the flags in the high byte, so that count() can test both
// with one mask. Style 0x01 with flags 0x02 gives 0x0201.
std::uint16_t style_word(const NotebookPage& page) {
  return static_cast<std::uint16_t>(page.style | page.flags << 8);
}

}  // namespace

// The window word holds a heap offset, not a pointer. dismantle() sets it to 0 before it frees the
// block.
NotebookData* Notebook::data_of(WindowHandle window) {
  return at<NotebookData>(WinQueryWindowUShort(window, data_word));
}

// Looks for the id by walking the list and never reads the record it names, so a stale or made-up
// id is compared and nothing more. The cost grows with the number of pages.
bool Notebook::valid(PageId id) const {
  if (id == 0) return false;
  for (PageId walk = data_.first_page; walk != 0;) {
    if (walk == id) return true;
    const NotebookPage* page = at<NotebookPage>(walk);
    if (!page) return false;
    walk = page->next;
  }
  return false;
}

bool Notebook::is_major(const NotebookPage& page) { return (page.style & style_major) != 0; }
bool Notebook::is_minor(const NotebookPage& page) { return (page.style & style_minor) != 0; }

// The order of the tests is the rule: a page without a tab hides the minor tab, which hides the
// major one. With major A, minor B and page 0 the answer is B. Whoever sets a coarser field must
// therefore clear the finer ones, as set_current_for() does.
PageId Notebook::top() const {
  if (data_.current_page != 0) return data_.current_page;
  if (data_.current_minor != 0) return data_.current_minor;
  return data_.current_major;
}

// Finds the nearest page with one of the given tab bits in one direction, leaving out the starting
// page itself. The answer is 0 at the end of the book or when from is 0.
PageId Notebook::search(PageId from, bool forwards, std::uint16_t tabs) const {
  const NotebookPage* page = at<NotebookPage>(from);
  while (page) {
    const PageId next = forwards ? page->next : page->previous;
    page = at<NotebookPage>(next);
    if (!page) return 0;
    // A search for minor tabs alone does not cross a major tab, so it stays within one section.
    // With pages M1, m, p, M2, n a forward search from p gives 0, not n. A mask with both bits
    // stops at M2 as a match.
    if (tabs == style_minor && is_major(*page)) return 0;
    if ((page->style & tabs) != 0) return next;
  }
  return 0;
}

// Unlike search(), this lets the page itself count, which answers the question whose section a
// page lies in.
PageId Notebook::tabbed_at_or_before(PageId id, std::uint16_t tabs) const {
  const NotebookPage* page = at<NotebookPage>(id);
  if (page && (page->style & tabs) != 0) return id;
  return search(id, false, tabs);
}

// Packs the notebook's identifier and the notification code into the first parameter. The message
// is sent, not posted, so a structure on the caller's stack outlives the receiver's use of it
// during the call. Without a receiver the result is 0.
MessageResult Notebook::tell(std::uint16_t code, MessageParameter second, bool to_parent) const {
  const WindowHandle to = WinQueryWindow(window_, to_parent ? Relative::parent : Relative::owner);
  if (to == 0) return 0;
  return WinSendMsg(to, window_message::control,
                    make_parameter(WinQueryWindowUShort(window_, window_word::identifier), code), second);
}

// The structure is a local one, so the owner must read it while it handles the message and must
// not keep the pointer.
void Notebook::page_selected(PageId previous, PageId now) {
  NotebookPageSelected selected;
  selected.notebook = window_;
  selected.previous_top = previous;
  selected.new_top = now;
  tell(notebook_notification::page_selected, Far<NotebookPageSelected>(&selected).value());
}

// The page must already stand in the page list, because its place among the tabs is found by
// searching backwards from it.
void Notebook::link_tab(PageId id, PageId, std::uint16_t) {
  NotebookPage* page = at<NotebookPage>(id);
  auto* tab = at<NotebookTab>(page->tab);
  // The tab list is in book order: after the nearest tabbed page before this one, else at the front.
  const PageId before = search(id, false, style_major | style_minor);
  if (before == 0) {
    tab->previous = 0;
    tab->next = data_.first_tabbed;
    if (NotebookPage* after = at<NotebookPage>(data_.first_tabbed))
      at<NotebookTab>(after->tab)->previous = id;
    data_.first_tabbed = id;
    // An empty tab list gets the same page as its first and its last.
    if (data_.last_tabbed == 0) data_.last_tabbed = id;
    return;
  }
  auto* before_tab = at<NotebookTab>(at<NotebookPage>(before)->tab);
  tab->previous = before;
  tab->next = before_tab->next;
  // This must come before the next assignment: before_tab->next still names the old follower here,
  // and afterwards it would name the new page itself.
  if (NotebookPage* after = at<NotebookPage>(before_tab->next)) at<NotebookTab>(after->tab)->previous = id;
  before_tab->next = id;
  if (data_.last_tabbed == before) data_.last_tabbed = id;
}

// Returns the new page's id, or 0 when memory runs out or the order and reference name no place.
// The page is linked into the page list first, then into the tab list, and after that the current,
// selected and cursor fields are adjusted.
MessageResult Notebook::insert(PageId reference, std::uint16_t style, std::uint16_t order) {
  const HeapOffset made = allocate(sizeof(NotebookPage));
  NotebookPage* page = at<NotebookPage>(made);
  if (!page) return 0;
  std::uint8_t style_byte = (style & page_style::status_text) != 0 ? style_status : 0;
  // Minor is tested first, so a request with both tab bits makes a minor tab. A page never gets
  // both bits here.
  if ((style & page_style::minor_tab) != 0) {
    style_byte |= style_minor;
  } else if ((style & page_style::major_tab) != 0) {
    style_byte |= style_major;
  }
  page->style = style_byte;
  page->flags = (style & page_style::size_window) != 0 ? flag_size_window : 0;
  if (has_tab(*page)) {
    page->tab = allocate(sizeof(NotebookTab));
    if (page->tab == 0) {
      // Nothing is linked yet, so giving back the page record undoes the whole insertion.
      release(made);
      return 0;
    }
  }

  // Into the page list.
  NotebookPage* after = nullptr;  // the page that the new one follows; null: at the front
  bool linked = true;
  // An empty book has no page to refer to, so next and previous are refused here whatever the
  // reference is.
  if (data_.first_page == 0) {
    linked = order == page_order::last || order == page_order::first;
  } else if (order == page_order::next && valid(reference) && reference != data_.last_page) {
    after = at<NotebookPage>(reference);
    page->previous = reference;
  } else if (order == page_order::previous && valid(reference) && reference != data_.first_page) {
    // Going before a page means following its predecessor. In A, B an insertion before B takes A
    // as the page to follow. The first page has no predecessor and is handled by the next branch.
    page->previous = at<NotebookPage>(reference)->previous;
    after = at<NotebookPage>(page->previous);
  } else if (order == page_order::first || (order == page_order::previous && reference == data_.first_page)) {
    after = nullptr;
  } else if (order == page_order::last || (order == page_order::next && reference == data_.last_page)) {
    page->previous = data_.last_page;
    after = at<NotebookPage>(data_.last_page);
  } else {
    linked = false;
  }
  if (!linked) {
    // The owner hears of the refused page through the deletion message, with no more than the
    // notebook filled in, before the records are released.
    NotebookPageDeleted deleted;
    deleted.notebook = window_;
    tell(notebook_notification::page_deleted, Far<NotebookPageDeleted>(&deleted).value());
    release(page->tab);
    release(made);
    return 0;
  }
  const bool was_empty = data_.first_page == 0;
  // The new page's own links are set from its neighbours before they are pointed at it. In an
  // empty book both links end as 0 and the page becomes first and last.
  if (after) {
    page->next = after->next;
    after->next = made;
  } else {
    page->previous = 0;
    page->next = data_.first_page;
    data_.first_page = made;
  }
  if (NotebookPage* following = at<NotebookPage>(page->next)) {
    following->previous = made;
  } else {
    data_.last_page = made;
  }

  // Read before any current field changes, so 0 here means that the book had no top page.
  const PageId old_top = top();
  // A page without a tab comes to the top by itself only in a book that was empty. Otherwise the
  // top page stays.
  if (!has_tab(*page)) {
    if (was_empty) {
      data_.current_page = made;
      page_selected(0, made);
    }
  } else {
    const bool first_tab = data_.first_tabbed == 0;
    link_tab(made, reference, order);
    const bool minor = is_minor(*page);
    // The first tab becomes current and selected for its kind even if it is not on top. When a
    // page without a tab is on top, current_page still wins in top(), and no notification is sent.
    if (first_tab) {
      (minor ? data_.current_minor : data_.current_major) = made;
      if (minor)
        data_.selected_minor = made;
      else
        data_.selected_major = made;
      if (old_top == 0) page_selected(0, made);
    } else {
      const NotebookPage* top_page = at<NotebookPage>(top());
      if (minor) {
        // The new minor tab may have landed between the top page and the tab it belonged to. With
        // M, p and p on top, inserting m after M makes m the nearest minor before p, so p now lies
        // in m's part while staying on top.
        if (top_page && !has_tab(*top_page) && tabbed_at_or_before(top(), style_minor) == made) {
          data_.current_minor = made;
        }
        const PageId before = at<NotebookTab>(page->tab)->previous;
        // A minor tab is selected here if none is yet and it comes directly after the current
        // major tab, or opens the tab list while no major is current.
        if (data_.selected_minor == 0 && ((before != 0 && before == data_.current_major) ||
                                          (data_.first_tabbed == made && data_.current_major == 0))) {
          data_.selected_minor = made;
        }
      } else {
        // The same for a major tab, where the top page may also be one with a minor tab, since
        // that too belongs to a major section.
        if (top_page && !is_major(*top_page) && tabbed_at_or_before(top(), style_major) == made) {
          data_.current_major = made;
        }
        if (data_.selected_major == 0) data_.selected_major = made;
      }
    }
    if (data_.cursor_tab == 0) data_.cursor_tab = minor ? data_.selected_minor : data_.selected_major;
    const PageId selected = minor ? data_.selected_minor : data_.selected_major;
    // The run of the new tab's own kind is centred on the selected tab, or on the new one if none
    // is selected.
    recentre(!minor, selected != 0 ? selected : made);
    place_tabs();
  }
  refresh_buttons_and_arrows();
  invalidate_all();
  return made;
}

// The target must be a valid page, as it is read without a test. next_turn means a step to the
// direct successor of the old top page, which allows the section fields to be kept.
void Notebook::set_current_for(PageId target, bool next_turn) {
  const NotebookPage* page = at<NotebookPage>(target);
  if (is_major(*page)) {
    data_.current_major = target;
    data_.current_minor = 0;
    data_.current_page = 0;
  } else if (is_minor(*page)) {
    data_.current_minor = target;
    data_.current_page = 0;
    // One step forwards onto a minor tab stays in the same major section, so the major is looked
    // up again for other turns only.
    if (!next_turn) data_.current_major = search(target, false, style_major);
  } else {
    data_.current_page = target;
    // Nothing comes before the first page, so it belongs to no tab and both section fields are
    // cleared.
    if (target == data_.first_page) {
      data_.current_minor = 0;
      data_.current_major = 0;
    } else if (!next_turn) {
      // After a step backwards or a jump the section may differ, so it is found from the nearest
      // tab before the page. If that is a minor tab, a second search finds its major. From p in M,
      // m, p this sets minor m and major M.
      const PageId tabbed = search(target, false, style_major | style_minor);
      if (const NotebookPage* found = at<NotebookPage>(tabbed); found && is_major(*found)) {
        data_.current_major = tabbed;
        data_.current_minor = 0;
      } else if (found) {
        data_.current_minor = tabbed;
        data_.current_major = search(tabbed, false, style_major);
      }
    }
  }
}

// With a neighbour flag the given target is ignored and replaced by the page beside the top one.
bool Notebook::turn_to(PageId target, bool forwards_neighbour, bool backwards_neighbour) {
  const PageId old_top = top();
  if (forwards_neighbour || backwards_neighbour) {
    const NotebookPage* current = at<NotebookPage>(old_top);
    if (!current) return false;
    target = forwards_neighbour ? current->next : current->previous;
  }
  // A step past either end yields 0 and fails here, before anything has changed and before the
  // owner is told.
  if (!valid(target)) return false;
  // Kept as a fallback for centring below, when the new place has no tab of that kind.
  const PageId old_major = data_.current_major;
  const PageId old_minor = data_.current_minor;
  set_current_for(target, forwards_neighbour);
  page_selected(old_top, top());
  // The cursor follows the turn to the finest tab that the top page belongs to.
  data_.cursor_tab = data_.current_minor != 0 ? data_.current_minor : data_.current_major;
  if (const NotebookPage* cursor = at<NotebookPage>(data_.cursor_tab)) {
    if (is_major(*cursor)) {
      data_.selected_major = data_.cursor_tab;
      const PageId following = at<NotebookTab>(cursor->tab)->next;
      const NotebookPage* next = at<NotebookPage>(following);
      // A major tab selects the minor tab directly after it in the tab list. In M1, m, M2 turning
      // to M1 selects m, and turning to M2 selects 0.
      data_.selected_minor = next && is_minor(*next) ? following : 0;
    } else {
      data_.selected_minor = data_.cursor_tab;
      data_.selected_major = data_.current_major;
    }
  }
  // The runs follow the cursor and the sections that the turn left.
  const auto shown = [&](PageId id, bool major) {
    const NotebookPage* page = at<NotebookPage>(id);
    return page && has_tab(*page) && at<NotebookTab>(page->tab)->position != 0 && (is_major(*page) == major);
  };
  const NotebookPage* cursor = at<NotebookPage>(data_.cursor_tab);
  // A run is recentred only if its tab has no position at present, so turning among visible tabs
  // does not move them. The cursor is tried first, then the current major tab.
  if (cursor && is_major(*cursor) && !shown(data_.cursor_tab, true)) {
    recentre(true, data_.cursor_tab);
  } else if (!shown(data_.current_major, true)) {
    recentre(true, data_.current_major != 0 ? data_.current_major.get() : old_major);
  }
  if (cursor && is_major(*cursor)) {
    recentre(false, data_.selected_minor);
  } else if (!shown(data_.current_minor, false)) {
    recentre(false, data_.current_minor != 0 ? data_.current_minor.get() : old_minor);
  }
  place_tabs();
  // The old window is hidden if the top page really changed. Turning to the page already on top
  // must not hide its window.
  if (const NotebookPage* old_page = at<NotebookPage>(old_top); old_page && old_top != top()) {
    if (old_page->window != 0) WinShowWindow(old_page->window, false);
  }
  show_top_page();
  refresh_buttons_and_arrows();
  invalidate_all();
  return true;
}

// Two results must be told apart: 0 means that there is no such page, and invalid_page_id means
// that the reference or the order was not acceptable.
MessageResult Notebook::query_id(PageId reference, std::uint16_t which, std::uint16_t filter) const {
  if (which == page_order::top) return top();
  const bool relative = which == page_order::next || which == page_order::previous;
  if (relative && !valid(reference)) return invalid_page_id;
  // Other bits of the filter are dropped. With no tab bit left the query runs over all pages.
  const std::uint16_t tabs = filter & (style_major | style_minor);
  if (tabs == 0) {
    switch (which) {
      case page_order::last:
        return data_.last_page;
      case page_order::first:
        return data_.first_page;
      case page_order::next:
        return at<NotebookPage>(reference)->next;
      case page_order::previous:
        return at<NotebookPage>(reference)->previous;
      default:
        return invalid_page_id;
    }
  }
  const auto matches = [&](PageId id) {
    const NotebookPage* page = at<NotebookPage>(id);
    return page && (page->style & tabs) != 0;
  };
  switch (which) {
    case page_order::last:
      // The last tab may be of the other kind, and then the search goes on backwards from it. With
      // M, m and a filter for major tabs this passes m and gives M.
      return matches(data_.last_tabbed) ? data_.last_tabbed.get() : search(data_.last_tabbed, false, tabs);
    case page_order::first: {
      // For minor tabs alone the search starts at the first page and ends at the next major tab
      // after it. Pages M1, m, M2 give m, but M1, M2, m give 0.
      const PageId from = (tabs & style_major) != 0 ? data_.first_tabbed : data_.first_page;
      return matches(from) ? from : search(from, true, tabs);
    }
    case page_order::next:
      return search(reference, true, tabs);
    case page_order::previous:
      return search(reference, false, tabs);
    default:
      return invalid_page_id;
  }
}

// Counts the starting page and those after it, up to but not including the first that has one of
// the asked bits. For M1, p, q, M2 from M1 to the next major tab the count is 3. A start of 0
// means the first page, and an empty book gives 0.
MessageResult Notebook::count(PageId start, std::uint32_t until) const {
  if ((until & (page_count::to_major_tab | page_count::to_minor_tab | page_count::to_end)) == 0) {
    return invalid_page;
  }
  if (start == 0) {
    start = data_.first_page;
    if (start == 0) return 0;
  }
  if (!valid(start)) return invalid_page;
  // The starting page is counted without a test, or its own tab would end the count at once.
  MessageResult counted = 1;
  for (const NotebookPage* page = at<NotebookPage>(at<NotebookPage>(start)->next); page;
       page = at<NotebookPage>(page->next)) {
    if ((style_word(*page) & until) != 0) break;
    ++counted;
  }
  return counted;
}

// A requested length of 0 asks for the size of the text and needs no buffer. A page without text
// gives 0 before the length and buffer are looked at.
MessageResult Notebook::query_text(HeapOffset text_offset, MessageParameter request_value) const {
  const auto* request = Far<NotebookTextRequest>::from_value(request_value).get();
  if (!request) return invalid_page;
  const char* text = at<char>(text_offset);
  if (!text) return 0;
  const std::size_t length = std::strlen(text);
  if (request->length == 0) return static_cast<MessageResult>(length);
  char* buffer = request->buffer.get();
  if (!buffer) return invalid_page;
  // A short buffer is left without its end.
  const std::size_t room = request->length;
  copy_text_at_most(notebook_table(), buffer, text, room);
  // The result is cut to the buffer: a text of 10 with room for 4 gives 4, and a text of 3 with
  // room for 64 gives 3.
  return static_cast<MessageResult>(std::min(length, room));
}

bool Notebook::set_tab_text(PageId id, const char* text) {
  NotebookPage* page = this->page(id);
  if (!page || !has_tab(*page)) return false;
  auto* tab = at<NotebookTab>(page->tab);
  HeapOffset copy = 0;
  if (text) {
    // The copy is made before the old text is released, so a failed allocation leaves the tab as
    // it was.
    copy = copy_text(text);
    if (copy == 0) return false;
  }
  release(tab->text);
  tab->text = copy;
  // A tab shows a text or a bitmap, not both, so the bitmap and its flag go when a text is set.
  tab->bitmap = 0;
  page->flags = static_cast<std::uint8_t>((page->flags & ~flag_bitmap) | flag_text);
  // Clearing the whole array removes the old mnemonic and supplies the ending zero, since the copy
  // below leaves the last byte alone. A null text or one without a marker ends with no mnemonic.
  std::memset(tab->mnemonic, 0, sizeof tab->mnemonic);
  if (text) {
    // The character after the marker, one byte or two.
    if (const char* marker = find_character(notebook_table(), text, '~'); marker && marker[1] != '\0') {
      const char* mnemonic = marker + 1;
      const std::size_t size =
          static_cast<std::size_t>(next_character(notebook_table(), mnemonic) - mnemonic);
      // For "~Alpha" one byte is copied and the mnemonic is "A". A two-byte character is copied
      // whole if the array has room for it and the ending zero.
      std::memcpy(tab->mnemonic, mnemonic, std::min(size, sizeof tab->mnemonic - 1));
    }
  }
  invalidate_all();
  return true;
}

// Refused for a page inserted without the status style. A null text removes the present one.
bool Notebook::set_status_text(PageId id, const char* text) {
  NotebookPage* page = this->page(id);
  if (!page || (page->style & style_status) == 0) return false;
  HeapOffset copy = 0;
  if (text) {
    copy = copy_text(text);
    if (copy == 0) return false;
  }
  release(page->status_text);
  page->status_text = copy;
  // The line shows the top page's text, so a change to another page needs no drawing.
  if (id == top()) draw_status_line();
  return true;
}

// A window of 0 detaches the present one. The page keeps the handle and does not destroy the
// window it replaces.
bool Notebook::set_page_window(PageId id, WindowHandle page_window) {
  NotebookPage* page = this->page(id);
  if (!page) return false;
  const WindowHandle previous = page->window;
  page->window = page_window;
  if (page_window != 0) {
    WinSetParent(page_window, WinWindowFromID(window_, notebook_child::page_area), false);
  }
  if (id == top()) {
    // Setting the same window again must not hide it.
    if (previous != 0 && previous != page_window) WinShowWindow(previous, false);
    show_top_page();
  } else if (page_window != 0 && WinIsWindowVisible(page_window)) {
    Rectangle area;
    WinQueryWindowRect(page_window, &area);
    // A page that is not on top must not cover the one that is, so its window is hidden, unless
    // its rectangle is empty.
    if (area.right > 0 && area.top > 0) WinShowWindow(page_window, false);
  }
  return true;
}

// Each side must be smaller than the screen. Every refusal comes before the layout is touched.
bool Notebook::set_dimensions(std::uint16_t width, std::uint16_t height, std::uint32_t kind) {
  const std::int32_t screen_width = WinQuerySysValue(desktop_window, SystemValue::screen_width);
  const std::int32_t screen_height = WinQuerySysValue(desktop_window, SystemValue::screen_height);
  if (width >= screen_width || height >= screen_height) return false;
  const bool tabs = kind == notebook_dimension::major_tabs || kind == notebook_dimension::minor_tabs;
  if (tabs) {
    // For tabs, 0 by 0 is accepted as a pair, but 0 by 20 is refused because one side is below 7.
    // The page buttons have no lower limit.
    const bool both_zero = width == 0 && height == 0;
    if (!both_zero && (width < smallest_tab || height < smallest_tab)) return false;
  }
  switch (kind) {
    case notebook_dimension::major_tabs:
      data_.major_width = width;
      data_.major_height = height;
      break;
    case notebook_dimension::minor_tabs:
      data_.minor_width = width;
      data_.minor_height = height;
      break;
    case notebook_dimension::page_buttons:
      data_.button_width = width;
      data_.button_height = height;
      break;
    default:
      return false;
  }
  lay_out();
  invalidate_all();
  return true;
}

// The attributes come in pairs, one pair to a slot: the odd one takes a colour index as it is, the
// even one a colour value to be turned into an index. Attributes 3 and 4 both give (attribute - 1)
// / 2 = 1, the major tab.
bool Notebook::set_colour(std::uint32_t attribute, std::int32_t value) {
  constexpr int slots[] = {slot::page, slot::major_tab, slot::minor_tab, slot::major_text, slot::minor_text};
  if (attribute < 1 || attribute > 10) return false;
  ColourIndex colour = value;
  if (attribute % 2 == 0) {
    const PresentationSpace space = WinGetPS(window_);
    colour = GpiQueryColorIndex(space, 1, value);
    // Released before the result is tested, so that the failing path gives it back too.
    WinReleasePS(space);
    if (colour == -1) return false;
  }
  data_.colours[slots[(attribute - 1) / 2]] = colour;
  invalidate_all();
  return true;
}

// Takes the page out of both lists but leaves its own links and records as they are. Freeing is
// left to free_page().
void Notebook::unlink(PageId id) {
  NotebookPage* page = at<NotebookPage>(id);
  if (NotebookPage* before = at<NotebookPage>(page->previous))
    before->next = page->next;
  else
    data_.first_page = page->next;
  if (NotebookPage* after = at<NotebookPage>(page->next))
    after->previous = page->previous;
  else
    data_.last_page = page->previous;
  if (auto* tab = at<NotebookTab>(page->tab)) {
    if (NotebookPage* before = at<NotebookPage>(tab->previous))
      at<NotebookTab>(before->tab)->next = tab->next;
    else if (data_.first_tabbed == id)
      data_.first_tabbed = tab->next;
    if (NotebookPage* after = at<NotebookPage>(tab->next))
      at<NotebookTab>(after->tab)->previous = tab->previous;
    else if (data_.last_tabbed == id)
      data_.last_tabbed = tab->previous;
  }
}

// Runs before unlink() in remove(), while the page still has its place. Each field that names the
// page moves to a neighbour, or to 0 if there is none.
void Notebook::move_references_away(PageId id) {
  const NotebookPage* page = at<NotebookPage>(id);
  // A neighbour of the same kind: the next one, else the previous one.
  const auto neighbour = [&](std::uint16_t tabs) {
    // A mask of 0 means any page. The fields for tabs instead keep to the page's own kind: with
    // major tabs A, B, C, removing B moves them to C, and removing C moves them to B.
    if (tabs == 0) return page->next != 0 ? PageId{page->next} : PageId{page->previous};
    const PageId next = search(id, true, tabs);
    return next != 0 ? next : search(id, false, tabs);
  };
  const std::uint16_t own = has_tab(*page) ? (is_major(*page) ? style_major : style_minor) : 0;
  for (U16* field : {&data_.current_major, &data_.current_minor, &data_.selected_major, &data_.selected_minor,
                     &data_.cursor_tab, &data_.first_major_shown, &data_.last_major_shown,
                     &data_.first_minor_shown, &data_.last_minor_shown}) {
    if (*field == id) *field = neighbour(own);
  }
  if (data_.current_page == id) data_.current_page = neighbour(0);
}

bool Notebook::free_page(PageId id, bool tell_owner) {
  NotebookPage* page = at<NotebookPage>(id);
  // The owner is told while the records still exist, and gets back the window, data and bitmap
  // handles, which are not destroyed here. During dismantle() it is not told.
  if (tell_owner && data_.destroying == 0) {
    NotebookPageDeleted deleted;
    deleted.notebook = window_;
    deleted.page_window = page->window;
    deleted.page_data = page->data;
    if (const auto* tab = at<NotebookTab>(page->tab)) deleted.tab_bitmap = tab->bitmap;
    tell(notebook_notification::page_deleted, Far<NotebookPageDeleted>(&deleted).value());
  }
  bool freed = true;
  // release() stands before && so that it runs even after an earlier failure. The tab's text must
  // go before the tab record that holds its offset, and the page record goes last.
  if (auto* tab = at<NotebookTab>(page->tab)) freed = release(tab->text) && freed;
  freed = release(page->status_text) && freed;
  freed = release(page->tab) && freed;
  return release(id) && freed;
}

bool Notebook::delete_all() {
  const PageId old_top = top();
  if (const NotebookPage* page = at<NotebookPage>(old_top); page && page->window != 0) {
    WinShowWindow(page->window, false);
  }
  // The head of the list is saved before the fields are cleared. They are cleared before the first
  // notification, so an owner that queries the notebook while handling it finds an empty book.
  PageId walk = data_.first_page;
  for (U16* field : {&data_.current_major, &data_.current_minor, &data_.current_page, &data_.first_page,
                     &data_.last_page, &data_.first_tabbed, &data_.last_tabbed, &data_.first_major_shown,
                     &data_.last_major_shown, &data_.first_minor_shown, &data_.last_minor_shown,
                     &data_.cursor_tab, &data_.selected_major, &data_.selected_minor}) {
    *field = 0;
  }
  bool freed = true;
  while (walk != 0) {
    // Read before the page is freed, as its record is gone afterwards.
    const PageId next = at<NotebookPage>(walk)->next;
    freed = free_page(walk, true) && freed;
    walk = next;
  }
  data_.flags = data_.flags & ~(notebook_flag::side_arrows_shown | notebook_flag::row_arrows_shown);
  for (const std::uint16_t arrow : {notebook_child::side_backwards, notebook_child::side_forwards,
                                    notebook_child::row_backwards, notebook_child::row_forwards}) {
    WinShowWindow(WinWindowFromID(window_, arrow), false);
  }
  refresh_buttons_and_arrows();
  invalidate_all();
  return freed;
}

// Returns 1 on success and 0 for a bad id, an unknown kind or a failed release. The ids are
// collected first, because the links change as pages go.
MessageResult Notebook::remove(PageId id, std::uint32_t kind) {
  std::vector<PageId> doomed;
  if ((kind & page_deletion::page) != 0) {
    // Page and all together mean the first page, not the whole book. All by itself empties the
    // book.
    if (kind == (page_deletion::page | page_deletion::all)) id = data_.first_page;
    if (!valid(id)) return 0;
    doomed.push_back(id);
  } else if (kind == page_deletion::all) {
    return delete_all() ? 1 : 0;
  } else if (kind == page_deletion::section) {
    const NotebookPage* page = this->page(id);
    if (!page || !has_tab(*page)) return 0;
    // A major section ends at the next major tab and so takes its minor tabs with it, while a
    // minor one ends at any tab. In M1, m, p, M2 the section of M1 is M1, m, p, and that of m is
    // m, p.
    const std::uint8_t ends = is_major(*page) ? style_major : (style_major | style_minor);
    doomed.push_back(id);
    for (const NotebookPage* walk = at<NotebookPage>(page->next); walk && (walk->style & ends) == 0;
         walk = at<NotebookPage>(walk->next)) {
      doomed.push_back(at<NotebookPage>(doomed.back())->next);
    }
  } else {
    return 0;
  }

  bool freed = true;
  for (const PageId doomed_id : doomed) {
    const PageId old_top = top();
    NotebookPage* page = at<NotebookPage>(doomed_id);
    if (doomed_id == old_top && page->window != 0) WinShowWindow(page->window, false);
    // Must be noted here, since the next call may already move the field to another tab.
    const bool current_major_goes = data_.current_major == doomed_id;
    move_references_away(doomed_id);
    unlink(doomed_id);
    // What was moved onto a neighbour that goes too is cleared.
    if (top() == doomed_id) {
      data_.current_page = 0;
      data_.current_minor = data_.current_minor == doomed_id ? 0 : PageId{data_.current_minor};
      data_.current_major = data_.current_major == doomed_id ? 0 : PageId{data_.current_major};
    }
    // Sent before the page is freed, so the old id still names a record while the owner handles
    // it. If no top page is left, nothing is sent.
    if (top() != old_top && top() != 0) {
      page_selected(old_top, top());
      show_top_page();
    }
    freed = free_page(doomed_id, true) && freed;
    // Pages can remain without a top page, for example when the sole major tab goes and untabbed
    // pages stay behind it.
    if (data_.first_page != 0 && top() == 0) {
      // The first page becomes the top page without a further notification.
      const NotebookPage* first = at<NotebookPage>(data_.first_page);
      if (is_major(*first))
        data_.current_major = data_.first_page;
      else if (is_minor(*first))
        data_.current_minor = data_.first_page;
      else
        data_.current_page = data_.first_page;
      data_.cursor_tab = data_.first_tabbed;
      if (const NotebookPage* tabbed = at<NotebookPage>(data_.first_tabbed)) {
        (is_major(*tabbed) ? data_.selected_major : data_.selected_minor) = data_.first_tabbed;
      }
      show_top_page();
    }
    // The tab that took over as current major gets its own first minor tab selected, or none if
    // another major tab or nothing follows it.
    if (current_major_goes) {
      const NotebookPage* major = at<NotebookPage>(data_.current_major);
      const NotebookPage* following = major ? at<NotebookPage>(at<NotebookTab>(major->tab)->next) : nullptr;
      data_.selected_minor =
          following && is_minor(*following) ? PageId{at<NotebookTab>(major->tab)->next} : PageId{0};
    }
  }
  // Both runs are centred once, after the whole loop, on the selected tab or else on the first one
  // shown.
  recentre(true, data_.selected_major != 0 ? PageId{data_.selected_major} : PageId{data_.first_major_shown});
  recentre(false, data_.selected_minor != 0 ? PageId{data_.selected_minor} : PageId{data_.first_minor_shown});
  place_tabs();
  refresh_buttons_and_arrows();
  invalidate_all();
  return freed ? 1 : 0;
}

void Notebook::dismantle() {
  // Must be set before delete_all(), as it keeps free_page() from notifying the owner.
  data_.destroying = 1;
  WinShowWindow(window_, false);
  if (data_.subclassed_window != 0) {
    WinSubclassWindow(data_.subclassed_window, reinterpret_cast<WindowProcedure>(
                                                   Far<void>::from_value(data_.subclassed_procedure).get()));
    data_.subclassed_window = 0;
  }
  delete_all();
  for (U32& cached : data_.pointers) {
    if (cached != 0) WinDestroyPointer(cached);
    cached = 0;
  }
  // The offset is saved and the window word cleared before the release, so that data_of() cannot
  // find a freed block.
  const HeapOffset own = WinQueryWindowUShort(window_, data_word);
  WinSetWindowUShort(window_, data_word, 0);
  release(own);
}

void Notebook::invalidate_all() const { WinInvalidateRect(window_, nullptr, true); }

}  // namespace qel::notebook
