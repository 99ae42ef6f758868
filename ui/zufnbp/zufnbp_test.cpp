// The notebook control on the offscreen platform: its start-up, its page model, its layout, keys and
// clicks, and what it draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QWidget>
#include <filesystem>

#include "platform/window_system/desktop.h"
#include "platform/window_system/widgets.h"
#include "ui/zufnbp/notebook.h"

namespace qel::notebook {
// Declared by hand here, so it has to agree with the definition the test links with.
std::size_t process_entries();
}

namespace qel {
namespace {

using notebook::at;

// What the owner of the notebooks hears.
struct Heard {
  // The code is set for every notification; previous and now are filled for a selected page alone,
  // page_window for a deleted one alone, and otherwise they stay 0.
  std::uint16_t code;
  std::uint32_t previous;
  std::uint32_t now;
  std::uint32_t page_window;
};
// Both lists are global because a window procedure is a plain function without access to the test
// object. SetUp empties them, and tests clear them again before the step they want to count.
std::vector<Heard> heard;
std::vector<PageId> drawn_items;

MessageResult owner_procedure(WindowHandle window, MessageNumber message, MessageParameter first,
                              MessageParameter second) {
  if (message == window_message::control) {
    Heard one{high_word(first), 0, 0, 0};
    if (one.code == notebook_notification::page_selected) {
      // The values are copied out of the notification's structure, so the list does not depend on
      // that structure later.
      const auto* selected = Far<NotebookPageSelected>::from_value(second).get();
      one.previous = selected->previous_top;
      one.now = selected->new_top;
    } else if (one.code == notebook_notification::page_deleted) {
      one.page_window = Far<NotebookPageDeleted>::from_value(second)->page_window;
    }
    heard.push_back(one);
    return 0;
  }
  if (message == window_message::draw_item) {
    const auto* item = Far<NotebookOwnerItem>::from_value(second).get();
    EXPECT_EQ(item->item_id, owner_drawn_tab);
    drawn_items.push_back(static_cast<PageId>(item->page.get()));
    // An owner that paints everywhere paints inside its tab alone.
    const Rectangle everywhere{0, 0, 2000, 2000};
    // The owner-drawn test looks for this red in the middle of a tab and again 30 pixels outside
    // it.
    WinFillRect(item->presentation_space, &everywhere, colour::red);
    return 1;
  }
  return WinDefWindowProc(window, message, first, second);
}

std::size_t count_of(std::uint16_t code) {
  std::size_t count = 0;
  for (const Heard& one : heard) count += one.code == code ? 1 : 0;
  return count;
}

// The window as the display shows it, for a person to look at.
void paint_all(WindowHandle window) {
  // The parent is updated before its children, and the recursion reaches the whole tree below the
  // window.
  WinUpdateWindow(window);
  for (WindowHandle child = WinQueryWindow(window, Relative::first_child); child != 0;
       child = WinQueryWindow(child, Relative::next_sibling)) {
    paint_all(child);
  }
}

void save_picture(WindowHandle window, const std::string& name) {
  paint_all(window);
  // Gives Qt the chance to handle waiting events before the widget is grabbed.
  QCoreApplication::processEvents();
  const std::filesystem::path directory = std::filesystem::current_path() / "screenshots";
  std::filesystem::create_directories(directory);
  // The result of the save is not looked at: a picture that cannot be written fails no test.
  platform::windowing::widget_of(window)->grab().save(QString::fromStdString((directory / name).string()));
}

class Notebooks : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt reads this variable when its application object is made, so it is set before everything
    // else; the 1 replaces a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_NE(WinInitialize(0), 0u);
    ASSERT_NE(WinCreateMsgQueue(1, 0), 0u);
    char failure[128] = {};
    // Loading the library brings the notebook's window classes with it, so this has to come before
    // the first call of make().
    ASSERT_EQ(DosLoadModule(failure, sizeof failure, "ZUFNBP", &module), 0) << failure;
    ASSERT_TRUE(WinRegisterClass(0, "TESTOWNER", owner_procedure, 0, 0));
  }
  static void TearDownTestSuite() { WinTerminate(1); }

