// QELOIUK0: the operator's utility for key sets.
#include "operator/definition_utility/definition_utility.h"
#include "operator/qeloiuk0/panel.h"
#include "operator/qeloiuk0/qeloiuk0_screens.h"
#include "qel/definitions/key_set_label.h"

namespace qel::definitions {
namespace {

constexpr CommandWord commands[] = {{"%VIEWUT", Command::to_views}, {"%STABUT", Command::to_panel_tables},
                                    {"%EXIT", Command::leave},      {"%TINQUIR", Command::inquire},
                                    {"%TADD", Command::add},        {"%TCHANGE", Command::change}};

namespace label = key_set_label;

constexpr UtilityProfile profile{.resource = "QELOIUK0.QELNODE",
                                 .view = utility_view::key_sets,
                                 .main_panel = screen::panel::QELOISK0,
                                 .file_panel = screen::panel::VNOIPF04,
                                 .name_field = screen::QELOIDK0::field::KEYSET,
                                 .queue = key_set_queue,
                                 .kind = term::key_set,
                                 .queue_term = term::key_set_queue,
                                 .extension = ".KYS",
                                 .report = "QELUKR",
                                 .report_title = label::title,
                                 .transferred_name = &TransferArea::key_set,
                                 .commands = commands};

constexpr std::uint16_t last_row_shown = 2;

class KeySetUtility : public DefinitionUtilityOf<KeySetPanel> {
 public:
  KeySetUtility() : DefinitionUtilityOf(profile) {}

 private:
  void reset_panel() override {
    panel = {};
    for (std::size_t key = 0; key < function_keys; ++key) {
      const std::string name = key_name(key);
      panel.key_names[key] = std::string(panel.key_names[key].size() - name.size(), ' ') + name;
    }
    clear_panel();
  }

  void clear_panel() override { show_record(bytes_of(KeySetRecord())); }

  void show_record(ByteView bytes) override {
    const auto& record = *record_in<KeySetRecord>(bytes);
    panel.name = record.name;
    std::ranges::copy(record.commands, panel.commands);
    std::ranges::copy(record.labels, panel.labels);
    std::ranges::copy(record.descriptions, panel.descriptions);
  }

  std::string checked_record(Purpose) override {
    require_name(panel.name.raw(), term::key_set, profile.name_field);
    KeySetRecord record;
    record.name = panel.name.view();
    for (std::uint16_t key = 0; key < function_keys; ++key) {
      check_key(key);
      record.commands[key] = panel.commands[key].view();
      record.labels[key] = panel.labels[key].view();
      record.descriptions[key] = panel.descriptions[key].view();
    }
    if (!legend_fits(record)) throw Refusal{msg::legend_too_wide, {}, profile.name_field};
    return std::string(as_text(bytes_of(record)));
  }

  void check_key(std::uint16_t key) {
    struct Column {
      std::string_view text;
      std::uint16_t term;
      std::string_view field;
    };
    const Column command{panel.commands[key].raw(), term::command, screen::QELOIDK0::field::FKEYSCMD};
    const Column label{panel.labels[key].raw(), term::label, screen::QELOIDK0::field::FKEYSDSP};
    const Column description{panel.descriptions[key].raw(), term::description,
                             screen::QELOIDK0::field::KEYSDESC};
    const auto refuse_if = [&](bool wrong, Result message, const Column& column) {
      if (!wrong) return;
      const std::uint16_t row = std::min(key, last_row_shown);
      panel.key_names_scroll = panel.commands_scroll = panel.labels_scroll =
          panel.descriptions_scroll = {.first_line = static_cast<std::uint16_t>(key - row)};
      throw Refusal{message, {column.term}, column.field, row};
    };
    for (const Column& column : {command, label, description}) {
      refuse_if(begins_blank(column.text) && !is_blank(column.text), msg::entry_missing, column);
    }
    for (const Column& column : {label, command})
      refuse_if(has_gap(column.text), msg::entry_has_blank, column);
    const bool used = !is_blank(command.text);
    refuse_if(used && is_blank(description.text), msg::entry_missing, description);
    refuse_if(!used && !is_blank(description.text), msg::entry_missing, command);
    refuse_if(!used && !is_blank(label.text), msg::entry_not_allowed, label);
  }

  void lay_out(Layout& report) const override {
    report.line(label::name, panel.name.raw()).line(label::node, panel.node.raw()).end_line();
    // The report's columns, under which the keys are listed.
    enum Column { key_column = 2, command_column = 9, display_column = 22, description_column = 35 };
    report.label(label::key, key_column)
        .label(label::command, command_column)
        .label(label::display, display_column)
        .label(label::description, description_column);
    report.end_line().end_line();
    for (std::size_t key = 0; key < function_keys; ++key) {
      report.value(panel.key_names[key].raw(), key_column).value(panel.commands[key].raw(), command_column);
      report.value(panel.labels[key].raw(), display_column)
          .value(panel.descriptions[key].raw(), description_column)
          .end_line();
    }
  }

  void pass_on_names(TransferArea& area) const override { area.key_set = panel.name; }
};

}  // namespace
}  // namespace qel::definitions

int main(int argc, char** argv) { return qel::definitions::KeySetUtility().run(argc, argv); }
