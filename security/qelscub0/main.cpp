// QELSCUB0 creates, shows, empties, erases and resizes the security tables of a node.
#include "security/qelscub0/panel.h"
#include "security/qelscub0/qelscub0_screens.h"
#include "security/qelscub0/table_work.h"

namespace qel::security {
namespace {

struct Group {
  std::string_view field;
  TableId table;
  // A table that has one also has a control record, which the operator's figures leave out.
  std::optional<TableId> pointers;
};
constexpr Group groups[table_groups] = {
    {screen::QELSCUB0::field::LOGONID, TableId::users},
    {screen::QELSCUB0::field::ACCESCAT, TableId::categories},
    {screen::QELSCUB0::field::VIEWSET, TableId::view_sets},
    {screen::QELSCUB0::field::MAXSECRS, TableId::resources, TableId::resource_pointers},
    {screen::QELSCUB0::field::MAXSECVW, TableId::views, TableId::view_pointers},
};

struct Command {
  std::string_view word;
  std::string_view confirmation;
  Result (TableWork::*work)(std::int32_t records) const;
  bool pointers_after_failure;
  Result done;
};
constexpr Command commands[] = {
    {"%ADD", screen::panel::VNSCHBNN, &TableWork::create, false, msg::tables_added},
    {"%RESET", screen::panel::VNSCHBNR, &TableWork::reset, true, msg::tables_reset},
    {"%ERASE", screen::panel::VNSCHBND, &TableWork::erase, true, msg::tables_erased},
    {"%RESIZE", screen::panel::VNSCHBNZ, &TableWork::resize, false, msg::tables_resized},
};

class TableUtility : public PanelUtility<TablesPanel> {
 public:
  TableUtility()
      : PanelUtility(
            {"QELSCUB0", screen::view::QELSCV07, screen::QELSCUB0::field::NODENAME, Asterisks::end}) {}

 private:
  bool on_command(const Name& word) override {
    if (word == "%RECEIVE") {
      clear_panel();
    } else if (word == "%DISPLAY") {
      if (node_given()) tell(display());
    } else if (word == "%MARK") {
      mark();
    } else if (word == "%WIPEMRK") {
      std::ranges::fill(panel.marks, unmarked);
    } else {
      return change_tables(word, false);
    }
    return true;
  }

  void on_confirmed(const Name& word) override { change_tables(word, true); }

  bool node_given() {
    replace_node_alias(panel.node);
    if (check_text(panel.node) == 0) return true;
    tell(rc::security_field_blank);
    put_cursor_first();
    return false;
  }

  void mark() {
    const auto group = std::ranges::find(groups, cursor_field().view(), &Group::field);
    if (group == std::end(groups)) return tell(rc::cursor_not_on_a_line);
    panel.marks[group - groups] = marked;
  }

  TableWork work_on(TableId table) const { return {*this, table, panel.node, table_wait()}; }

  Result display() {
    panel = {panel.node};
    bool any = false;
    for (std::size_t i = 0; i < table_groups; ++i) {
      const TableWork::Usage usage = work_on(groups[i].table).usage();
      if (is_absent_table(usage.result)) continue;
      if (usage.result != rc::ok) return usage.result;
      const auto shown = [&](std::uint32_t records) {
        return static_cast<std::uint16_t>(groups[i].pointers && records != 0 ? records - 1 : records);
      };
      panel.figures[i] = {shown(usage.size), shown(usage.in_use)};
      any = true;
    }
    return any ? msg::displayed : msg::no_tables;
  }

  bool change_tables(const Name& word, bool confirmed) {
    const auto command = std::ranges::find(commands, word.view(), &Command::word);
    if (command == std::end(commands)) return false;
    if (!node_given()) return true;
    if (std::ranges::count(panel.marks, marked, &U16::get) == 0) {
      tell(msg::no_table_marked);
    } else if (panel.node != master_node() && panel.node != subsystem_node()) {
      tell(rc::not_a_security_node);
    } else if (panel.node == master_node() && !confirmed) {
      hold_back(command->confirmation);
    } else {
      tell(change_marked(*command));
    }
    return true;
  }

  Result change_marked(const Command& command) {
    for (std::size_t i = 0; i < table_groups; ++i) {
      if (panel.marks[i] != marked) continue;
      if (const Result failure = change_group(command, groups[i], panel.figures[i].size)) return failure;
      panel.marks[i] = unmarked;
    }
    return command.done;
  }

  Result change_group(const Command& command, const Group& group, std::int32_t size) const {
    if (command.work == &TableWork::resize && size == 0) return msg::size_too_small;
    if (!group.pointers) return (work_on(group.table).*command.work)(size);
    if (command.work == &TableWork::create) {
      if (panel.node != master_node()) return msg::only_on_master;
      if (size == 0) return rc::bad_element_count;
    }
    const Result first = (work_on(group.table).*command.work)(size + 1);
    if (first != rc::ok && !command.pointers_after_failure) return first;
    const Result second = (work_on(*group.pointers).*command.work)(size + 1);
    return first != rc::ok ? first : second;
  }
};

}  // namespace
}  // namespace qel::security

int main(int argc, char** argv) { return qel::security::TableUtility().run(argc, argv); }