  void SetUp() override {
    heard.clear();
    drawn_items.clear();
    // Every test gets a fresh owner, whose procedure fills the two lists.
    owner = WinCreateWindow(desktop_window, "TESTOWNER", "Book", window_style::visible, 0, 0, 640, 400, 0,
                            top_of_siblings, 1, nullptr, nullptr);
    ASSERT_NE(owner, 0u);
  }
  // The notebooks are children of the owner and go with it, so a test need not destroy its own.
  void TearDown() override { WinDestroyWindow(owner); }

  // A notebook at 10, 10 with the default size ends 30 pixels from the owner's right edge and 10
  // from its top. The check is an EXPECT because ASSERT cannot be used in a function that returns
  // a value; a failure hands 0 to the test.
  WindowHandle make(std::uint32_t style = 0, std::int32_t width = 600, std::int32_t height = 380) {
    const WindowHandle book =
        WinCreateWindow(owner, notebook_class, "", window_style::visible | style, 10, 10, width, height,
                        owner, top_of_siblings, 77, nullptr, nullptr);
    EXPECT_NE(book, 0u);
    return book;
  }
  // Gives the new page's id, or 0 when the notebook refuses the page. The reference matters for an
  // order relative to another page, so it may be left out for first and last.
  static PageId insert(WindowHandle book, std::uint16_t style, std::uint16_t order, PageId reference = 0) {
    return static_cast<PageId>(
        WinSendMsg(book, notebook_message::insert_page, reference, make_parameter(style, order)));
  }
  static void tab_text(WindowHandle book, PageId page, const char* text) {
    ASSERT_EQ(WinSendMsg(book, notebook_message::set_tab_text, page, Far<const char>(text).value()), 1u);
  }
  static PageId top(WindowHandle book) {
    return static_cast<PageId>(WinSendMsg(book, notebook_message::query_page_id, 0, page_order::top));
  }
  // The key's code goes in the second half of the parameter; the first half, where a typed letter
  // would be, is 0.
  static MessageResult key(WindowHandle book, std::uint16_t virtual_key, std::uint16_t flags = 0) {
    return WinSendMsg(book, window_message::character, key_flag::virtual_key | flags,
                      make_parameter(0, virtual_key));
  }

  // Shared by the whole suite, since the library is loaded once in SetUpTestSuite.
  static inline ModuleHandle module = 0;
  WindowHandle owner = 0;
};

TEST_F(Notebooks, TheLibraryStartsOnceRegistersItsClassesAndKeepsOneEntryForTheProcess) {
  ModuleHandle again = 0;
  // A full path with its extension leads to the module already loaded under the bare name, and the
  // call works without a buffer for the failure.
  EXPECT_EQ(DosLoadModule(nullptr, 0, "C:\\APP\\ZUFNBP.DLL", &again), 0);
  EXPECT_EQ(again, module);
  // Registering again succeeds although the classes are already there.
  EXPECT_EQ(REGISTERBOOK(), 1);
  for (const char* name :
       {notebook_class, notebook_page_class, notebook_page_button_class, notebook_scroll_class}) {
    ClassInformation information;
    EXPECT_TRUE(WinQueryClassInfo(0, name, &information)) << name;
  }
  ClassInformation book_class;
  WinQueryClassInfo(0, notebook_class, &book_class);
  EXPECT_EQ(book_class.style, 0x20000004u);
  EXPECT_EQ(book_class.window_bytes, 8);
  // 640 pixels are fewer than 640 dialog units.
  EXPECT_EQ(notebook::library().horizontal_unit, 1);
  EXPECT_EQ(notebook::library().vertical_unit, 1);
  // Two notebooks in one process still leave a single entry: entries count processes, not windows.
  make();
  make();
  EXPECT_EQ(notebook::process_entries(), 1u);
  // The library carries its pictures: the page buttons' bitmaps, loaded with the first notebook, and the
  // pointers of the arrows and rings.
  EXPECT_TRUE(notebook::library().bitmaps_loaded);
  BitmapHeader header;
  ASSERT_TRUE(GpiQueryBitmapParameters(notebook::library().bitmaps[0], &header));
  EXPECT_EQ(header.width, 15);
  EXPECT_EQ(header.height, 15);
  const PointerHandle arrow = WinLoadPointer(desktop_window, module, notebook::resource::arrow_down);
  EXPECT_NE(arrow, 0u);
  EXPECT_TRUE(WinDestroyPointer(arrow));
  // No resource has the number 99, so both loads answer 0.
  EXPECT_EQ(WinLoadPointer(desktop_window, module, 99), 0u);
  EXPECT_EQ(GpiLoadBitmap(0, module, 99, 0, 0), 0u);
}

