// QELOIUV0: the operator's utility for views.
#include "operator/definition_utility/definition_utility.h"
#include "operator/qeloiuv0/panel.h"
#include "operator/qeloiuv0/qeloiuv0_screens.h"
#include "platform/dialog/formats/panel.h"
#include "platform/files/paths.h"
#include "qel/definitions/view_label.h"
#include "qel/nls.h"
#include "qel/security.h"

namespace qel::definitions {
namespace {

constexpr CommandWord commands[] = {{"%STABUT", Command::to_panel_tables}, {"%KEYSUT", Command::to_key_sets},
                                    {"%RECEIVE", Command::ignore},         {"%EXIT", Command::leave},
                                    {"%TINQUIR", Command::inquire},        {"%TADD", Command::add},
                                    {"%TCHANGE", Command::change}};

namespace label = view_label;

constexpr UtilityProfile profile{.resource = "QELOIUV0.QELNODE",
                                 .view = utility_view::views,
                                 .main_panel = screen::panel::QELOISV0,
                                 .file_panel = screen::panel::VNOIPF03,
                                 .name_field = screen::QELOIDV0::field::VIEWIDKY,
                                 .queue = view_queue,
                                 .kind = term::view,
                                 .queue_term = term::view_queue,
                                 .extension = ".VEW",
                                 .report = "QELUVR",
                                 .report_title = label::title,
                                 .transferred_name = &TransferArea::view,
                                 .commands = commands,
                                 .enter_turns_pages = true};

constexpr std::string_view second_page = screen::panel::VNOIPV10;
constexpr std::string_view panel_table_question = screen::panel::VNOIPV02;
constexpr std::string_view data_question = screen::panel::VNOIPV01;

// An export file lacks the reserved value.
constexpr std::size_t reserved_offset = offsetof(ViewRecord, reserved_value);
constexpr std::size_t reserved_length = sizeof ViewRecord::reserved_value;

using Answer = ViewPanel::Answer;
using KindChoice = ViewPanel::KindChoice;

Answer answer_for(char letter) {
  return letter == yes ? Answer::yes : letter == no ? Answer::no : Answer::none;
}
char letter_for(Answer answer) { return answer == Answer::yes ? yes : answer == Answer::no ? no : ' '; }

// What the panel and the record hold under the same names.
template <class From, class To>
void copy_fields(const From& from, To& to) {
  to.name = from.name;
  to.resource = from.resource;
  to.description = from.description;
  to.panel_table = from.panel_table;
  to.data_definition = from.data_definition;
  to.destination = from.destination;
  to.cursor_field = from.cursor_field;
  to.cursor_row = from.cursor_row;
  to.cursor_position = from.cursor_position;
  to.refresh_seconds = from.refresh_seconds;
  to.beeps = from.beeps;
  to.reserved_value = static_cast<std::int16_t>(from.reserved_value);
  to.secured = from.secured;
  to.process_panel = from.process_panel;
  to.create_buffer = from.create_buffer;
  to.command_entry = from.command_entry;
  to.user_options = from.user_options;
}

class ViewUtility : public DefinitionUtilityOf<ViewPanel> {
 public:
  ViewUtility() : DefinitionUtilityOf(profile) {}

 private:
  void reset_panel() override { panel = {}; }
  void clear_panel() override {
    panel = {.node = panel.node, .flags = panel.flags};
    header_.SDBPTBL = profile.main_panel;
  }

  void show_record(ByteView bytes) override {
    const auto& record = *record_in<ViewRecord>(bytes);
    clear_panel();
    copy_fields(record, panel);
    panel.kind = static_cast<char>(record.kind);
    panel.kind_choice = record.kind == ViewKind::menu          ? KindChoice::menu
                        : record.kind == ViewKind::application ? KindChoice::application
                                                               : KindChoice::none;
    panel.process_panel_choice = answer_for(record.process_panel);
    panel.create_buffer_choice = answer_for(record.create_buffer);
    panel.command_entry_choice = answer_for(record.command_entry);
    panel.secured = ask_whether_secured();
  }

  char ask_whether_secured() const {
    Call block = call(make_name(security_program, node_of(view_queue, panel.node).view()).view());
    AccessRequest request{.user = "", .check = AccessCheck::is_protected, .name = panel.name.view()};
    const Result result = QEL_SECU(&block, &request);
    return result == rc::protected_name ? yes : result == rc::not_protected ? no : '*';
  }

