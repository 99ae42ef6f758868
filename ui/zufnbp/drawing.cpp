// What a notebook draws: the background, the top page's outline with its back pages, the binding, the
// tabs with their texts, the keyboard cursor, the status line, the page buttons and the arrows.
#include <algorithm>
#include <cstring>

#include <cmath>
#include <numbers>

#include "ui/zufnbp/notebook.h"

namespace qel::notebook {
namespace {

// The back pages step outwards in this unit. lay_out sets aside 18 of them beside the book for the
// six steps of 3 that paint draws, so both must read the same value or the lines would leave the
// space kept for them.
std::int32_t hu() { return library().horizontal_unit; }

// The part of `a` inside `b`; empty when they do not meet.
Rectangle meet(const Rectangle& a, const Rectangle& b) {
  // A rectangle holds its left and bottom edges but not its right and top ones, so two that merely
  // touch have no common part: 0 to 10 and 10 to 20 give left 10 and right 10, which the next test
  // turns into the zero rectangle.
  Rectangle both{std::max(a.left.get(), b.left.get()), std::max(a.bottom.get(), b.bottom.get()),
                 std::min(a.right.get(), b.right.get()), std::min(a.top.get(), b.top.get())};
  if (both.left >= both.right || both.bottom >= both.top) return Rectangle{0, 0, 0, 0};
  return both;
}

// Inverted rectangles count as empty too. off_screen relies on this, since it turns the width and
// height into unsigned 16-bit numbers, where a negative size would become a huge one.
bool empty(const Rectangle& r) { return r.left >= r.right || r.bottom >= r.top; }

void line(PresentationSpace space, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  const Point from{x1, y1};
  const Point to{x2, y2};
  GpiMove(space, &from);
  GpiLine(space, &to);
}

void box(PresentationSpace space, const Rectangle& r, ColourIndex colour) {
  GpiSetColor(space, colour);
  const Point from{r.left, r.bottom};
  // GpiBox draws its far corner as well, while a rectangle leaves out its right and top edges: one
  // from 0 to 10 is drawn from 0 to 9. Without the 1 taken off, the line would fall outside the
  // area.
  const Point to{r.right - 1, r.top - 1};
  GpiMove(space, &from);
  GpiBox(space, box::outline, &to, 0, 0);
}

// A closed outline through the points, filled in the colour and outlined in the border colour.
// An outer corner of a tab from one edge to the next: cut straight, or rounded by an arc whose middle
// lies towards the corner of the tab's rectangle.
void corner(PresentationSpace space, const Point& from, const Point& to, const Rectangle& t, bool rounded) {
  if (!rounded) {
    GpiLine(space, &to);
    return;
  }
  // A point counts as lying on a side edge when its x is the tab's first or last pixel column.
  // From such a point the square corner is reached by going up or down, otherwise by going left or
  // right.
  const auto on_side = [&](std::int32_t x) { return x == t.left || x == t.right - 1; };
  const Point square = on_side(from.x) ? Point{from.x, to.y} : Point{to.x, from.y};
  // The centre lies diagonally opposite the square corner. For a tab of 60 by 30 at the origin
  // with arcs of 7, the points {0, 22} and {7, 29} give the square corner {0, 29} and the centre
  // {7, 22}. The middle then moves 7 / 1.414, rounded to 5, along each axis, to {2, 27}.
  const Point centre{from.x + to.x - square.x, from.y + to.y - square.y};
  const Point arc[2] = {
      {centre.x + static_cast<std::int32_t>(std::lround((square.x - centre.x) / std::numbers::sqrt2)),
       centre.y + static_cast<std::int32_t>(std::lround((square.y - centre.y) / std::numbers::sqrt2))},
      to};
  // The arc starts at the current position, so the caller must already have drawn up to `from`;
  // the two points passed are the middle and the end. It ends at `to`, like the straight cut, so
  // tab_outline can go on from there in both cases.
  GpiPointArc(space, arc);
}

// A tab's shape from the end of its base: along its edges to the other end, the two outer corners cut or
// rounded.
void tab_outline(PresentationSpace space, const Point* points, const Rectangle& t, bool rounded) {
  // The points have a fixed order: 0 and 5 are the ends of the base, 1 to 2 and 3 to 4 the outer
  // corners. Starting at 5 makes the base the first line and brings the path back to its start, so
  // it encloses an area.
  GpiMove(space, &points[5]);
  GpiLine(space, &points[0]);
  GpiLine(space, &points[1]);
  corner(space, points[1], points[2], t, rounded);
  GpiLine(space, &points[3]);
  corner(space, points[3], points[4], t, rounded);
  GpiLine(space, &points[5]);
}

void tab_shape(PresentationSpace space, const Point* points, const Rectangle& t, bool rounded,
               ColourIndex fill, ColourIndex border) {
  // The same path is traced twice: first between begin and end of an area, which fills it, then as
  // plain lines in the border colour. The border has to come second or the fill would cover it.
  GpiSetColor(space, fill);
  GpiMove(space, &points[5]);
  GpiBeginArea(space, 0);
  tab_outline(space, points, t, rounded);
  GpiEndArea(space);
  GpiSetColor(space, border);
  tab_outline(space, points, t, rounded);
}

// Turns window coordinates into those of the bitmap whose lower left corner stands at `origin`: a
// tab starting at 210 in an area starting at 200 is drawn at 10. The size stays the same.
Rectangle shifted(const Rectangle& r, Point origin) {
  return Rectangle{r.left - origin.x, r.bottom - origin.y, r.right - origin.x, r.top - origin.y};
}

}  // namespace

// Draws `draw` into a bitmap of the area's size in the process's memory space, filled first with the
// notebook's background, and copies it into the window. Nothing while the window is hidden or empty.
template <class Draw>
void Notebook::off_screen(PresentationSpace window_space, const Rectangle& area, Draw draw) {
  Rectangle whole;
  WinQueryWindowRect(window_, &whole);
  if (empty(area) || empty(whole) || !WinIsWindowVisible(window_)) return;
  // The memory space is shared and outlives this call. It carries the font that take_font
  // selected, which is why tab texts need no font set up here, and whatever a drawing routine
  // leaves set in it is still there for the next one.
  const PresentationSpace memory = process_space();
  BitmapHeader format{};
  // The header of an already loaded bitmap supplies the planes and colour depth; the width and
  // height are then replaced by those of the area.
  if (memory == 0 || !GpiQueryBitmapParameters(library().bitmaps[1], &format)) return;
  format.width = static_cast<std::uint16_t>(area.right - area.left);
  format.height = static_cast<std::uint16_t>(area.top - area.bottom);
  const BitmapHandle bitmap = GpiCreateBitmap(memory, &format, 0, nullptr, nullptr);
  if (bitmap == 0 || GpiSetBitmap(memory, bitmap) == bitmap_error) {
    GpiDeleteBitmap(bitmap);
    return;
  }
  const Rectangle inside{0, 0, area.right - area.left, area.top - area.bottom};
  // A new bitmap has no defined contents, so it is filled before `draw` runs. The drawing routine
  // gets the area's lower left corner and must take it off each window coordinate, which shifted
  // does.
  WinFillRect(memory, &inside, ColourIndex{data_.colours[slot::background]});
  draw(memory, Point{area.left, area.bottom});
  // Two target corners followed by the source's lower left corner. With three points the copy
  // keeps its size, so nothing is stretched.
  const Point copy[3] = {{area.left, area.bottom}, {area.right, area.top}, {0, 0}};
  GpiBitBlt(window_space, memory, 3, copy, raster_operation::source_copy, 0);
  // A bitmap cannot be deleted while it is selected into a presentation space, so it is taken out
  // first. Otherwise each repaint would leave one behind.
  GpiSetBitmap(memory, 0);
  GpiDeleteBitmap(bitmap);
}

// The visible tabs of a run, all together.
Rectangle Notebook::run_area(bool major) const {
  Rectangle area{0, 0, 0, 0};
  for (PageId walk = data_.first_tabbed; const NotebookPage* page = at<NotebookPage>(walk);) {
    const auto* tab = at<NotebookTab>(page->tab);
    walk = tab->next;
    // Position 0 marks a tab outside the visible run. Its rectangle may be left over from an
    // earlier layout and must not widen the area.
    if (tab->position == 0 || is_major(*page) != major) continue;
    const Rectangle& t = tab->rectangle;
    // The first tab replaces the zero rectangle instead of being joined to it; joined, a tab at
    // 200 would stretch the area back to 0. When no tab of the kind is visible the result stays
    // empty, and off_screen then draws nothing.
    area = empty(area) ? t
                       : Rectangle{std::min(area.left, t.left), std::min(area.bottom, t.bottom),
                                   std::max(area.right, t.right), std::max(area.top, t.top)};
  }
  return area;
}

void Notebook::paint() {
  // The style bits can change without a layout, so they are read again at each paint. A new layout
  // has to come before any drawing, because everything below uses the rectangles that lay_out
  // stores.
  const std::uint16_t derived = derive_orientation();
  if (derived != data_.orientation) {
    data_.orientation = derived;
    lay_out();
  }
  Rectangle update;
  const PresentationSpace space = WinBeginPaint(window_, 0, &update);
  const auto colour = [&](int slot) { return ColourIndex{data_.colours[slot]}; };
  // Painting goes from back to front: the background, the page colour over the book and its back
  // pages, the lines of the back pages, the book's outline, and last the binding and tabs. Moving
  // a fill further down would wipe out what was drawn before it.
  WinFillRect(space, &update, colour(slot::background));
  const Rectangle inside = meet(update, data_.book_and_back);
  if (!empty(inside)) WinFillRect(space, &inside, colour(slot::page));

  // The back pages: six edges along the two back-page sides, each a step further out.
  const std::uint16_t o = data_.orientation;
  const bool right = (o & (orientation::back_bottom_right | orientation::back_top_right)) != 0;
  const bool bottom = (o & (orientation::back_bottom_right | orientation::back_bottom_left)) != 0;
  const Rectangle& b = data_.book;
  GpiSetColor(space, colour(slot::border));
  for (std::int32_t page = 1; page <= 6; ++page) {
    // Each back page shows two lines that meet at its outer corner, and its far ends start a step
    // short of the book's. With the book's right at 300, bottom at 50 and top at 250, a unit of 1
    // and back pages at the bottom right, page 1 runs from {302, 246} to {302, 47}; page 6 reaches
    // x 317, the last column of book_and_back.
    const std::int32_t step = page * 3 * hu();
    const std::int32_t side_x = right ? b.right - 1 + step : b.left - step;
    const std::int32_t edge_y = bottom ? b.bottom - step : b.top - 1 + step;
    const std::int32_t far_y = bottom ? b.top - 1 - step : b.bottom + step;
    const std::int32_t far_x = right ? b.left + step : b.right - 1 - step;
    line(space, side_x, far_y, side_x, edge_y);
    line(space, side_x, edge_y, far_x, edge_y);
  }
  box(space, b, colour(slot::border));

  // The binding and the two runs of tabs, each drawn off the screen and copied in.
  const Rectangle& r = data_.binding;
  // The binding is limited to the part that needs repainting, whereas each run of tabs below is
  // drawn and copied whole.
  const Rectangle drawn_binding = meet(update, r);
  off_screen(space, drawn_binding,
             [&](PresentationSpace memory, Point origin) { draw_binding(memory, origin); });
  for (const bool major : {true, false}) {
    const Rectangle run = run_area(major);
    off_screen(space, run, [&](PresentationSpace memory, Point origin) { draw_run(memory, origin, major); });
  }
  WinEndPaint(space);
  // lay_out hides the top page, so it is shown again here, and the status line is drawn with it.
  // This comes after WinEndPaint because the status line fetches a presentation space of its own
  // for the window.
  show_top_page();
}

void Notebook::draw_binding(PresentationSpace space, Point origin) {
  const auto colour = [&](int slot) { return ColourIndex{data_.colours[slot]}; };
  const std::uint16_t o = data_.orientation;
  const Rectangle b = shifted(data_.book, origin);
  const Rectangle r = shifted(data_.binding, origin);
  if ((o & orientation::spiral) == 0) {
    WinFillRect(space, &r, colour(slot::border));
  } else {
    WinFillRect(space, &r, colour(slot::page));
    const bool horizontal = (o & (orientation::major_top | orientation::major_bottom)) != 0;
    // The page edge inside the binding, and beyond it, away from the page, the background.
    Rectangle beyond = r;
    // The tests for the major edge pick the side opposite to the major tabs, as lay_out does when
    // it places the binding. Both must agree, or the rings would open towards the wrong side.
    std::uint16_t ring = resource::ring_top;
    if ((o & orientation::major_bottom) != 0) {
      beyond.bottom = r.top - 8;
      ring = resource::ring_top;
    } else if ((o & orientation::major_top) != 0) {
      beyond.top = r.bottom + 8;
      ring = resource::ring_bottom;
    } else if ((o & orientation::major_right) != 0) {
      beyond.right = r.left + 8;
      ring = resource::ring_left;
    } else {
      beyond.left = r.right - 8;
      ring = resource::ring_right;
    }
    WinFillRect(space, &beyond, colour(slot::background));
    const PointerHandle rings = pointer(data_, ring);
    if (horizontal) {
      const std::int32_t count = (b.right - b.left) / 15;
      const std::int32_t first = r.left + ((r.right - r.left) % 15 + 7) / 2;
      for (std::int32_t index = 0; index < count; ++index) {
        WinDrawPointer(space, first + index * 15, r.bottom, rings, 0);
      }
    } else {
      // One ring for each 15 pixels, with the remainder shared out so that the row sits near the
      // middle. A height of 200 gives 13 rings; 200 % 15 is 5, so the first starts (5 + 7) / 2 = 6
      // pixels up and the last at 6 + 12 * 15 = 186.
      const std::int32_t count = (r.top - r.bottom) / 15;
      const std::int32_t first = r.bottom + ((r.top - r.bottom) % 15 + 7) / 2;
      for (std::int32_t index = 0; index < count; ++index) {
        WinDrawPointer(space, r.left, first + index * 15, rings, 0);
      }
    }
  }
}

void Notebook::draw_run(PresentationSpace space, Point origin, bool run_major) {
  const auto colour = [&](int slot) { return ColourIndex{data_.colours[slot]}; };
  const std::uint16_t o = data_.orientation;
  const Rectangle b = shifted(data_.book, origin);
  const std::int32_t screen_height = WinQuerySysValue(desktop_window, SystemValue::screen_height);
  const std::int32_t cut_percent = screen_height <= 480 ? 15 : 20;
  for (PageId walk = data_.first_tabbed; const NotebookPage* page = at<NotebookPage>(walk);) {
    const auto* tab = at<NotebookTab>(page->tab);
    // `walk` moves on before the tests that skip a tab, so that each `continue` still advances the
    // loop. The page's own id is kept here for the comparisons with the front and cursor tabs and
    // for the owner.
    const PageId id = walk;
    walk = tab->next;
    if (tab->position == 0) continue;
    const bool major = is_major(*page);
    if (major != run_major) continue;
    const bool front = id == (major ? data_.current_major : data_.current_minor);
    // The front tab takes the page's colour so that it seems to be one piece with the page; the
    // others keep the colour of their kind.
    const ColourIndex fill = front ? colour(slot::page) : colour(major ? slot::major_tab : slot::minor_tab);
    Rectangle t = shifted(tab->rectangle, origin);
    const std::int32_t w = t.right - t.left;
    const std::int32_t h = t.top - t.bottom;
    if ((o & (orientation::polygon | orientation::rounded)) != 0) {
      WinFillRect(space, &t, colour(slot::background));
      // The outer corners cut: a fifth of the length, a part of the depth.
      const bool side_tab = t.left >= b.right || t.right <= b.left;
      const bool rounded = (o & orientation::rounded) != 0;
      // Rounded corners are arcs of 7 pixels, or two fifths of a tab too small for them.
      constexpr std::int32_t arc_size = 7;
      // For a tab 60 wide and 30 high with side_tab false, plain cuts take 60 / 5 = 12 along and
      // 30 * 20 / 100 = 6 deep, or 4 on a screen of up to 480 lines. Rounded corners use 7 for
      // both; if the tab were just 5 deep, the arc would shrink to 5 * 2 / 5 = 2. The lower limit
      // of 1 keeps very small tabs from losing the corner.
      const std::int32_t deep = side_tab ? w : h;
      const std::int32_t arc = deep < arc_size ? std::max<std::int32_t>(deep * 2 / 5, 1) : arc_size;
      const std::int32_t along = rounded ? arc : (side_tab ? h : w) / 5;
      const std::int32_t depth = rounded ? arc : std::max<std::int32_t>(deep * cut_percent / 100, 1);
      Point points[6];
      if (side_tab && t.left >= b.right) {
        points[0] = {t.left, t.bottom};
        points[1] = {t.right - 1 - depth, t.bottom};
        points[2] = {t.right - 1, t.bottom + along};
        points[3] = {t.right - 1, t.top - 1 - along};
        points[4] = {t.right - 1 - depth, t.top - 1};
        points[5] = {t.left, t.top - 1};
      } else if (side_tab) {
        points[0] = {t.right - 1, t.bottom};
        points[1] = {t.left + depth, t.bottom};
        points[2] = {t.left, t.bottom + along};
        points[3] = {t.left, t.top - 1 - along};
        points[4] = {t.left + depth, t.top - 1};
        points[5] = {t.right - 1, t.top - 1};
      } else if (t.top <= b.bottom) {
        points[0] = {t.left, t.top - 1};
        points[1] = {t.left, t.bottom + depth};
        points[2] = {t.left + along, t.bottom};
        points[3] = {t.right - 1 - along, t.bottom};
        points[4] = {t.right - 1, t.bottom + depth};
        points[5] = {t.right - 1, t.top - 1};
      } else {
        points[0] = {t.left, t.bottom};
        points[1] = {t.left, t.top - 1 - depth};
        points[2] = {t.left + along, t.top - 1};
        points[3] = {t.right - 1 - along, t.top - 1};
        points[4] = {t.right - 1, t.top - 1 - depth};
        points[5] = {t.right - 1, t.bottom};
      }
      tab_shape(space, points, t, rounded, fill, colour(slot::border));
      // The base joins the front tab to its page; rounded tabs draw it for the others too.
      if (front || rounded) {
        GpiSetColor(space, colour(front ? slot::page : slot::border));
        GpiMove(space, &points[5]);
        GpiLine(space, &points[0]);
      }
    } else {
      WinDrawBorder(space, &t, 1, 1, colour(slot::border), fill, border_flag::fill_inside);
    }
    // The contents keep 4 pixels from the edge and the dotted cursor frame 2, so the frame fits
    // between the border and the text.
    Rectangle content{t.left + 4, t.bottom + 4, t.right - 4, t.top - 4};
    if ((data_.flags & notebook_flag::has_focus) != 0 && id == data_.cursor_tab) {
      GpiSetLineType(space, line_type::dotted);
      box(space, Rectangle{t.left + 2, t.bottom + 2, t.right - 2, t.top - 2}, colour(slot::cursor));
      // The line type belongs to the shared memory space. Left dotted, it would also apply to the
      // outlines of the tabs drawn after this one.
      GpiSetLineType(space, line_type::solid);
    }
    if ((page->flags & page_bit::tab_text) != 0) {
      const std::string_view text = text_at(tab->text);
      if (!text.empty()) {
        const std::uint32_t across =
            (o & orientation::tab_text_right) != 0 ? text_flag::right : text_flag::centre;
        WinDrawText(space, static_cast<std::int32_t>(text.size()), text.data(), &content,
                    colour(major ? slot::major_text : slot::minor_text), fill,
                    across | text_flag::vertical_centre | text_flag::mnemonic);
      }
    } else if ((page->flags & page_bit::tab_bitmap) != 0) {
      WinDrawBitmap(space, tab->bitmap, nullptr, &content, colour::neutral, colour::background,
                    bitmap_flag::stretch);
    } else {
      // A page with neither text nor bitmap on its tab leaves the drawing to the owner window. The
      // space and rectangle handed over are those of the bitmap, so the owner must draw with them
      // and not in window coordinates. The item lives on the stack, which suffices because
      // WinSendMsg returns after the owner has handled the message.
      NotebookOwnerItem item;
      item.notebook = window_;
      item.presentation_space = space;
      item.state = o;
      // The shift is done before the |, so a style of 0x05 and flags of 0x02 give 0x0205.
      item.attribute = static_cast<std::uint16_t>(page->style | page->flags << 8);
      item.item = content;
      item.item_id = owner_drawn_tab;
      item.page = id;
      const WindowHandle owner = WinQueryWindow(window_, Relative::owner);
      if (owner != 0) {
        // The owner draws inside the tab alone.
        const std::int32_t level = GpiSavePS(space);
        const RegionHandle inside = GpiCreateRegion(space, 1, &content);
        GpiSetClipRegion(space, inside, nullptr);
        WinSendMsg(owner, window_message::draw_item, WinQueryWindowUShort(window_, window_word::identifier),
                   Far<NotebookOwnerItem>(&item).value());
        GpiRestorePS(space, level);
        GpiDestroyRegion(space, inside);
      }
    }
  }
}

void Notebook::take_font() {
  constexpr std::int32_t book_font = 1;
  // The window's own space is used just to measure its current font; the copy made from those
  // metrics goes into the memory space, where the tabs are drawn. Without this step the tab texts
  // would not follow a font change.
  const PresentationSpace shown = WinGetPS(window_);
  FontMetrics metrics;
  const bool measured = GpiQueryFontMetrics(shown, sizeof metrics, &metrics);
  WinReleasePS(shown);
  const PresentationSpace memory = process_space();
  if (!measured || memory == 0) return;
  FontAttributes attributes{};
  attributes.length = sizeof attributes;
  attributes.selection = metrics.selection;
  attributes.match = metrics.match;
  std::memcpy(attributes.face, metrics.face, sizeof attributes.face);
  attributes.registry = metrics.registry;
  attributes.code_page = metrics.code_page;
  attributes.max_baseline_extent = metrics.max_baseline_extent;
  attributes.average_char_width = metrics.average_char_width;
  // A logical font cannot be deleted while it is selected, so the default set comes first. If the
  // new font cannot be created, that default stays in use.
  GpiSetCharSet(memory, 0);
  GpiDeleteSetId(memory, book_font);
  if (GpiCreateLogFont(memory, "BOOKFONT", book_font, &attributes) != font_match::error)
    GpiSetCharSet(memory, book_font);
  // The status line's height follows the font.
  lay_out();
  WinInvalidateRect(window_, nullptr, false);
}

void Notebook::draw_status_line() {
  if (!WinIsWindowVisible(window_) || empty(data_.status)) return;
  const PresentationSpace space = WinGetPS(window_);
  Rectangle status = data_.status;
  const NotebookPage* page = at<NotebookPage>(top());
  // Without a top page, or for a page whose style has no status text, the text is empty. The line
  // is then filled with the page colour, so that the text of the page shown before disappears;
  // with a text, WinDrawText does the erasing.
  const std::string_view text =
      page && (page->style & page_bit::status_text) != 0 ? text_at(page->status_text) : std::string_view();
  if (text.empty()) {
    WinFillRect(space, &status, data_.colours[slot::page]);
  } else {
    const std::uint16_t o = data_.orientation;
    const std::uint32_t across = (o & orientation::status_centre) != 0  ? text_flag::centre
                                 : (o & orientation::status_right) != 0 ? text_flag::right
                                                                        : text_flag::left;
    WinDrawText(space, static_cast<std::int32_t>(text.size()), text.data(), &status,
                data_.colours[slot::status_text], data_.colours[slot::page],
                across | text_flag::vertical_centre | text_flag::erase_rectangle);
  }
  WinReleasePS(space);
}

void paint_page_button(WindowHandle window, const NotebookData& data, std::uint16_t id) {
  const PresentationSpace space = WinBeginPaint(window, 0, nullptr);
  Rectangle area;
  WinQueryWindowRect(window, &area);
  const bool previous = id == notebook_child::previous_page;
  const bool pressed =
      (data.flags & (previous ? notebook_flag::previous_pressed : notebook_flag::next_pressed)) != 0;
  const bool disabled =
      (data.flags & (previous ? notebook_flag::previous_disabled : notebook_flag::next_disabled)) != 0;
  const std::uint16_t resource_id = previous
                                        ? (pressed ? resource::previous_pressed : resource::previous_raised)
                                        : (pressed ? resource::next_pressed : resource::next_raised);
  // The library's bitmaps are indexed by their distance from next_raised, so that id must be the
  // lowest of the four and the ids must follow the order in which the bitmaps are stored.
  const BitmapHandle bitmap = library().bitmaps[resource_id - resource::next_raised];
  std::uint32_t flags = bitmap_flag::stretch;
  if (disabled) {
    GpiSetPattern(space, fill_pattern::halftone);
    GpiSetColor(space, colour::pale_grey);
    flags |= bitmap_flag::halftone;
  }
  WinDrawBitmap(space, bitmap, nullptr, &area, 0, 0, flags);
  WinEndPaint(space);
}

void paint_scroll_arrow(WindowHandle window, NotebookData& data, std::uint16_t id) {
  const PresentationSpace space = WinBeginPaint(window, 0, nullptr);
  Rectangle area;
  WinQueryWindowRect(window, &area);
  const bool side = id == notebook_child::side_backwards || id == notebook_child::side_forwards;
  const bool major_at_side = (data.orientation & (orientation::major_right | orientation::major_left)) != 0;
  // Side arrows serve the major tabs when these are at a side, and row arrows when they are at the
  // top or bottom. With major tabs at the right, a side arrow gives true == true, major; a row
  // arrow gives false == true, minor.
  const bool major = side == major_at_side;
  WinDrawBorder(space, &area, 1, 1, data.colours[slot::border],
                data.colours[major ? slot::major_tab : slot::minor_tab], border_flag::fill_inside);
  // These starting values are the ones for side_backwards, which has no case of its own in the
  // switch.
  std::uint16_t picture = resource::arrow_up;
  std::uint32_t disabled_bit = notebook_flag::side_backwards_disabled;
  switch (id) {
    case notebook_child::side_forwards:
      picture = resource::arrow_down;
      disabled_bit = notebook_flag::side_forwards_disabled;
      break;
    case notebook_child::row_backwards:
      picture = resource::arrow_left;
      disabled_bit = notebook_flag::row_backwards_disabled;
      break;
    case notebook_child::row_forwards:
      picture = resource::arrow_right;
      disabled_bit = notebook_flag::row_forwards_disabled;
      break;
    default:
      break;
  }
  // The arrow takes 10 by 14 sixty-fourths of the pointer, lying down for the rows.
  const std::int32_t pointer_width = WinQuerySysValue(desktop_window, SystemValue::pointer_width);
  const std::int32_t pointer_height = WinQuerySysValue(desktop_window, SystemValue::pointer_height);
  const std::int32_t across = side ? 10 : 14;
  const std::int32_t along = side ? 14 : 10;
  // Half of the arrow's drawn size is taken off the middle of the window. For a side arrow 28
  // pixels wide and a pointer of 32, that is 32 * 10 / 64 = 5, halved to 2, so x is 14 - 2 = 12.
  const std::int32_t x = area.right / 2 - ((pointer_width * across) / 64) / 2;
  const std::int32_t y = area.top / 2 - ((pointer_height * along) / 64) / 2;
  const bool disabled = (data.flags & disabled_bit) != 0;
  if (disabled) GpiSetColor(space, colour::pale_grey);
  WinDrawPointer(space, x, y, pointer(data, picture), disabled ? pointer_flag::halftone : 0);
  WinEndPaint(space);
}

}  // namespace qel::notebook
