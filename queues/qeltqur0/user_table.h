// The users of a queue as a session sees them: an edit list for each column of the panel.
#pragma once

#include "qel/queues.h"
#include "queues/qeltqur0/panel.h"

namespace qel::queues {

class Column {
 public:
  template <std::size_t width>
  Column(const std::string& name, Text<width> (&display)[visible_users])
      : Column(name, width, display->data()) {}
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;
  ~Column() { _EDITCLOS(handle_); }

  EditHandle handle() const { return handle_; }
  // The row that a line of the window shows.
  std::size_t row_at(std::size_t line) const;

  void append(std::string_view text);
  void set(std::size_t row, std::string_view text);
  // Without trailing blanks; empty beyond the end.
  std::string operator[](std::size_t row) const;

  void draw();
  void page(PageDirection direction) { _EDITPAGE(handle_, direction); }

 private:
  Column(const std::string& name, std::uint16_t width, char* display);
  std::uint32_t position(std::size_t row) const { return static_cast<std::uint32_t>(row * width_); }

  std::uint16_t width_;
  EditHandle handle_;
};

class UserTable {
 public:
  // It draws into `panel`, which must outlive it.
  explicit UserTable(UserPanel& panel);

  std::size_t size() const { return size_; }
  void append(const QueueUser& user);
  QueueUser user(std::size_t row) const;

  void draw();
  void page(PageDirection direction);
  UserCarriedArea carried_area() const;

  Column marks, resources, nodes, handles, lock_types, errors;

 private:
  UserTable(UserPanel& panel, const std::string& suffix);

  std::array<Column*, 6> columns_{&marks, &resources, &nodes, &handles, &lock_types, &errors};
  std::uint16_t size_ = 0;
};

}  // namespace qel::queues