TEST_F(Notebooks, PagesGoWhereTheirOrderSaysAndTheFirstPlainPageIsTopAtOnce) {
  const WindowHandle book = make();
  // An order relative to another page needs that page; with reference 0 in an empty notebook there
  // is none, and no page is made.
  EXPECT_EQ(insert(book, 0, page_order::next, 0), 0) << "after, into an empty notebook";
  EXPECT_EQ(insert(book, 0, page_order::previous, 0), 0);
  const PageId first = insert(book, page_style::status_text, page_order::last);
  ASSERT_NE(first, 0);
  ASSERT_EQ(count_of(notebook_notification::page_selected), 1u);
  // No page was on top before, so the previous id is 0.
  EXPECT_EQ(heard[heard.size() - 1].previous, 0u);
  EXPECT_EQ(heard[heard.size() - 1].now, first);
  EXPECT_EQ(top(book), first);
  // The order grows step by step: first, appended; then front, first, appended; then front, first,
  // between, appended; the last insert goes behind them all.
  const PageId appended = insert(book, 0, page_order::next, first);
  const PageId front = insert(book, 0, page_order::first);
  const PageId between = insert(book, 0, page_order::previous, appended);
  const PageId both = insert(book, page_style::major_tab | page_style::minor_tab, page_order::last);
  // A page asked to have both kinds of tab keeps the minor one alone in the low byte of its style.
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_style, both, 0) & 0xFF, page_style::minor_tab);
  std::vector<PageId> order;
  // Reference 0 with the order first starts the walk, and the step past the last page gives 0,
  // which ends it.
  for (PageId walk =
           static_cast<PageId>(WinSendMsg(book, notebook_message::query_page_id, 0, page_order::first));
       walk != 0; walk = static_cast<PageId>(
                      WinSendMsg(book, notebook_message::query_page_id, walk, page_order::next))) {
    order.push_back(walk);
  }
  EXPECT_EQ(order, (std::vector<PageId>{front, first, between, appended, both}));
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_count, 0, page_count::to_end), 5u);
  // An unknown page has an answer of its own, distinct from the 0 that means there is no further
  // page.
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_id, 9999, page_order::next), invalid_page_id);
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_data, 9999, 0), invalid_page);
  EXPECT_EQ(WinSendMsg(book, notebook_message::set_page_data, first, 0xCAFE), 1u);
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_data, first, 0), 0xCAFEu);
}