  std::string checked_record(Purpose purpose) override {
    header_.SDBPTBL = profile.main_panel;
    const ViewKind kind = menu() ? ViewKind::menu : ViewKind::application;
    panel.kind = static_cast<char>(kind);
    check_references(purpose);
    if (panel.name[0] == '%')
      throw Refusal{msg::entry_begins_with_percent, {term::view_name}, profile.name_field};
    require_name(panel.name.raw(), term::view_name, profile.name_field);
    if (is_blank(panel.description.raw()))
      throw Refusal{msg::entry_missing, {term::description}, screen::QELOIDV0::field::VIEWDESC};
    check_destination();
    check_options();
    check_cursor();
    if (panel.refresh_seconds < 0)
      throw Refusal{msg::bad_refresh_rate, {}, screen::QELOIDV0::field::VIEWREFR};
    if (panel.beeps < 0 || panel.beeps > most_beeps)
      throw Refusal{msg::too_many_beeps, {}, screen::QELOIDV0::field::VIEWBEEP};
    if (menu())
      require_blank(panel.user_options.raw(), term::user_options, screen::QELOIDV0::field::VIEWUSR1);
    if (begins_blank(panel.resource.raw()) && !is_blank(panel.resource.raw())) {
      throw Refusal{msg::entry_missing, {term::view_resource}, screen::QELOIDV0::field::VIEWVRES};
    }
    ViewRecord record{.kind = kind};
    copy_fields(panel, record);
    return std::string(as_text(bytes_of(record)));
  }

  bool menu() const { return panel.kind_choice == KindChoice::menu; }

  static void require_blank(std::string_view raw, std::uint16_t term, std::string_view field) {
    if (!is_blank(raw)) throw Refusal{msg::entry_not_allowed, {term}, field};
  }

  // The question about the data definition comes after that about the panel table has been settled.
  void check_references(Purpose purpose) {
    const auto check = [&](const DefinitionQueue& queue, ByteView key, std::string_view question,
                           std::uint16_t term, std::string_view field) {
      if (answered_panel() == question) {
        if (!entered() || panel.confirmation != go_on) throw Refusal{msg::no_such_definition, {}, field};
        return;
      }
      require_name(as_text(key.first(Name::size())), term, field);
      if (purpose == Purpose::export_file || definition_exists(*this, queue, panel.node, key)) return;
      panel.confirmation = go_on;
      ask_on(question);
      throw Refusal{};
    };
    if (answered_panel() != data_question) {
      check(panel_table_queue, bytes_of(panel.panel_table), panel_table_question, term::panel_table_name,
            screen::QELOIDV0::field::VIEWSTAB);
    }
    if (menu())
      return require_blank(panel.data_definition.raw(), term::data_definition_name,
                           screen::QELOIDV0::field::VIEWDDEF);
    check(data_queue, bytes_of(DataKey(panel.data_definition, 0)), data_question, term::data_definition_name,
          screen::QELOIDV0::field::VIEWDDEF);
  }

  // The system's own names would be refused as reserved.
  void check_destination() const {
    constexpr std::string_view field = screen::QELOIDV0::field::VIEWDRES;
    if (menu()) return require_blank(panel.destination.raw(), term::destination, field);
    require_name(panel.destination.raw(), term::destination, field);
    std::string name = panel.destination.str();
    if (name.starts_with("QEL")) name[0] = 'A';
    if (QEL_VARN(name.c_str()) == rc::invalid_name) throw Refusal{rc::invalid_name, {}, field};
  }

  void check_options() {
    if (!menu() && panel.process_panel_choice == Answer::none) panel.process_panel_choice = Answer::no;
    if (!menu() && panel.create_buffer_choice == Answer::none)
      panel.create_buffer_choice = panel.process_panel_choice;
    if (panel.command_entry_choice == Answer::none) panel.command_entry_choice = Answer::yes;
    panel.process_panel = letter_for(panel.process_panel_choice);
    panel.create_buffer = letter_for(panel.create_buffer_choice);
    panel.command_entry = letter_for(panel.command_entry_choice);

    const std::string_view process_field = panel.process_panel == yes ? "VIEWPPY" : "VIEWPPN";
    const std::string_view buffer_field = panel.create_buffer == yes ? "VIEWCDY" : "VIEWCDN";
    const auto refuse_if = [this](bool wrong, Result message, std::uint16_t term, std::string_view field) {
      if (!wrong) return;
      header_.SDBPTBL = second_page;
      throw Refusal{message, {term}, field};
    };
    refuse_if(menu() && panel.process_panel != ' ', msg::entry_not_allowed, term::process_panel,
              process_field);
    refuse_if(panel.process_panel == yes && panel.create_buffer != yes, msg::buffer_needed,
              term::create_buffer, buffer_field);
    refuse_if(menu() && panel.create_buffer != ' ', msg::entry_not_allowed, term::create_buffer,
              buffer_field);
  }

