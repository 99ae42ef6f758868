// How a notebook divides its window: the book, the back pages, the page area, the status line and the
// binding; the tab rows with their visible runs, levels and rectangles; the arrows and page buttons.
#include <algorithm>
#include <vector>

#include "ui/zufnbp/notebook.h"

namespace qel::notebook {
namespace {

enum class Edge { top = 1, bottom = 2, right = 3, left = 4 };

// The size of an arrow button in layout units. It also serves as the least depth of a tab band, so
// that an arrow fits beside the tabs.
constexpr std::int32_t arrow_units = 14;
// The furthest a tab may stand back from the front one. Each level moves a tab out by 3 units, so
// a major tab goes out by up to 18 and a minor one by up to 6.
constexpr std::int32_t most_major_level = 6;
constexpr std::int32_t most_minor_level = 2;

std::int32_t hu() { return library().horizontal_unit; }
std::int32_t vu() { return library().vertical_unit; }

bool back_right(std::uint16_t o) {
  return (o & (orientation::back_bottom_right | orientation::back_top_right)) != 0;
}
bool back_bottom(std::uint16_t o) {
  return (o & (orientation::back_bottom_right | orientation::back_bottom_left)) != 0;
}

// Bottom is the fallback when no other edge bit is set. If several were set, the first one tested
// here would win.
Edge major_edge(std::uint16_t o) {
  if ((o & orientation::major_right) != 0) return Edge::right;
  if ((o & orientation::major_left) != 0) return Edge::left;
  if ((o & orientation::major_top) != 0) return Edge::top;
  return Edge::bottom;
}

// The other edge beside the back-pages corner.
Edge minor_edge(std::uint16_t o) {
  // Back pages at the bottom right with major tabs at the right put the minor tabs at the bottom;
  // with major tabs at the bottom they go to the right. The two kinds therefore never share an
  // edge, which lets one set of arrows serve each.
  const Edge major = major_edge(o);
  const bool major_at_side = major == Edge::right || major == Edge::left;
  if (major_at_side) return back_bottom(o) ? Edge::bottom : Edge::top;
  return back_right(o) ? Edge::right : Edge::left;
}

bool at_side(Edge edge) { return edge == Edge::right || edge == Edge::left; }

// A size of up to 6 is left alone, so a notebook without room for tabs of that kind does not
// reserve space for arrows. Above that it grows to the given minimum: with 28 as the minimum, 6
// stays 6, 20 becomes 28 and 60 stays 60.
std::int32_t raised(std::int32_t size, std::int32_t to) { return size <= 6 ? size : std::max(size, to); }

void hide(WindowHandle notebook, std::uint16_t child) {
  WinShowWindow(WinWindowFromID(notebook, child), false);
}

}  // namespace

std::uint16_t Notebook::derive_orientation() const {
  const std::uint32_t style = WinQueryWindowULong(window_, window_word::style) & 0xFFFF;
  std::uint16_t word = 0;
  // The first matching corner decides, and the last branch covers the style without any of the
  // three bits. Within a branch the low digit of the word stays the same and the high digit
  // changes with the edge of the major tabs. paint compares the finished word with the stored one,
  // so equal styles must give equal words.
  if ((style & notebook_style::back_pages_bottom_left) != 0) {
    word = (style & notebook_style::major_tabs_left) != 0 ? 0x22 : 0x82;
  } else if ((style & notebook_style::back_pages_top_right) != 0) {
    word = (style & notebook_style::major_tabs_right) != 0 ? 0x14 : 0x44;
  } else if ((style & notebook_style::back_pages_top_left) != 0) {
    word = (style & notebook_style::major_tabs_top) != 0 ? 0x48 : 0x28;
  } else {
    word = (style & notebook_style::major_tabs_bottom) != 0 ? 0x81 : 0x11;
  }
  // Rounded wins over polygon when both bits are set, just as centred wins over right for the
  // status text. Left status text has no bit of its own; draw_status_line falls back to it.
  if ((style & notebook_style::rounded_tabs) != 0)
    word |= orientation::rounded;
  else if ((style & notebook_style::polygon_tabs) != 0)
    word |= orientation::polygon;
  if ((style & notebook_style::spiral_binding) != 0) word |= orientation::spiral;
  if ((style & notebook_style::status_centre) != 0)
    word |= orientation::status_centre;
  else if ((style & notebook_style::status_right) != 0)
    word |= orientation::status_right;
  word |= (style & notebook_style::tab_text_right) != 0 ? orientation::tab_text_right
                                                        : orientation::tab_text_centre;
  return word;
}

bool Notebook::major_on_side() const { return at_side(major_edge(data_.orientation)); }

// The tabs of a kind in book order: every major tab, or the minor tabs of the current major section.
std::int32_t Notebook::tabs_of(bool major) const {
  std::int32_t count = 0;
  PageId walk = data_.first_tabbed;
  if (!major && data_.current_major != 0) {
    const NotebookPage* section = at<NotebookPage>(data_.current_major);
    // The minor tabs start just after the major tab they belong to. When no major tab is current,
    // the walk starts at the first tabbed page instead and so finds the minor tabs that stand
    // before any major one.
    walk = section ? PageId{at<NotebookTab>(section->tab)->next} : PageId{0};
  }
  for (const NotebookPage* page = at<NotebookPage>(walk); page; page = at<NotebookPage>(walk)) {
    // The next major tab ends the section; without this stop, the minor tabs of later sections
    // would be counted too. The walk reads each page's tab without a test, so pages in this chain
    // must have one.
    if (!major && is_major(*page)) break;
    if (is_major(*page) == major) ++count;
    walk = at<NotebookTab>(page->tab)->next;
  }
  return count;
}

namespace {

// The tabs of a kind, as tabs_of counts them.
std::vector<PageId> run_list(const Notebook& book, const NotebookData& data, bool major) {
  // The walk must stay in step with tabs_of, because the layout, the arrows and the counts all
  // have to agree on which tabs make up a run. The result is a snapshot of ids in book order and
  // has to be built again after pages are added or removed.
  std::vector<PageId> tabs;
  PageId walk = data.first_tabbed;
  if (!major && data.current_major != 0) {
    const NotebookPage* section = at<NotebookPage>(data.current_major);
    walk = section ? PageId{at<NotebookTab>(section->tab)->next} : PageId{0};
  }
  for (const NotebookPage* page = at<NotebookPage>(walk); page; page = at<NotebookPage>(walk)) {
    if (!major && Notebook::is_major(*page)) break;
    if (Notebook::is_major(*page) == major) tabs.push_back(walk);
    walk = at<NotebookTab>(page->tab)->next;
  }
  (void)book;
  return tabs;
}

}  // namespace

void Notebook::lay_out() {
  Rectangle window;
  WinQueryWindowRect(window_, &window);
  // A window without a size keeps its previous layout, and nobody is told of a new page size.
  if (window.right <= window.left || window.top <= window.bottom) return;
  const std::uint16_t o = data_.orientation;
  const bool side_major = major_on_side();
  const std::int32_t side_width = side_major ? data_.major_width : data_.minor_width;
  const std::int32_t row_height = side_major ? data_.minor_height : data_.major_height;
  // The band holds the tabs and, below them, the 18 units of the back pages. With a unit of 2 and
  // tabs 60 wide it is max(60, 28) + 36 + 1 = 97; with a width of 0 just the back pages' 37
  // remain.
  data_.band_width = static_cast<std::uint16_t>(raised(side_width, arrow_units * hu()) + 18 * hu() + 1);
  data_.band_height = static_cast<std::uint16_t>(raised(row_height, arrow_units * vu()) + 18 * hu() + 1);
  // recentre moves the arrows when their flag is not yet set. Clearing both flags here makes it
  // place them anew for the changed window size.
  data_.flags = data_.flags & ~(notebook_flag::side_arrows_shown | notebook_flag::row_arrows_shown);
  for (const std::uint16_t child :
       {notebook_child::side_backwards, notebook_child::side_forwards, notebook_child::row_backwards,
        notebook_child::row_forwards, notebook_child::previous_page, notebook_child::next_page}) {
    hide(window_, child);
  }
  // This must run before the new status rectangle is stored, since it clears the old status line
  // at its old place. The page stays hidden until show_top_page is called.
  hide_top_page();

  const bool spiral = (o & orientation::spiral) != 0;
  // The binding lies opposite the major tabs, as in a real book, so the band of tabs and the
  // binding never compete for the same edge.
  const Edge binding_side = [&] {
    switch (major_edge(o)) {
      case Edge::right:
        return Edge::left;
      case Edge::left:
        return Edge::right;
      case Edge::top:
        return Edge::bottom;
      default:
        return Edge::top;
    }
  }();
  // Takes space off the binding's side alone, in horizontal units for the left and right and
  // vertical units for the top and bottom.
  const auto inset = [&](Rectangle& r, std::int32_t units) {
    switch (binding_side) {
      case Edge::left:
        r.left += units * hu();
        break;
      case Edge::right:
        r.right -= units * hu();
        break;
      case Edge::bottom:
        r.bottom += units * vu();
        break;
      case Edge::top:
        r.top -= units * vu();
        break;
    }
  };
  Rectangle book = window;
  // Half of a spiral's 16 units lies outside the book, so the book is moved in by 8 to leave room
  // for it.
  if (spiral) inset(book, 8);
  if (back_right(o)) {
    book.bottom += 1;
    book.right -= data_.band_width + 1;
    book.top -= 1;
  } else {
    book.left += data_.band_width + 2;
    book.bottom += 1;
    book.right -= 1;
    book.top -= 1;
  }
  if (back_bottom(o))
    book.bottom += data_.band_height;
  else
    book.top -= data_.band_height;
  data_.book = book;

  // Widened by 18 units on the two sides where the back pages show, which is exactly the six steps
  // of 3 that paint draws there. paint fills this rectangle with the page colour, and recentre
  // places the arrows around it.
  Rectangle back = book;
  if (back_right(o))
    back.right += 18 * hu();
  else
    back.left -= 18 * hu();
  if (back_bottom(o))
    back.bottom -= 18 * hu();
  else
    back.top += 18 * hu();
  data_.book_and_back = back;

  // As high as a line of the window's font, and the page buttons.
  FontMetrics metrics{};
  const PresentationSpace shown = WinGetPS(window_);
  GpiQueryFontMetrics(shown, sizeof metrics, &metrics);
  WinReleasePS(shown);
  // The status line shares its strip with the page buttons, so the taller of the two decides. A
  // font line of 16 gives 20; with buttons 25 high the strip becomes 24.
  const std::int32_t status_height =
      std::max<std::int32_t>(metrics.max_baseline_extent + 4, data_.button_height - 1);
  Rectangle page = book;
  // Keeps the page clear of the binding: the inner 8 units of a spiral, or the full 20 of a solid
  // one. The small corrections after it leave the book's outline visible around the page.
  inset(page, spiral ? 8 : 20);
  page.left += 2;
  page.bottom += 2;
  if (back_bottom(o)) {
    page.right -= 1;
    page.top -= 1;
    page.bottom += status_height;
  } else {
    page.left += 1;
    page.right -= 1;
    page.top -= status_height;
  }
  data_.page = page;
  // The page area is moved and sized but not shown; whether it appears depends on there being a
  // top page, which show_top_page decides.
  WinSetWindowPos(WinWindowFromID(window_, notebook_child::page_area), 0, page.left, page.bottom,
                  page.right - page.left, page.top - page.bottom,
                  position_change::move | position_change::size);

  Rectangle status = page;
  // The two page buttons stand at the corner with the back pages, so the status line gives up two
  // button widths on that side and its text cannot run beneath them.
  if (back_right(o))
    status.right -= 2 * data_.button_width;
  else
    status.left += 2 * data_.button_width;
  if (back_bottom(o)) {
    status.bottom = book.bottom + 1;
    status.top = page.bottom - 1;
  } else {
    status.bottom = page.top + 1;
    status.top = book.top - 1;
  }
  data_.status = status;

  // A spiral is first moved 8 units beyond the book's edge and then given a depth of 16, so that
  // it straddles the edge; a solid binding lies inside the book with a depth of 20.
  const std::int32_t depth = spiral ? 16 : 20;
  Rectangle binding = book;
  switch (major_edge(o)) {
    case Edge::bottom:
      if (spiral) binding.top += 8 * vu();
      binding.left += 1;
      binding.bottom = binding.top - depth * vu();
      break;
    case Edge::top:
      if (spiral) binding.bottom -= 8 * vu();
      binding.left += 1;
      binding.top = binding.bottom + depth * vu();
      break;
    case Edge::right:
      if (spiral) binding.left -= 8 * hu();
      binding.bottom += 1;
      binding.right = binding.left + depth * hu() + 1;
      break;
    case Edge::left:
      if (spiral) binding.right += 8 * hu();
      binding.bottom += 1;
      binding.left = binding.right - depth * hu() - 1;
      break;
  }
  data_.binding = binding;

  const std::int32_t bw = data_.button_width;
  const std::int32_t bh = data_.button_height;
  // The buttons stand side by side in the status strip, the previous one on the left in either
  // orientation. Their sizes are 1 less than the stored ones, which leaves a gap between them, and
  // never go below 0.
  const std::int32_t button_y = back_bottom(o) ? book.bottom + 2 : book.top - bh;
  const std::int32_t previous_x = back_right(o) ? book.right - 2 * bw : book.left + 2;
  const std::int32_t next_x = back_right(o) ? book.right - bw : book.left + 2 + bw;
  const std::uint32_t place = position_change::move | position_change::size | position_change::show;
  WinSetWindowPos(WinWindowFromID(window_, notebook_child::previous_page), 0, previous_x, button_y,
                  std::max(bw - 1, 0), std::max(bh - 1, 0), place);
  WinSetWindowPos(WinWindowFromID(window_, notebook_child::next_page), 0, next_x, button_y,
                  std::max(bw - 1, 0), std::max(bh - 1, 0), place);

  const std::int32_t vertical_length = book.top - book.bottom - 18 * vu();
  const std::int32_t horizontal_length = book.right - book.left - 18 * hu();
  // The number of whole tabs that fit along an edge, each with a gap of 2 units. With a length of
  // 200, a unit of 1 and tabs 30 high it is 200 / 32 = 6; with arrows (200 - 14) / 32 = 5. A
  // negative length gives 0 in place of a wrapped 16-bit number.
  const auto capacity = [&](bool major, bool with_arrows) {
    const Edge edge = major ? major_edge(o) : minor_edge(o);
    const bool side = at_side(edge);
    const std::int32_t need = side ? (major ? data_.major_height : data_.minor_height) + 2 * vu()
                                   : (major ? data_.major_width : data_.minor_width) + 2 * hu();
    std::int32_t length = side ? vertical_length : horizontal_length;
    if (with_arrows) length -= arrow_units * (side ? vu() : hu());
    return static_cast<std::uint16_t>(need <= 0 ? 0 : std::max(length / need, 0));
  };
  data_.major_capacity = capacity(true, false);
  data_.minor_capacity = capacity(false, false);
  data_.major_capacity_with_arrows = capacity(true, true);
  data_.minor_capacity_with_arrows = capacity(false, true);

  // The order matters. recentre chooses the visible run and sets the arrow flags, place_tabs needs
  // both to compute rectangles, and refresh_buttons_and_arrows compares the run with the whole
  // list. recentre in turn needs the capacities just stored.
  recentre(true, data_.selected_major);
  recentre(false, data_.selected_minor);
  place_tabs();
  refresh_buttons_and_arrows();
  tell(notebook_notification::new_page_size, window_, true);
}

void Notebook::recentre(bool major, PageId on) {
  const std::vector<PageId> tabs = run_list(*this, data_, major);
  const std::uint16_t o = data_.orientation;
  const bool side = at_side(major ? major_edge(o) : minor_edge(o));
  const std::uint32_t shown_flag = side ? notebook_flag::side_arrows_shown : notebook_flag::row_arrows_shown;
  const std::uint16_t backwards = side ? notebook_child::side_backwards : notebook_child::row_backwards;
  const std::uint16_t forwards = side ? notebook_child::side_forwards : notebook_child::row_forwards;
  // References to the stored ends of the run for this kind, so that the assignments at the end
  // change the notebook itself.
  U16& first = major ? data_.first_major_shown : data_.first_minor_shown;
  U16& last = major ? data_.last_major_shown : data_.last_minor_shown;
  const std::size_t capacity = major ? data_.major_capacity : data_.minor_capacity;
  std::size_t length = tabs.size();
  // When all the tabs fit without arrows, the arrows go and the run is the whole list. Otherwise
  // the smaller capacity counts, because the arrows take room from the tabs.
  if (tabs.size() <= capacity) {
    data_.flags = data_.flags & ~shown_flag;
    hide(window_, backwards);
    hide(window_, forwards);
  } else {
    length = major ? data_.major_capacity_with_arrows : data_.minor_capacity_with_arrows;
    // The arrows, placed beside the book and its back pages.
    const struct {
      std::int32_t left, bottom, right, top;
    } e{data_.book_and_back.left, data_.book_and_back.bottom, data_.book_and_back.right,
        data_.book_and_back.top};
    const std::int32_t c = arrow_units * hu();
    const std::int32_t cv = arrow_units * vu();
    const std::int32_t d = 18 * hu() + 1;
    Point back_at{}, forward_at{};
    switch (major ? major_edge(o) : minor_edge(o)) {
      case Edge::top: {
        const bool top_left = (o & orientation::back_top_left) != 0;
        back_at = {top_left ? e.left : e.left + d, e.top + 2};
        forward_at = {top_left ? e.right - c - d - 2 : e.right - c - 2, e.top + 2};
        break;
      }
      case Edge::bottom: {
        const bool bottom_left = (o & orientation::back_bottom_left) != 0;
        back_at = {bottom_left ? e.left - 2 : e.left + 18 * hu(), e.bottom - cv - 2};
        forward_at = {bottom_left ? e.right - 32 * hu() : e.right + 2 - 14 * hu(), e.bottom - cv - 2};
        break;
      }
      case Edge::right: {
        // The tabs start 18 units in from the end of the book away from the back pages, with an
        // arrow before the first one. For a book from 50 to 250 with back pages at the bottom
        // right and units of 1, the upper arrow covers 218 to 232 and a first tab 20 high, as
        // place_tabs computes it, 196 to 216. The lower arrow stands at 31, beside the back pages.
        const bool top_right = (o & orientation::back_top_right) != 0;
        back_at = {e.right + 2, top_right ? e.top - cv + 2 : e.top - 18 * hu() - cv};
        forward_at = {e.right + 2, top_right ? e.bottom + 18 * hu() : e.bottom - 1};
        break;
      }
      case Edge::left: {
        const bool top_left = (o & orientation::back_top_left) != 0;
        back_at = {e.left - c - 3, top_left ? e.top - cv + 2 : e.top - cv - d};
        forward_at = {e.left - c - 3, top_left ? e.bottom + 18 * hu() : e.bottom - 2};
        break;
      }
    }
    // Arrows that are already shown stay where they are, which spares moving them when the run is
    // merely scrolled. A change of size goes through lay_out, which clears the flag first.
    if ((data_.flags & shown_flag) == 0) {
      const std::uint32_t place = position_change::move | position_change::size | position_change::show;
      WinSetWindowPos(WinWindowFromID(window_, backwards), 0, back_at.x, back_at.y, c, cv, place);
      WinSetWindowPos(WinWindowFromID(window_, forwards), 0, forward_at.x, forward_at.y, c, cv, place);
      data_.flags = data_.flags | shown_flag;
    }
  }
  // Without tabs, or without room for even one, 0 marks an empty run. place_tabs does not find it
  // in its list and leaves the tabs hidden.
  if (tabs.empty() || length == 0) {
    first = 0;
    last = 0;
    return;
  }
  std::size_t centre = std::find(tabs.begin(), tabs.end(), on) - tabs.begin();
  // If the wanted tab is not in this run, for example because another section became current, the
  // run starts from its first tab.
  if (centre == tabs.size()) centre = 0;
  // The window is opened around the wanted tab, then widened backwards and, if the start is
  // reached, forwards. With 10 tabs and room for 5, index 4 gives end 7 and begin 2; index 0 gives
  // end 3, which grows to 5; index 9 gives end 10 and begin 5. The run is thus full wherever there
  // are enough tabs.
  std::size_t end = std::min(tabs.size(), centre + length / 2 + 1);
  std::size_t begin = centre;
  while (end - begin < length && begin > 0) --begin;
  while (end - begin < length && end < tabs.size()) ++end;
  first = tabs[begin];
  last = tabs[end - 1];
}

void Notebook::place_tabs() {
  const std::uint16_t o = data_.orientation;
  // Every tab is hidden, then each run's tabs get their places.
  for (PageId walk = data_.first_tabbed; const NotebookPage* page = at<NotebookPage>(walk);) {
    auto* tab = at<NotebookTab>(page->tab);
    // Position 0 means not visible. Drawing and hit testing go by it, so tabs that drop out of a
    // run must be reset here; their old rectangles stay in place but are no longer used.
    tab->position = 0;
    walk = tab->next;
  }
  for (const bool major : {true, false}) {
    const std::vector<PageId> tabs = run_list(*this, data_, major);
    const PageId first = major ? data_.first_major_shown : data_.first_minor_shown;
    const PageId last = major ? data_.last_major_shown : data_.last_minor_shown;
    const auto from = std::find(tabs.begin(), tabs.end(), first);
    const auto to = std::find(tabs.begin(), tabs.end(), last);
    // An empty or outdated run is skipped. After this test both ends are valid positions in the
    // list, which the loop below needs, as it runs up to and including `to`.
    if (from == tabs.end() || to == tabs.end() || to < from) continue;
    const PageId front = major ? data_.current_major : data_.current_minor;
    const std::int32_t most = major ? most_major_level : most_minor_level;
    const auto front_at = std::find(tabs.begin(), tabs.end(), front);
    // Tabs before the front one carry on the staircase from the last shown tab. With five tabs and
    // the third in front, steps is 2: the tabs get levels 2, 3, 0, 1, 2. If the front tab is the
    // last one, or is not in the part up to `to`, the run starts at the deepest level.
    std::int32_t level = most;
    if (front_at != tabs.end() && front_at <= to) {
      const std::int32_t steps = static_cast<std::int32_t>(to - front_at);
      if (steps != 0 && steps <= most) level = steps;
    }
    const Edge edge = major ? major_edge(o) : minor_edge(o);
    const std::int32_t w = major ? data_.major_width : data_.minor_width;
    const std::int32_t h = major ? data_.major_height : data_.minor_height;
    const Rectangle& b = data_.book;
    const bool side_arrows = (data_.flags & notebook_flag::side_arrows_shown) != 0;
    const bool row_arrows = (data_.flags & notebook_flag::row_arrows_shown) != 0;
    const std::int32_t arrow_h = side_arrows ? arrow_units * vu() : 0;
    const std::int32_t arrow_w = row_arrows ? arrow_units * hu() : 0;
    std::int32_t k = 1;
    for (auto walk = from; walk <= to; ++walk, ++k) {
      NotebookPage* page = at<NotebookPage>(*walk);
      auto* tab = at<NotebookTab>(page->tab);
      if (*walk == front) level = 0;
      tab->level = static_cast<std::uint16_t>(level);
      tab->position = static_cast<std::uint16_t>(k);
      std::int32_t left = 0;
      std::int32_t bottom = 0;
      // Tab k counted from 1, with a gap of 2 units before each. For a book top of 250, tabs 20
      // high, units of 1 and an arrow of 14, the first starts at 250 - 22 - 18 - 14 = 196 and the
      // second at 174, whose top of 194 leaves the gap of 2.
      const std::int32_t down_from_top = b.top - k * (h + 2 * vu()) - 18 * vu() - arrow_h;
      const std::int32_t up_from_bottom = b.bottom + (k - 1) * h + k * 2 * vu() + arrow_h + 18 * vu();
      // With the book's left at 10, tabs 60 wide, units of 1 and no arrows, the first starts at 10
      // + 2 + 18 = 30 and the second at 10 + 60 + 4 + 18 = 92.
      const std::int32_t from_left = b.left + (k - 1) * w + k * 2 * hu() + arrow_w + 18 * hu();
      const std::int32_t from_right = b.right - k * (w + 2 * hu()) - arrow_w - 18 * hu();
      switch (edge) {
        case Edge::right:
          left = b.right + 3 * vu() * level;
          // Tabs are counted from the end away from the back pages: downwards when these are at
          // the bottom, upwards when they are at the top. refresh_buttons_and_arrows swaps the
          // arrows by the same rule, so the two must change together.
          bottom = back_bottom(o) ? down_from_top : up_from_bottom;
          break;
        case Edge::left:
          left = b.left - 3 * vu() * level - w + 1;
          bottom = back_bottom(o) ? down_from_top : up_from_bottom;
          break;
        case Edge::bottom:
          bottom = b.bottom - 3 * hu() * level - h + 1;
          left = back_right(o) ? from_left : from_right;
          break;
        case Edge::top:
          bottom = b.top + 3 * hu() * level;
          left = back_right(o) ? from_left : from_right;
          break;
      }
      tab->rectangle = Rectangle{left, bottom, left + w, bottom + h};
      // Behind the front tab the staircase climbs again; a minor section after the front major tab
      // leaves room for its tabs.
      const bool minor_follows = major && *walk == front && [&] {
        const NotebookPage* next = at<NotebookPage>(tab->next);
        return next && is_minor(*next);
      }();
      // The level is capped, so a long run ends in a flat row at the deepest level instead of
      // moving ever further out.
      level = std::min(level + (minor_follows ? 2 : 1), most);
    }
  }
}

void Notebook::refresh_buttons_and_arrows() {
  // The new state is gathered in a local copy, starting with the buttons and arrows enabled, and
  // stored once at the end. The pressed and shown bits pass through unchanged.
  std::uint32_t flags =
      data_.flags & ~(notebook_flag::previous_disabled | notebook_flag::next_disabled |
                      notebook_flag::side_backwards_disabled | notebook_flag::side_forwards_disabled |
                      notebook_flag::row_backwards_disabled | notebook_flag::row_forwards_disabled);
  const PageId shown = top();
  // An empty notebook disables both buttons, and a single page is first and last at once, which
  // does the same.
  if (shown == 0 || shown == data_.first_page) flags |= notebook_flag::previous_disabled;
  if (shown == 0 || shown == data_.last_page) flags |= notebook_flag::next_disabled;
  const std::uint16_t o = data_.orientation;
  for (const bool major : {true, false}) {
    const std::vector<PageId> tabs = run_list(*this, data_, major);
    const PageId first = major ? data_.first_major_shown : data_.first_minor_shown;
    const PageId last = major ? data_.last_major_shown : data_.last_minor_shown;
    const auto from = std::find(tabs.begin(), tabs.end(), first);
    const auto to = std::find(tabs.begin(), tabs.end(), last);
    const bool earlier = from != tabs.end() && from != tabs.begin();
    // The test for the end comes first, because stepping past it would not be valid. In an empty
    // list neither direction has more tabs, so both arrows end up disabled.
    const bool later = to != tabs.end() && to + 1 != tabs.end();
    const bool side = at_side(major ? major_edge(o) : minor_edge(o));
    // Rows that run from right to left, or from the bottom up, swap their arrows.
    const bool swapped = side ? !back_bottom(o) : !back_right(o);
    const bool backwards_enabled = swapped ? later : earlier;
    const bool forwards_enabled = swapped ? earlier : later;
    if (side) {
      if (!backwards_enabled) flags |= notebook_flag::side_backwards_disabled;
      if (!forwards_enabled) flags |= notebook_flag::side_forwards_disabled;
    } else {
      if (!backwards_enabled) flags |= notebook_flag::row_backwards_disabled;
      if (!forwards_enabled) flags |= notebook_flag::row_forwards_disabled;
    }
  }
  data_.flags = flags;
  for (const std::uint16_t child :
       {notebook_child::side_backwards, notebook_child::side_forwards, notebook_child::row_backwards,
        notebook_child::row_forwards, notebook_child::previous_page, notebook_child::next_page}) {
    // The paint functions of these children read the flags just stored, so they are repainted even
    // where a flag stayed the same.
    WinInvalidateRect(WinWindowFromID(window_, child), nullptr, false);
  }
}

PageId Notebook::tab_at(std::int32_t x, std::int32_t y) const {
  // Major tabs are tried first and so win where the rectangles of both kinds overlap.
  for (const bool major : {true, false}) {
    for (PageId walk = data_.first_tabbed; const NotebookPage* page = at<NotebookPage>(walk);) {
      const auto* tab = at<NotebookTab>(page->tab);
      const Rectangle& r = tab->rectangle;
      // The right and top edges do not belong to a tab, so a point on the border between two
      // touching tabs hits just one. The whole rectangle counts, the cut corners included. A point
      // outside the visible tabs gives 0.
      if (tab->position != 0 && is_major(*page) == major && x >= r.left && x < r.right && y >= r.bottom &&
          y < r.top) {
        return walk;
      }
      walk = tab->next;
    }
  }
  return 0;
}

void Notebook::show_top_page() {
  // The previous page window gets its own procedure back before another is subclassed. If the same
  // page is shown again without this, the saved procedure would be the notebook's own, and passing
  // a message on would call itself without end.
  if (data_.subclassed_window != 0) {
    WinSubclassWindow(data_.subclassed_window, reinterpret_cast<WindowProcedure>(
                                                   Far<void>::from_value(data_.subclassed_procedure).get()));
    data_.subclassed_window = 0;
  }
  const WindowHandle area = WinWindowFromID(window_, notebook_child::page_area);
  const NotebookPage* page = at<NotebookPage>(top());
  if (!page) {
    hide_top_page();
    return;
  }
  WinShowWindow(area, true);
  if (page->window != 0) {
    // The page window is moved to its parent's origin and brought to the front. Its size is
    // changed just for pages that ask for it; the others keep the size they came with.
    std::uint32_t changes = position_change::move | position_change::order | position_change::show;
    const Rectangle& p = data_.page;
    if ((page->flags & page_bit::size_window) != 0) changes |= position_change::size;
    WinSetWindowPos(page->window, top_of_siblings, 0, 0, p.right - p.left, p.top - p.bottom, changes);
    data_.subclassed_window = page->window;
    // The original procedure is stored as a number beside the window it belongs to. The two form a
    // pair: the restore at the top of this method uses the procedure as long as the window is not
    // 0.
    data_.subclassed_procedure =
        Far<void>(reinterpret_cast<void*>(WinSubclassWindow(page->window, page_subclass_procedure))).value();
  }
  WinInvalidateRect(area, nullptr, true);
  // Paints the page area at once instead of waiting for the queue, before the status line is
  // drawn.
  WinUpdateWindow(area);
  draw_status_line();
}

void Notebook::hide_top_page() {
  WinShowWindow(WinWindowFromID(window_, notebook_child::page_area), false);
  if (const NotebookPage* page = at<NotebookPage>(top()); page && page->window != 0) {
    WinShowWindow(page->window, false);
  }
  // The status strip is painted over with the page colour, so that the text of a hidden page does
  // not stay behind. A hidden window needs no clearing.
  if (WinIsWindowVisible(window_)) {
    const PresentationSpace space = WinGetPS(window_);
    const Rectangle status = data_.status;
    WinFillRect(space, &status, data_.colours[slot::page]);
    WinReleasePS(space);
  }
}

}  // namespace qel::notebook