TEST_F(Notebooks, QueriesOfTabsAndTextsStayInTheirSections) {
  const WindowHandle book = make();
  // The first section is major, minor and plain; next_major opens the second.
  const PageId major = insert(book, page_style::major_tab | page_style::status_text, page_order::last);
  const PageId minor = insert(book, page_style::minor_tab, page_order::last);
  const PageId plain = insert(book, 0, page_order::last);
  const PageId next_major = insert(book, page_style::major_tab, page_order::last);
  EXPECT_EQ(top(book), major);
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_id, minor, make_parameter(page_order::next, 0x80)),
            0u)
      << "a minor search stops at the next major tab";
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_id, major, make_parameter(page_order::next, 0x40)),
            next_major);
  // Counts major, minor and plain; the page with the next major tab is not included.
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_count, major, page_count::to_major_tab), 3u);
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_count, major, 0x01), invalid_page);

  tab_text(book, major, "~Setup");
  char buffer[16] = {};
  NotebookTextRequest request;
  request.buffer = buffer;
  // A length of 0 asks how long the text is: 6 for "~Setup", without its ending zero.
  request.length = 0;
  EXPECT_EQ(
      WinSendMsg(book, notebook_message::query_tab_text, major, Far<NotebookTextRequest>(&request).value()),
      6u);
  // Room for 3 gives 3 bytes of text and none for a zero, so the check builds a string of exactly
  // that length.
  request.length = 3;
  EXPECT_EQ(
      WinSendMsg(book, notebook_message::query_tab_text, major, Far<NotebookTextRequest>(&request).value()),
      3u);
  EXPECT_EQ(std::string(buffer, 3), "~Se");
  request.length = sizeof buffer;
  EXPECT_EQ(
      WinSendMsg(book, notebook_message::query_tab_text, major, Far<NotebookTextRequest>(&request).value()),
      6u);
  EXPECT_STREQ(buffer, "~Setup");
  // The page was inserted without a tab, so it has no tab text to ask for.
  EXPECT_EQ(
      WinSendMsg(book, notebook_message::query_tab_text, plain, Far<NotebookTextRequest>(&request).value()),
      invalid_page);
  // Refused because the page was inserted without the status_text style; the major page has it and
  // takes its text.
  EXPECT_EQ(WinSendMsg(book, notebook_message::set_status_text, plain, Far<const char>("x").value()), 0u);
  ASSERT_EQ(
      WinSendMsg(book, notebook_message::set_status_text, major, Far<const char>("Page 1 of 4").value()), 1u);
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_status_text, major,
                       Far<NotebookTextRequest>(&request).value()),
            11u);

  // A tab of 5 by 20 is refused, yet 0 by 0 is accepted.
  EXPECT_EQ(WinSendMsg(book, notebook_message::set_dimensions, make_parameter(5, 20),
                       notebook_dimension::major_tabs),
            0u);
  EXPECT_EQ(WinSendMsg(book, notebook_message::set_dimensions, 0, notebook_dimension::major_tabs), 1u);
  EXPECT_EQ(WinSendMsg(book, notebook_message::set_dimensions, make_parameter(80, 24), 0x0003), 0u);
  // The colour's index is checked at both sides: 0 and 11 are refused, 1 is taken.
  EXPECT_EQ(WinSendMsg(book, notebook_message::set_colours, colour::red, 0), 0u);
  EXPECT_EQ(WinSendMsg(book, notebook_message::set_colours, colour::red, 11), 0u);
  EXPECT_EQ(WinSendMsg(book, notebook_message::set_colours, colour::red, 1), 1u);
}

// Seven major tabs, the third with two minor tabs.
struct Book {
  WindowHandle window;
  std::vector<PageId> majors;
  std::vector<PageId> minors;
  std::vector<WindowHandle> page_windows;
};

