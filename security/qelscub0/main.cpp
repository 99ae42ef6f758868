// QELSCUB0 creates, shows, empties, erases and resizes the security tables of a node.
#include "security/qelscub0/panel.h"
#include "security/qelscub0/table_work.h"

namespace qel::security {
namespace {

using field = TablesPanel::field;
using Figure = screen::PanelWord TablesPanel::*;

// Users, access categories, view sets, resources and views: the mark and the figures of each on the panel.
struct Group {
  std::string_view field;  // the size, by which the cursor marks the group
  Figure mark, size, in_use;
  TableId table;
  // A table that has one also has a control record, which the operator's figures leave out.
  std::optional<TableId> pointers;
};
constexpr Group groups[] = {
    {field::LOGONID, &TablesPanel::MARKUSR, &TablesPanel::LOGONID, &TablesPanel::USEDUSR, TableId::users},
    {field::ACCESCAT, &TablesPanel::MARKCAT, &TablesPanel::ACCESCAT, &TablesPanel::USEDCAT,
     TableId::categories},
    {field::VIEWSET, &TablesPanel::MARKSET, &TablesPanel::VIEWSET, &TablesPanel::USEDSET, TableId::view_sets},
    {field::MAXSECRS, &TablesPanel::MARKRES, &TablesPanel::MAXSECRS, &TablesPanel::USEDRES,
     TableId::resources, TableId::resource_pointers},
    {field::MAXSECVW, &TablesPanel::MARKVIEW, &TablesPanel::MAXSECVW, &TablesPanel::USEDVIEW, TableId::views,
     TableId::view_pointers},
};

struct TableChange {
  std::string_view confirmation;
  Result (TableWork::*work)(std::int32_t records) const;
  bool pointers_after_failure;
  Result done;
};
constexpr CommandWord<TableChange> commands[] = {
    {"%ADD", {screen::panel::VNSCHBNN, &TableWork::create, false, msg::tables_added}},
    {"%RESET", {screen::panel::VNSCHBNR, &TableWork::reset, true, msg::tables_reset}},
    {"%ERASE", {screen::panel::VNSCHBND, &TableWork::erase, true, msg::tables_erased}},
    {"%RESIZE", {screen::panel::VNSCHBNZ, &TableWork::resize, false, msg::tables_resized}},
};

class TableUtility : public PanelUtility<TablesPanel> {
 public:
  TableUtility() : PanelUtility({"QELSCUB0", screen::view::QELSCV07, field::NODENAME, Asterisks::end}) {}

 private:
  bool on_command(const Name& word) override {
    if (word == "%RECEIVE") {
      clear_panel();
    } else if (word == "%DISPLAY") {
      if (node_given()) tell(display());
    } else if (word == "%MARK") {
      mark();
    } else if (word == "%WIPEMRK") {
      for (const Group& group : groups) panel.*group.mark = unmarked;
    } else {
      return change_tables(word, false);
    }
    return true;
  }

  void on_confirmed(const Name& word) override { change_tables(word, true); }

  bool node_given() {
    replace_node_alias(panel.NODENAME);
    if (check_text(panel.NODENAME) == 0) return true;
    tell(rc::security_field_blank);
    put_cursor_first();
    return false;
  }

  void mark() {
    const auto group = std::ranges::find(groups, cursor_field().view(), &Group::field);
    if (group == std::end(groups)) return tell(rc::cursor_not_on_a_line);
    panel.*group->mark = marked;
  }

  TableWork work_on(TableId table) const { return {*this, table, panel.NODENAME, table_wait()}; }

  Result display() {
    panel = {.NODENAME = panel.NODENAME};
    bool any = false;
    for (const Group& group : groups) {
      const TableWork::Usage usage = work_on(group.table).usage();
      if (is_absent_table(usage.result)) continue;
      if (usage.result != rc::ok) return usage.result;
      const auto shown = [&](std::uint32_t records) {
        return static_cast<std::uint16_t>(group.pointers && records != 0 ? records - 1 : records);
      };
      panel.*group.size = shown(usage.size);
      panel.*group.in_use = shown(usage.in_use);
      any = true;
    }
    return any ? msg::displayed : msg::no_tables;
  }

  bool change_tables(const Name& word, bool confirmed) {
    const std::optional<TableChange> command = command_of(word, commands);
    if (!command) return false;
    if (!node_given()) return true;
    if (std::ranges::none_of(groups, [&](const Group& group) { return panel.*group.mark == marked; })) {
      tell(msg::no_table_marked);
    } else if (panel.NODENAME != master_node() && panel.NODENAME != subsystem_node()) {
      tell(rc::not_a_security_node);
    } else if (panel.NODENAME == master_node() && !confirmed) {
      hold_back(command->confirmation);
    } else {
      tell(change_marked(*command));
    }
    return true;
  }

  Result change_marked(const TableChange& command) {
    for (const Group& group : groups) {
      if (panel.*group.mark != marked) continue;
      if (const Result failure = change_group(command, group, panel.*group.size)) return failure;
      panel.*group.mark = unmarked;
    }
    return command.done;
  }

  Result change_group(const TableChange& command, const Group& group, std::int32_t size) const {
    if (command.work == &TableWork::resize && size == 0) return msg::size_too_small;
    if (!group.pointers) return (work_on(group.table).*command.work)(size);
    if (command.work == &TableWork::create) {
      if (panel.NODENAME != master_node()) return msg::only_on_master;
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
