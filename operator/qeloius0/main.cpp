// QELOIUS0: the operator's utility for panel tables.
#include "operator/definition_utility/definition_utility.h"
#include "operator/qeloius0/panel.h"
#include "operator/qeloius0/qeloius0_screens.h"
#include "qel/definitions/panel_table_label.h"
#include "runtime/common/print_prompt_screens.h"

namespace qel::definitions {
namespace {

constexpr CommandWord commands[] = {{"%INQUIRE", Command::inquire}, {"%ADD", Command::add},
                                    {"%CHANGE", Command::change},   {"%SHOWKYS", Command::ignore},
                                    {"%VIEWUT", Command::to_views}, {"%KEYSUT", Command::to_key_sets},
                                    {"%PREV", Command::leave}};

namespace label = panel_table_label;

constexpr UtilityProfile profile{.resource = "QELOIUS0.QELNODE",
                                 .view = utility_view::panel_tables,
                                 .main_panel = screen::panel::QELOISS0,
                                 .file_panel = screen::panel::VNOIPF02,
                                 .name_field = screen::QELOIDS0::field::STABID,
                                 .queue = panel_table_queue,
                                 .kind = term::panel_table,
                                 .queue_term = term::panel_table_queue,
                                 .extension = ".STB",
                                 .report = "QELOIR",
                                 .report_title = label::title,
                                 .transferred_name = &TransferArea::panel_table,
                                 .commands = commands};

constexpr std::string_view key_set_question = screen::panel::VNOIPD03;

using Kind = PanelTablePanel::Kind;

void require_no_gap(std::string_view raw, std::string_view field) {
  if (has_gap(raw)) throw Refusal{msg::entry_has_blank, {term::entry}, field};
}

// Text that begins near the front is taken for a misplaced entry, and text further back for a stray one.
void check_optional_entry(std::string_view raw, std::string_view field, std::uint16_t row) {
  const bool misplaced = begins_blank(raw) && !is_blank(raw.substr(0, Name::size()));
  if (has_gap(raw))
    throw Refusal{misplaced ? msg::entry_missing : msg::entry_has_blank, {term::entry}, field, row};
}

class PanelTableUtility : public DefinitionUtilityOf<PanelTablePanel> {
 public:
  PanelTableUtility() : DefinitionUtilityOf(profile) {}

 private:
  void reset_panel() override { panel = {}; }
  void clear_panel() override { panel = {.kind = panel.kind, .flags = panel.flags}; }

  void show_record(ByteView bytes) override {
    const auto& record = *record_in<PanelTableRecord>(bytes);
    if (record.kind == PanelTableKind::not_a_panel_table) {
      throw Refusal{msg::not_a_panel_table, {term::panel_table}, profile.name_field};
    }
    panel.kind = record.kind == PanelTableKind::menu ? Kind::menu : Kind::panel;
    panel.name = record.name;
    panel.panel_name = record.panel;
    panel.key_set = record.key_set;
    panel.help_index = record.help_index;
    panel.extended_help = record.extended_help;
    panel.libraries = record.libraries;
    split_libraries(record.libraries.view());
  }

  void split_libraries(std::string_view list) {
    bool more = false;
    for (std::size_t row = 0; row < most_libraries; ++row) {
      const std::string_view entry = list.substr(0, list.find(','));
      const std::size_t path_length = entry.find(':') == 1 ? entry.find_last_of("\\:") + 1 : 0;
      panel.paths[row] = entry.substr(0, path_length);
      panel.library_names[row] = entry.substr(path_length);
      more = entry.size() < list.size();
      list.remove_prefix(entry.size() + more);
    }
    if (more) throw Refusal{rc::bad_path, {term::entry}, profile.name_field};
  }

  std::string joined_libraries() const {
    std::string list;
    for (std::size_t row = 0; row < most_libraries; ++row) {
      const std::string path = panel.paths[row].str();
      if (panel.library_names[row].blank()) continue;
      const bool ended = path.empty() || path.ends_with('\\') || path.ends_with(':');
      list += (list.empty() ? "" : ",") + path + (ended ? "" : "\\") + panel.library_names[row].str();
    }
    return list;
  }