TEST_F(Notebooks, KeysClicksAndDeletionsTurnThePagesWithOneNotificationEach) {
  // Only the window is given here; the lists start empty and are filled as the pages go in.
  Book made{
      make(notebook_style::polygon_tabs | notebook_style::spiral_binding | notebook_style::status_right)};
  const WindowHandle book = made.window;
  WinSendMsg(book, notebook_message::set_dimensions, make_parameter(70, 24), notebook_dimension::major_tabs);
  WinSendMsg(book, notebook_message::set_dimensions, make_parameter(60, 20), notebook_dimension::minor_tabs);
  const char* names[] = {"~Alpha", "~Bravo", "~Charlie", "~Delta", "~Echo", "~Foxtrot", "~Golf"};
  for (int index = 0; index < 7; ++index) {
    // Since each page goes in last, One and Two land behind Charlie and before Delta, which makes
    // 9 pages in all.
    const PageId page = insert(
        book, page_style::major_tab | page_style::status_text | page_style::size_window, page_order::last);
    made.majors.push_back(page);
    tab_text(book, page, names[index]);
    if (index == 2) {
      for (const char* minor : {"One", "Two"}) {
        const PageId minor_page = insert(book, page_style::minor_tab, page_order::last);
        made.minors.push_back(minor_page);
        tab_text(book, minor_page, minor);
      }
    }
  }
  EXPECT_EQ(top(book), made.majors[0]);
  // Created hidden and 10 by 10, so that being visible and having the page area's size later can
  // only come from the notebook.
  const WindowHandle page_window =
      WinCreateWindow(book, "TESTOWNER", "", 0, 0, 0, 10, 10, book, top_of_siblings, 500, nullptr, nullptr);
  ASSERT_EQ(WinSendMsg(book, notebook_message::set_page_window, made.majors[1], page_window), 1u);

  WinSendMsg(book, notebook_message::set_status_text, made.majors[0], Far<const char>("Page 1 of 9").value());
  save_picture(owner, "notebook.png");

  // Drops the notifications of the set-up, so the counts below begin at 0.
  heard.clear();
  EXPECT_EQ(key(book, virtual_key::page_down), 1u);
  EXPECT_EQ(top(book), made.majors[1]);
  EXPECT_TRUE(WinIsWindowVisible(page_window));
  Rectangle sized;
  WinQueryWindowRect(page_window, &sized);
  Rectangle page_area;
  WinQueryWindowRect(WinWindowFromID(book, notebook_child::page_area), &page_area);
  EXPECT_EQ(sized.right, page_area.right) << "sized to the page area";
  EXPECT_EQ(key(book, virtual_key::end), 1u);
  EXPECT_EQ(top(book), made.majors[6]);
  // Bravo's window is hidden again once another page is on top.
  EXPECT_FALSE(WinIsWindowVisible(page_window));
  EXPECT_EQ(WinSendMsg(book, window_message::character, key_flag::character, 'd'), 1u);
  EXPECT_EQ(top(book), made.majors[3]) << "the letter after the tab's ~";
  // One each for Page Down, End and the letter d.
  EXPECT_EQ(count_of(notebook_notification::page_selected), 3u);

  // A click on a tab turns to it.
  const notebook::NotebookPage* third = at<notebook::NotebookPage>(made.majors[2]);
  const Rectangle& rectangle = at<notebook::NotebookTab>(third->tab)->rectangle;
  ASSERT_NE(at<notebook::NotebookTab>(third->tab)->position, 0);
  // The point lies 3 pixels in from the tab's left and bottom edges, in the notebook's
  // coordinates.
  WinSendMsg(book, window_message::button1_down,
             make_parameter(static_cast<std::uint16_t>(rectangle.left + 3),
                            static_cast<std::uint16_t>(rectangle.bottom + 3)),
             0);
  EXPECT_EQ(top(book), made.majors[2]);
  EXPECT_EQ(count_of(notebook_notification::page_selected), 4u);

  // The counter belongs to the desktop and may already have counted other alarms, so the test
  // compares with its value before the key.
  const int alarms = platform::windowing::Desktop::instance().alarms;
  // Home selects Alpha and sends a notification of its own, so the list is cleared after it and
  // before Page Up.
  EXPECT_EQ(key(book, virtual_key::home), 1u);
  heard.clear();
  EXPECT_EQ(key(book, virtual_key::page_up), 1u);
  EXPECT_EQ(platform::windowing::Desktop::instance().alarms, alarms + 1);
  EXPECT_TRUE(heard.empty()) << "Page Up on the first page only sounds the alarm";

  // The third major tab's section goes with its two minor pages.
  EXPECT_EQ(WinSendMsg(book, notebook_message::delete_page, made.majors[2], page_deletion::section), 1u);
  EXPECT_EQ(count_of(notebook_notification::page_deleted), 3u);
  // The 9 pages less Charlie, One and Two.
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_count, 0, page_count::to_end), 6u);
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_data, made.minors[0], 0), invalid_page);
  // A deletion flag the notebook does not accept is answered with 0, even for a page that exists.
  EXPECT_EQ(WinSendMsg(book, notebook_message::delete_page, made.majors[0], 0x0008), 0u);

  // After a close the notebook answers nothing and tells nothing of its pages.
  heard.clear();
  WinSendMsg(book, window_message::close, 0, 0);
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_page_count, 0, page_count::to_end), 0u);
  EXPECT_TRUE(heard.empty());
}

