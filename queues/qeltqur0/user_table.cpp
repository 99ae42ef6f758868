#include "queues/qeltqur0/user_table.h"

#include <cstdio>

namespace qel::queues {
namespace {

constexpr std::uint16_t panel_column_style = 4;

std::string hexadecimal(const char* format, std::uint32_t number) {
  char text[9];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

std::string next_suffix() {
  static std::uint32_t tables = 0;
  return hexadecimal("%x", tables++);
}

}  // namespace

Column::Column(const std::string& name, std::uint16_t width, char* display)
    : width_(width), handle_(_EDITOPEN(name.c_str(), width, visible_users, display, panel_column_style, 0)) {}

std::size_t Column::row_at(std::size_t line) const {
  return Far<EditListHead>::from_value(handle_)->visible.get()[line] / width_;
}

void Column::append(std::string_view text) { _EDITAPND(handle_, std::string(text).c_str()); }

void Column::set(std::size_t row, std::string_view text) {
  _EDITRPLC(handle_, position(row), std::string(text).c_str());
}

std::string Column::operator[](std::size_t row) const {
  std::string text(width_, ' ');
  char* const buffer = text.data();
  _EDITREAD(handle_, position(row), &buffer);
  return std::string(significant(text));
}

void Column::draw() { _EDITRFSH(handle_, position(row_at(0))); }

UserTable::UserTable(UserPanel& panel) : UserTable(panel, next_suffix()) {}

UserTable::UserTable(UserPanel& panel, const std::string& suffix)
    : marks("mark" + suffix, panel.marks),
      resources("rsnm" + suffix, panel.resources),
      nodes("nodnm" + suffix, panel.nodes),
      handles("tqid" + suffix, panel.handles),
      lock_types("lcktyp" + suffix, panel.lock_types),
      errors("Errors" + suffix, panel.errors) {}

void UserTable::append(const QueueUser& user) {
  marks.append("");
  resources.append(user.resource.view());
  nodes.append(user.node.view());
  handles.append(hexadecimal("%X", user.handle));
  lock_types.append(user.lock_type.view());
  errors.append("");
  ++size_;
}

QueueUser UserTable::user(std::size_t row) const {
  return {.handle = static_cast<std::uint32_t>(std::strtoul(handles[row].c_str(), nullptr, 16)),
          .resource = resources[row],
          .node = nodes[row],
          .lock_type = Text<17>::terminated(lock_types[row])};
}

void UserTable::draw() {
  for (Column* column : columns_) column->draw();
}

void UserTable::page(PageDirection direction) {
  for (Column* column : columns_) column->page(direction);
}

UserCarriedArea UserTable::carried_area() const {
  UserCarriedArea area{size_};
  std::ranges::transform(columns_, area.lists, &Column::handle);
  return area;
}

}  // namespace qel::queues
