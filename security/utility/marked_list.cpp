#include "security/utility/marked_list.h"

namespace qel::security {
namespace {

constexpr std::string_view marked_sign = " >", range_sign = ">>", done_sign = " *";

}  // namespace

std::optional<PageTurn> page_turn_of(const Name& command) {
  if (command == "%DISPTOP") return PageTurn::first;
  if (command == "%DISPNXT") return PageTurn::next;
  if (command == "%DISPPRV") return PageTurn::previous;
  return std::nullopt;
}

void MarkedList::reset() {
  area_ = {};
  marked_ = {};
  pages_ = {};
  page_ = next_page_ = 0;
}

void MarkedList::clear_marks() {
  marked_ = {};
  wipe_page();
}

std::vector<std::size_t> MarkedList::marked_lines() const {
  std::vector<std::size_t> lines;
  for (std::size_t line = 0; line < list_lines; ++line) {
    if (marked_.test(bit_of(line))) lines.push_back(line);
  }
  return lines;
}

void MarkedList::mark(std::size_t line) {
  marked_.set(bit_of(line));
  area_.marks[line] = marked_sign;
}

bool MarkedList::mark_range(std::size_t line) {
  if (area_.range_start > list_lines) {
    close_range();
    return false;
  }
  if (area_.range_start == 0) {
    area_.range_start = line + 1;
    area_.marks[line] = range_sign;
  } else if (const std::size_t start = area_.range_start - 1; start != line) {
    for (std::size_t inside = std::min(start, line); inside <= std::max(start, line); ++inside) mark(inside);
    close_range();
  }
  return true;
}

void MarkedList::close_range() {
  area_.range_start = 0;
  area_.range_end = ListArea::no_range_end;
}

void MarkedList::wipe_page() {
  for (std::size_t line = 0; line < list_lines; ++line) marked_.set(bit_of(line), false);
  area_.marks.characters = "";
  close_range();
}

void MarkedList::leave_page() {
  if (!pages_[page_].shown) wipe_page();
}

void MarkedList::show_done(std::span<const std::size_t> lines) {
  area_.marks.characters = "";
  for (const std::size_t line : marked_lines()) area_.marks[line] = marked_sign;
  for (const std::size_t line : lines) {
    marked_.set(bit_of(line), false);
    area_.marks[line] = done_sign;
  }
  close_range();
}

void MarkedList::scroll_to(std::size_t line) {
  area_.marks.scroll_to(line);
  area_.names.scroll_to(line);
  area_.descriptions.scroll_to(line);
}

Result MarkedList::show_page(PageTurn turn, SecuredTables& tables, LongName& following) {
  page_ = turn == PageTurn::next ? next_page_ : turn == PageTurn::previous && page_ > 0 ? page_ - 1 : 0;
  next_page_ = page_;
  pages_[page_].shown = true;
  area_ = {};
  following = "";

  SecuredRecord record{pages_[page_].first_name};
  Result result = tables.secured.read_next(record, true);
  std::size_t shown = 0;
  for (; result == rc::ok && shown < list_lines; result = tables.secured.read_next(record)) {
    if (record.key.blank()) continue;
    PointerRecord pointer{record.slot};
    if ((result = tables.pointers->read(pointer))) break;
    area_.names[shown] = pointer.name;
    area_.descriptions[shown++] = pointer.description.plain();
  }
  for (std::size_t line = shown; line < list_lines; ++line) marked_.set(bit_of(line), false);
  for (const std::size_t line : marked_lines()) area_.marks[line] = marked_sign;

  if (shown < list_lines) return result == rc::end_of_queue && shown == 0 ? rc::keyed_queue_empty : result;
  if (result == rc::ok && page_ + 1 < most_pages) {
    next_page_ = page_ + 1;
    following = pages_[next_page_].first_name = record.key;
  }
  return result;
}

}  // namespace qel::security