TEST_F(Notebooks, AResizeLaysTheNotebookOutAgainAndSizesTheTopPagesWindow) {
  const WindowHandle book = make();
  const PageId page = insert(book, page_style::major_tab | page_style::size_window, page_order::last);
  const WindowHandle page_window =
      WinCreateWindow(book, "TESTOWNER", "", 0, 0, 0, 10, 10, book, top_of_siblings, 500, nullptr, nullptr);
  ASSERT_EQ(WinSendMsg(book, notebook_message::set_page_window, page, page_window), 1u);
  heard.clear();
  // With position_change::size alone, the zeros for the position are not applied; the size goes
  // from 600 by 380 to 400 by 300.
  ASSERT_TRUE(WinSetWindowPos(book, 0, 0, 0, 400, 300, position_change::size));
  EXPECT_EQ(count_of(notebook_notification::new_page_size), 1u);
  // The top page comes back with the paint that the new layout asks for.
  WinUpdateWindow(book);
  EXPECT_TRUE(WinIsWindowVisible(page_window));
  Rectangle area;
  WinQueryWindowRect(WinWindowFromID(book, notebook_child::page_area), &area);
  Rectangle sized;
  WinQueryWindowRect(page_window, &sized);
  // The page area has to share the new width with the rest of the notebook, so it stays below 400.
  EXPECT_LT(area.right, 400);
  EXPECT_EQ(sized.right, area.right);
  EXPECT_EQ(sized.top, area.top);
}

TEST_F(Notebooks, TabGoesFromTheMajorTabToItsMinorTabAndThenToTheNextWindowThatTakesIt) {
  const WindowHandle book = make();
  // A sibling of the notebook with the tab_stop style gives the second Tab somewhere to go.
  const WindowHandle next =
      WinCreateWindow(owner, "TESTOWNER", "", window_style::visible | window_style::tab_stop, 0, 0, 10, 10,
                      owner, top_of_siblings, 78, nullptr, nullptr);
  const PageId major = insert(book, page_style::major_tab, page_order::last);
  const PageId minor = insert(book, page_style::minor_tab, page_order::last);
  ASSERT_EQ(WinSendMsg(book, notebook_message::turn_to_page, major, 0), 1u);
  // Points at the notebook's live state, so the checks after each key read the new values without
  // asking again.
  const auto* data = notebook::Notebook::data_of(book);
  ASSERT_EQ(data->cursor_tab, major);
  ASSERT_EQ(data->selected_minor, minor);
  // The second Tab is expected to move the focus, so the notebook has to hold it first.
  WinSetFocus(desktop_window, book);
  EXPECT_EQ(key(book, virtual_key::tab), 1u);
  EXPECT_EQ(data->cursor_tab, minor);
  EXPECT_EQ(key(book, virtual_key::tab), 1u);
  EXPECT_EQ(WinQueryFocus(desktop_window), next);
  // Sent straight to the notebook although the focus is now elsewhere; its cursor still stands on
  // the minor tab.
  EXPECT_EQ(key(book, virtual_key::back_tab), 1u);
  EXPECT_EQ(data->cursor_tab, major) << "back from the minor tab to the major tab";
}

