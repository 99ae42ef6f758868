// The list of secured resources or views that two utilities show: pages of 256 lines, which keep their marks.
#pragma once

#include <vector>

#include "security/utility/frame.h"

namespace qel::security {

struct ListArea {
  static constexpr std::int16_t no_range_end = -1;

  U16 range_start;  // the line, from 1, at which an open range begins
  Column<2> marks;
  I16 range_end = no_range_end;
  Column<17> names;
  Column<20> descriptions;
};

enum class PageTurn { first, next, previous };

// Nothing for a command that turns no page.
std::optional<PageTurn> page_turn_of(const Name& command);

class MarkedList {
 public:
  explicit MarkedList(ListArea& area) : area_(area) {}

  // Back to one empty page without marks.
  void reset();
  void clear_marks();

  // Of the present page, in order.
  std::vector<std::size_t> marked_lines() const;
  void mark(std::size_t line);
  // Opens a range at the line, or closes the open one there. False when that one lies outside the list.
  bool mark_range(std::size_t line);
  void wipe_page();
  // For a page that the operator leaves: its marks stay only if it can be shown again.
  void leave_page();
  // The lines lose their marks and show that they have been dealt with.
  void show_done(std::span<const std::size_t> lines);
  void scroll_to(std::size_t line);

  // Gives the result that ended the page, 0 for a full one; an empty table gives rc::keyed_queue_empty.
  // `following` gets the first name of the next page.
  Result show_page(PageTurn turn, SecuredTables& tables, LongName& following);

 private:
  static constexpr std::size_t most_pages = 12;

  struct Page {
    LongName first_name = "";
    bool shown = false;
  };

  std::size_t bit_of(std::size_t line) const { return page_ * list_lines + line; }
  void close_range();

  ListArea& area_;
  BitMap<most_pages * list_lines> marked_;
  std::array<Page, most_pages> pages_;
  std::size_t page_ = 0, next_page_ = 0;
};

// A utility whose panel has such a list as its field `list`, of the columns `name_field` and
// `description_field`.
template <class Panel>
class ListUtility : public PanelUtility<Panel> {
 protected:
  ListUtility(const UtilityProfile& profile, std::string_view name_field, std::string_view description_field)
      : PanelUtility<Panel>(profile), name_field_(name_field), description_field_(description_field) {}

  // False for a command that is not about marks.
  bool serve_marks(const Name& command) {
    if (command == "%WIPEMRK") {
      list.wipe_page();
      return true;
    }
    if (command != "%MARKENT" && command != "%MARKRNG") return false;
    const bool on_list = this->cursor_field() == name_field_ || this->cursor_field() == description_field_;
    const auto line = on_list ? this->cursor_line(this->panel.list.names.first_line) : std::nullopt;
    if (line && command == "%MARKENT") {
      list.mark(*line);
    } else if (!line || !list.mark_range(*line)) {
      this->tell(rc::cursor_not_on_a_line);
    }
    return true;
  }

  void point_at(std::size_t line) {
    list.scroll_to(line);
    this->put_cursor(name_field_);
  }

  MarkedList list{this->panel.list};

 private:
  std::string_view name_field_;
  std::string_view description_field_;
};

}  // namespace qel::security
