/*
 * Keeps lists of fixed-width text rows and draws a window of them into a buffer that the caller
 * supplies. The rows lie end to end in one string, so a position is a byte offset and must be a
 * multiple of the row width. The calls find the list by its handle in one map, under one mutex,
 * and run a member function on it. A failure is returned and also left in two global words.
 */
#include "qel/edit_lists.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qel {

// Only a failure writes these words and a success does not clear them, so they tell of the last
// failure, not of the last call.
std::uint16_t _SE_ERROR = 0;
std::uint16_t _SE_ECODE = 0;

namespace {

class EditList {
 public:
  // The head points into visible_, which must therefore be declared before it and keep its size.
  // The display is not copied and must outlive the list.
  EditList(const char* name, std::size_t width, std::size_t visible_rows, char* display)
      : width_(width), visible_(visible_rows), display_(display), head_{name, visible_.data()} {
    place_window(0);
  }

  // The handle comes from the address of head_, so a list must not move while it is open; the map
  // holds it by pointer for that reason.
  EditHandle handle() { return Far<EditListHead>(&head_).value(); }

  Result append(const char* row) {
    rows_ += filled(row);
    return rc::ok;
  }

  Result replace(std::size_t position, const char* row) {
    if (!has_row_at(position)) return rc::end_of_list;
    rows_.replace(position, width_, filled(row));
    return rc::ok;
  }

  Result read(std::size_t position, char* buffer) const {
    if (!has_row_at(position)) return rc::end_of_list;
    rows_.copy(buffer, width_, position);
    return rc::ok;
  }

  // The position moves on only after a successful read, so a row appended after end_of_list is
  // found by the next call.
  Result read_next(char* buffer) {
    const Result result = read(next_, buffer);
    if (result == rc::ok) next_ += width_;
    return result;
  }

  // Any position is accepted here; a bad one shows up as end_of_list at the next read.
  Result go_to(std::size_t position) {
    next_ = position;
    return rc::ok;
  }

  // A position without a row leaves the window where it was but still redraws it, which brings
  // replaced rows to the display. The blanks go in first because fewer rows than the window holds
  // may be left.
  Result draw_from(std::size_t position) {
    const bool possible = has_row_at(position);
    if (possible) place_window(position);
    std::memset(display_, ' ', window_size());
    rows_.copy(display_, window_size(), visible_.front());
    return possible ? rc::ok : rc::end_of_list;
  }

  Result page(PageDirection direction) {
    const std::size_t first = visible_.front();
    if (direction == PageDirection::forward) return draw_from(first + window_size());
    // The step back is limited to first, or the unsigned subtraction would wrap: from 2 with a
    // window of 4 bytes it goes to 0.
    const Result result = draw_from(first - std::min(first, window_size()));
    return first == 0 ? rc::end_of_list : result;
  }

 private:
  std::size_t window_size() const { return visible_.size() * width_; }
  bool has_row_at(std::size_t position) const { return position < rows_.size() && position % width_ == 0; }

  std::string filled(const char* row) const {
    // A row that fills the width needs no terminator. With a width of 2, "bbb" becomes "bb" and
    // "a" becomes "a" and a blank.
    std::string text(row, strnlen(row, width_));
    text.resize(width_, ' ');
    return text;
  }

  void place_window(std::size_t first) {
    for (std::size_t row = 0; row < visible_.size(); ++row) {
      visible_[row] = static_cast<std::uint32_t>(first + row * width_);
    }
  }

  std::size_t width_;
  std::vector<U32> visible_;
  char* display_;
  EditListHead head_;
  std::string rows_;
  std::size_t next_ = 0;
};

std::mutex lists_lock;
std::map<EditHandle, std::unique_ptr<EditList>> lists;

Result reported(Result result) {
  if (result != rc::ok) {
    _SE_ERROR = 1;
    _SE_ECODE = result;
  }
  return result;
}

// The lock is held until the member returns, so no other call can close the list meanwhile.
Result with_list(EditHandle handle, auto member, auto... arguments) {
  const std::scoped_lock lock(lists_lock);
  const auto list = lists.find(handle);
  return reported(list == lists.end() ? rc::bad_argument : (*list->second.*member)(arguments...));
}

}  // namespace

EditHandle _EDITOPEN(const char* name, std::uint16_t row_width, std::uint16_t visible_rows, char* display,
                     std::uint16_t, std::uint16_t) noexcept {
  const std::scoped_lock lock(lists_lock);
  if (!name || !display || row_width == 0 || visible_rows == 0) {
    reported(rc::bad_argument);
    return 0;
  }
  auto list = std::make_unique<EditList>(name, row_width, visible_rows, display);
  const EditHandle handle = list->handle();
  lists[handle] = std::move(list);
  return handle;
}

Result _EDITCLOS(EditHandle list) noexcept {
  const std::scoped_lock lock(lists_lock);
  return reported(lists.erase(list) != 0 ? rc::ok : rc::bad_argument);
}

Result _EDITSTOP() noexcept {
  const std::scoped_lock lock(lists_lock);
  lists.clear();
  return rc::ok;
}

Result _EDITAPND(EditHandle list, const char* row) noexcept {
  return with_list(list, &EditList::append, row);
}

Result _EDITRPLC(EditHandle list, std::uint32_t position, const char* row) noexcept {
  return with_list(list, &EditList::replace, position, row);
}

Result _EDITREAD(EditHandle list, std::uint32_t position, char* const* buffer) noexcept {
  return with_list(list, &EditList::read, position, *buffer);
}

Result _EDITRNXT(EditHandle list, char* const* buffer) noexcept {
  return with_list(list, &EditList::read_next, *buffer);
}

Result _SE_RESET(EditHandle list, std::uint32_t position) noexcept {
  return with_list(list, &EditList::go_to, position);
}

Result _EDITRFSH(EditHandle list, std::uint32_t first_position) noexcept {
  return with_list(list, &EditList::draw_from, first_position);
}

Result _EDITPAGE(EditHandle list, PageDirection direction) noexcept {
  return with_list(list, &EditList::page, direction);
}

}  // namespace qel