TEST_F(Notebooks, RoundedTabsHaveArcsWhereThePolygonTabsAreCut) {
  for (const std::uint32_t style : {notebook_style::polygon_tabs, notebook_style::rounded_tabs}) {
    const WindowHandle book = make(style);
    WinSendMsg(book, notebook_message::set_dimensions, make_parameter(70, 24),
               notebook_dimension::major_tabs);
    constexpr std::uint32_t major_tab_colour = 3;
    WinSendMsg(book, notebook_message::set_colours, colour::yellow, major_tab_colour);
    std::vector<PageId> pages;
    for (const char* text : {"~One", "~Two"}) {
      pages.push_back(insert(book, page_style::major_tab, page_order::last));
      tab_text(book, pages.back(), text);
    }
    WinInvalidateRect(book, nullptr, false);
    WinUpdateWindow(book);
    const bool rounded = style == notebook_style::rounded_tabs;
    if (rounded) save_picture(owner, "notebook_rounded.png");
    const QImage& image = platform::windowing::Desktop::instance().find(book)->image;
    // Window coordinates count from the bottom and image rows from the top, so y is turned round:
    // y 0 reads the row height - 1. The mask drops the alpha byte.
    const auto colour_at = [&](int x, int y) { return image.pixel(x, image.height() - 1 - y) & 0xFFFFFF; };
    // The second tab, behind the page, on the right: its outer top corner.
    const Rectangle& r = at<notebook::NotebookTab>(at<notebook::NotebookPage>(pages[1])->tab)->rectangle;
    // Serves as the background for both styles. With an arc of radius 7 its centre is 7 in from
    // both edges; this point is 5 and 5 away from it, about 7.07, just outside.
    const QRgb background = colour_at(r.right - 2, r.top - 2);
    EXPECT_NE(colour_at((r.left + r.right) / 2, (r.bottom + r.top) / 2 + 8), background)
        << "the tab is filled";
    // This point is 2 and 5 away from the arc's centre, about 5.4, and so inside a rounded tab,
    // while the polygon's cut leaves it background. Comparing with `rounded` makes one check serve
    // both styles.
    EXPECT_EQ(colour_at(r.right - 5, r.top - 2) != background, rounded)
        << "inside the arc of 7 pixels, beyond the cut";
    // The next round puts its notebook in the same place, so this one goes first.
    WinDestroyWindow(book);
  }
}

TEST_F(Notebooks, ANewFontBecomesTheBookFontOfTheTabsAndHeightensTheStatusLine) {
  const WindowHandle book = make(notebook_style::polygon_tabs | notebook_style::status_right);
  WinSendMsg(book, notebook_message::set_dimensions, make_parameter(110, 48), notebook_dimension::major_tabs);
  const PageId page = insert(book, page_style::major_tab | page_style::status_text, page_order::last);
  tab_text(book, page, "~One");
  WinSendMsg(book, notebook_message::set_status_text, page, Far<const char>("Page 1").value());
  // Measures the height afresh on each call, so it can be compared before and after the change of
  // font.
  const auto page_area = [&] {
    Rectangle area;
    WinQueryWindowRect(WinWindowFromID(book, notebook_child::page_area), &area);
    return area.top - area.bottom;
  };
  const std::int32_t before = page_area();
  // The point size, a dot and the face name. The size passed on counts the ending zero: 14
  // characters make 15 bytes.
  const char font[] = "28.DejaVu Sans";
  ASSERT_TRUE(WinSetPresParam(book, presentation::font_name_and_size, sizeof font, font));
  FontMetrics drawn{};
  ASSERT_TRUE(GpiQueryFontMetrics(notebook::process_space(), sizeof drawn, &drawn));
  EXPECT_STREQ(drawn.face, "DejaVu Sans");
  const PresentationSpace shown = WinGetPS(book);
  FontMetrics window_font{};
  GpiQueryFontMetrics(shown, sizeof window_font, &window_font);
  WinReleasePS(shown);
  // The remade font may be up to 2 units lower than the window's but not higher.
  EXPECT_LE(drawn.max_baseline_extent, window_font.max_baseline_extent);
  EXPECT_GE(drawn.max_baseline_extent, window_font.max_baseline_extent - 2)
      << "the window's font, made again";
  // The status line takes its extra height from the page area.
  EXPECT_LT(page_area(), before) << "a higher status line";
  WinUpdateWindow(book);
  save_picture(owner, "notebook_font.png");
  WinDestroyWindow(book);
}