  std::string checked_record(Purpose purpose) override {
    require_name(panel.name.raw(), term::panel_table_name, profile.name_field);
    require_name(panel.panel_name.raw(), term::entry, screen::QELOIDS0::field::PANELNAM);
    require_name(panel.key_set.raw(), term::entry, screen::QELOIDS0::field::KEYSET);
    require_no_gap(panel.help_index.raw(), screen::QELOIDS0::field::HELPINDX);
    if (purpose == Purpose::store) check_key_set_exists();
    require_no_gap(panel.extended_help.raw(), screen::QELOIDS0::field::EXHELP);
    check_libraries();
    const PanelTableRecord record{
        .name = panel.name.view(),
        .kind = panel.kind == Kind::menu ? PanelTableKind::menu : PanelTableKind::panel,
        .panel = panel.panel_name.view(),
        .help_index = panel.help_index.view(),
        .key_set = panel.key_set.view(),
        .libraries = joined_libraries(),
        .extended_help = panel.extended_help.view()};
    panel.libraries = record.libraries;
    return std::string(as_text(bytes_of(record)));
  }

  void check_key_set_exists() {
    if (answered_panel() == key_set_question) {
      if (entered() && panel.confirmation == go_on) return;
    } else if (definition_exists(*this, key_set_queue, panel.node, bytes_of(panel.key_set))) {
      return;
    } else {
      panel.confirmation = go_on;
      ask_on(key_set_question);
    }
    throw Refusal{msg::no_such_definition, {}, screen::QELOIDS0::field::KEYSET};
  }

  void check_libraries() const {
    const auto blank = [](const auto& text) { return is_blank(text.raw()); };
    if (std::ranges::all_of(panel.paths, blank) && std::ranges::all_of(panel.library_names, blank)) {
      throw Refusal{msg::entry_missing, {term::entry}, screen::QELOIDS0::field::NAMES};
    }
    for (std::uint16_t row = 0; row < most_libraries; ++row) {
      const std::string_view path = panel.paths[row].view();
      check_optional_entry(panel.paths[row].raw(), screen::QELOIDS0::field::PATHS, row);
      if (!path.empty() && (!std::isalnum(static_cast<unsigned char>(path[0])) || path.find(':') != 1)) {
        throw Refusal{rc::bad_path, {term::entry}, screen::QELOIDS0::field::PATHS, row};
      }
      if (path.size() == panel.paths[row].size() && !path.ends_with('\\')) {
        throw Refusal{rc::path_too_long, {term::entry}, screen::QELOIDS0::field::PATHS, row};
      }
      check_optional_entry(panel.library_names[row].raw(), screen::QELOIDS0::field::NAMES, row);
      if (!path.empty() && blank(panel.library_names[row]))
        throw Refusal{msg::entry_missing, {term::entry}, screen::QELOIDS0::field::NAMES, row};
    }
  }

  void lay_out(Layout& report) const override {
    report.line(label::name, panel.name.raw()).line(label::node, panel.node.raw());
    report.line(label::key_set, panel.key_set.raw()).line(label::panel_name, panel.panel_name.raw());
    report.line(label::extended_help, panel.extended_help.raw())
        .line(label::help_index, panel.help_index.raw());
    report.end_line().label(label::path, 15).label(label::library, 53).end_line().end_line();
    for (std::uint16_t row = 0; row < most_libraries; ++row) {
      const std::uint16_t number = label::first_number + row;
      report.text(number, panel.paths[row].raw(), 6)
          .text(number, panel.library_names[row].raw(), 50)
          .end_line();
    }
  }

  void pass_on_names(TransferArea& area) const override {
    area.panel_table = panel.name;
    area.key_set = panel.key_set;
  }

  Notice on_key() override { return {}; }
  Notice on_unknown_command() override {
    return {rc::command_not_known, {term::panel_table, header_.SDBCMD.str()}};
  }
  void on_leave() override {
    header_.SDBVIEW = header_.SDBCMD;
    end_session();
  }
  bool confirms_leaving(Command command, bool) const override {
    return keeps_changes(command) && answered_panel() != screen::panel::VNOIPC02;
  }
};

}  // namespace
}  // namespace qel::definitions

int main(int argc, char** argv) { return qel::definitions::PanelTableUtility().run(argc, argv); }