  void check_cursor() {
    const bool named = !is_blank(panel.cursor_field.raw());
    if (named) {
      panel.cursor_field = platform::upper_case(panel.cursor_field.raw());
      require_name(panel.cursor_field.raw(), term::cursor_field, screen::QELOIDV0::field::VIEWCFLD);
    }
    const auto check = [named](int value, int limit, std::uint16_t term, std::string_view field) {
      if (!named && value != 0) throw Refusal{msg::cursor_field_needed, {term}, field};
      if (value < 0 || value >= limit)
        throw Refusal{msg::cursor_off_screen, {term, std::to_string(limit)}, field};
    };
    check(panel.cursor_row, dialog::screen_rows, term::cursor_row, screen::QELOIDV0::field::VIEWCROW);
    check(panel.cursor_position, dialog::screen_columns, term::cursor_displacement,
          screen::QELOIDV0::field::VIEWCDSP);
  }

  std::size_t image_length() const override { return sizeof(ViewRecord) - reserved_length; }
  std::string image_of(std::string record) const override {
    return record.erase(reserved_offset, reserved_length);
  }
  std::string record_of(std::string image) const override {
    return image.insert(reserved_offset, as_text(bytes_of(ViewRecord().reserved_value)));
  }

  void lay_out(Layout& report) const override {
    const auto number = [&report](std::uint16_t label, int value) {
      report.line(label, std::to_string(value));
    };
    const auto letter = [&report](std::uint16_t label, char value, std::uint16_t meaning) {
      report.text(label, std::string_view(&value, 1)).label(meaning, 46).end_line();
    };
    const auto option = [&letter](std::uint16_t label, char value) {
      letter(label, value, value == yes ? label::yes : label::no);
    };
    report.text(label::name, panel.name.raw()).text(label::node, panel.node.raw(), 43).end_line().end_line();
    report.line(label::description, panel.description.raw()).end_line();
    report.line(label::panel_table, panel.panel_table.raw())
        .line(label::data_definition, panel.data_definition.raw());
    report.line(label::destination, panel.destination.raw()).line(label::resource, panel.resource.raw());
    number(label::cursor_position, panel.cursor_position);
    report.line(label::cursor_field, panel.cursor_field.raw());
    number(label::cursor_row, panel.cursor_row);
    report.line(label::user_options, panel.user_options.raw()).end_line();
    number(label::beeps, panel.beeps);
    letter(label::kind, panel.kind,
           panel.kind == static_cast<char>(ViewKind::application) ? label::application : label::menu);
    option(label::process_panel, panel.process_panel);
    option(label::create_buffer, panel.create_buffer);
    option(label::command_entry, panel.command_entry);
    if (answer_for(panel.secured) == Answer::none) {
      report.line(label::secured, "*");
    } else {
      option(label::secured, panel.secured);
    }
    number(label::refresh, panel.refresh_seconds);
  }

  void pass_on_names(TransferArea& area) const override {
    area.view = panel.name;
    area.panel_table = panel.panel_table;
    area.data_definition = panel.data_definition;
  }

  // Enter goes round the two pages, and opens the action bar when it is back on the first.
  Notice on_key() override {
    const bool on_second = header_.SDBPTBL == second_page;
    if (!entered() && header_.SDBKEY != screen_key::escape) return on_unknown_command();
    if (!entered() && !on_second) return {rc::no_previous_page, {term::view}};
    header_.SDBPTBL = on_second ? Name(profile.main_panel) : Name(second_page);
    panel.flags.bits.set(PanelFlag::stack_once, on_second && entered());
    return {};
  }
};

}  // namespace
}  // namespace qel::definitions

int main(int argc, char** argv) { return qel::definitions::ViewUtility().run(argc, argv); }