TEST_F(Notebooks, TabsWithNeitherTextNorBitmapAreDrawnByTheOwner) {
  const WindowHandle book = make();
  WinSendMsg(book, notebook_message::set_dimensions, make_parameter(70, 24), notebook_dimension::major_tabs);
  std::vector<PageId> pages;
  for (int index = 0; index < 3; ++index)
    pages.push_back(insert(book, page_style::major_tab, page_order::last));
  // Finishes the paints still waiting from the inserts. With the list cleared after that, the one
  // full repaint that follows asks the owner once for each tab, in page order.
  WinUpdateWindow(book);
  drawn_items.clear();
  WinInvalidateRect(book, nullptr, false);
  WinUpdateWindow(book);
  EXPECT_EQ(drawn_items, pages);
  const QImage& image = platform::windowing::Desktop::instance().find(book)->image;
  const auto* tab = at<notebook::NotebookTab>(at<notebook::NotebookPage>(pages[0])->tab);
  const Rectangle& r = tab->rectangle;
  const auto colour_at = [&](int x, int y) { return image.pixel(x, image.height() - 1 - y) & 0xFFFFFF; };
  EXPECT_EQ(colour_at((r.left + r.right) / 2, (r.bottom + r.top) / 2), 0xFF0000u) << "inside the tab";
  EXPECT_NE(colour_at(r.left - 30, r.bottom - 30), 0xFF0000u) << "outside it";
  // A tab with a bitmap shows it and is not the owner's to draw.
  const BitmapHandle bitmap = GpiLoadBitmap(0, module, notebook::resource::next_raised, 0, 0);
  // The middle tab gets the bitmap, so the next repaint must ask the owner for the first and third
  // alone.
  ASSERT_EQ(WinSendMsg(book, notebook_message::set_tab_bitmap, pages[1], bitmap), 1u);
  EXPECT_EQ(WinSendMsg(book, notebook_message::query_tab_bitmap, pages[1], 0), bitmap);
  drawn_items.clear();
  WinInvalidateRect(book, nullptr, false);
  WinUpdateWindow(book);
  EXPECT_EQ(drawn_items, (std::vector<PageId>{pages[0], pages[2]}));
}

TEST_F(Notebooks, MoreTabsThanFitShowTheArrowsAndAClickScrollsTheRun) {
  // Nine tabs of 40 pixels would need 360, more than the notebook's height of 260, so some cannot
  // be shown.
  const WindowHandle book = make(0, 500, 260);
  WinSendMsg(book, notebook_message::set_dimensions, make_parameter(70, 40), notebook_dimension::major_tabs);
  std::vector<PageId> pages;
  for (int index = 0; index < 9; ++index) {
    pages.push_back(insert(book, page_style::major_tab, page_order::last));
    tab_text(book, pages.back(), ("Tab " + std::to_string(index + 1)).c_str());
  }
  const WindowHandle backwards = WinWindowFromID(book, notebook_child::side_backwards);
  const WindowHandle forwards = WinWindowFromID(book, notebook_child::side_forwards);
  ASSERT_TRUE(WinIsWindowVisible(backwards));
  ASSERT_TRUE(WinIsWindowVisible(forwards));
  const auto* data = notebook::Notebook::data_of(book);
  // A copy of the id, not a reference, so the scroll below does not change it.
  const PageId first_shown = data->first_major_shown;
  EXPECT_EQ(first_shown, pages[0]);
  // The press goes to the arrow's own window, and one press moves the run by one tab, from the
  // first page's to the second's.
  WinSendMsg(forwards, window_message::button1_down, 0, 0);
  EXPECT_EQ(data->first_major_shown, pages[1]);
  save_picture(owner, "notebook_arrows.png");
  EXPECT_EQ(top(book), pages[0]) << "scrolling turns no page";
}

}  // namespace
}  // namespace qel
