#include "queues/qelsurd0/record_session.h"

#include "qel/definitions/term.h"
#include "qel/nls.h"
#include "qel/panel_server.h"
#include "qel/queues/insert.h"
#include "queues/qelsurd0/qelsurd0_screens.h"

namespace qel::queues {
namespace {

struct RecordCommand {
  Command command;
  Result success = rc::ok;  // of those that work on a record
};

constexpr CommandWord<RecordCommand> command_words[] = {
    {"%GETNEXT", {Command::next, rc::item_read}},
    {"%INQUIRE", {Command::inquire, rc::item_read}},
    {"%ADD", {Command::add, rc::item_added}},
    {"%CHANGE", {Command::change, rc::item_changed}},
    {"%ERASE", {Command::erase, rc::item_erased}},
    {"%LIST", {Command::list}},
    {"%DISPLAY", {Command::display}},
    {"%RESET", {Command::reset}},
};

Command command_in(const ScreenHeader& input) {
  if (const std::optional<RecordCommand> listed = command_of(input.SDBCMD, command_words))
    return listed->command;
  if (!input.SDBCMD.blank()) return Command::invalid;
  if (input.SDBKEY == screen_key::enter) return Command::next_page;
  return input.SDBKEY == screen_key::escape ? Command::previous_page : Command::invalid;
}

// rc::ok for a command that does not work on a record.
Result success_of(Command command) {
  const auto listed =
      std::ranges::find(command_words, command, [](const auto& row) { return row.command.command; });
  return listed == std::end(command_words) ? rc::ok : listed->command.success;
}

bool is_paging(Command command) { return command == Command::next_page || command == Command::previous_page; }
bool is_digit(char character) { return character >= '0' && character <= '9'; }

// The digit of a maintenance view's last page.
char last_page(const ScreenHeader& input) {
  const char mark = input.SDBUOPT[maintenance_options.size()];
  return mark == 'R' ? '0' : mark;
}

ScreenKind kind_of(const ScreenHeader& input) {
  if (input.SDBVIEW == reset_view) return ScreenKind::reset;
  if (input.SDBVIEW == selection_view) return ScreenKind::selection;
  const bool maintenance = input.SDBUOPT.raw().starts_with(maintenance_options) && is_digit(last_page(input));
  return maintenance ? ScreenKind::maintenance : ScreenKind::unknown;
}

std::size_t least_panel_length(ScreenKind kind) {
  if (kind == ScreenKind::reset) return sizeof(ResetPanel);
  return kind == ScreenKind::selection ? sizeof(SelectionPanel) : sizeof(MaintenancePanel);
}

// The input's length has been checked.
template <class Panel>
Panel& panel_of(ScreenData& screen) {
  return *record_in<Panel>(screen.panel());
}

ByteSpan record_of(ScreenData& screen) { return screen.panel().subspan(sizeof(MaintenancePanel)); }

void put_cursor_on_queue(ScreenHeader& header) {
  header.SDBCFLD = screen::QELSUD16::field::RESNAME;
  header.SDBCROW = header.SDBCPOS = 0;
}

void use_own_panel_of_view(ScreenHeader& header) { header.SDBPTBL = header.SDBDDEF = Text<8>(); }

// A view that is not ours is taken to keep its control word where the selection panel does.
void prepare_foreign(ScreenData& screen) {
  put_cursor_on_queue(screen.header);
  const ByteSpan panel = screen.panel();
  if (panel.size() < offsetof(SelectionPanel, AVIEWS)) return;
  set_usual_flags(*record_in<Flags<PanelFlag>>(panel.subspan(offsetof(SelectionPanel, flags))));
}

Result turn_page(Command command, ScreenData& screen) {
  char& page = screen.header.SDBPTBL[Text<8>::size() - 1];
  if (!is_digit(page)) return rc::function_not_valid;
  if (command == Command::previous_page) {
    if (page == '0') return rc::no_previous_page;
    --page;
  } else if (page >= last_page(screen.header)) {
    panel_of<MaintenancePanel>(screen).flags.set(PanelFlag::stack_once);
  } else {
    ++page;
  }
  return rc::ok;
}

}  // namespace

Outcome RecordSession::serve(ScreenData& screen) {
  const ScreenHeader& header = screen.header;
  const ScreenKind kind = kind_of(header);
  if (header.SDBFUNC == ScreenFunction::leave_asked || header.SDBFUNC == ScreenFunction::left) {
    return leave(header, kind);
  }
  if (kind == ScreenKind::unknown) {
    prepare_foreign(screen);
    utility_.log(record_screens, msg::not_a_record_view);
    editor_.reset();
    return {msg::not_a_record_view};
  }
  if (screen.panel().size() < least_panel_length(kind)) return {rc::bad_argument};

  const ScreenKind last_kind = std::exchange(kind_, kind);
  if (header.SDBVIEW != view_) {
    view_ = header.SDBVIEW;
    previous_kind_ = last_kind;
    if (kind == ScreenKind::selection) editor_.reset();
  } else if (header.SDBCMD[0] == '%' || header.SDBKEY == screen_key::enter ||
             header.SDBKEY == screen_key::escape) {
    return execute(screen);
  }
  prepare(screen);
  return {};
}

// The session is kept only for a maintenance view that the operator goes to by its name.
Outcome RecordSession::leave(const ScreenHeader& input, ScreenKind kind) const {
  definitions::ViewRecord next;
  const bool stays = (kind == ScreenKind::selection || kind == ScreenKind::maintenance) &&
                     !input.SDBCMD.blank() && input.SDBCMD[0] != '%' &&
                     read_view(utility_, input.SDBCMD, next) == rc::ok &&
                     next.user_options.raw().starts_with(maintenance_options);
  return {.ends_session = !stays};
}

void RecordSession::prepare(ScreenData& screen) {
  put_cursor_on_queue(screen.header);
  if (kind_ == ScreenKind::maintenance) return prepare_maintenance(screen);
  if (kind_ == ScreenKind::reset) return set_usual_flags(panel_of<ResetPanel>(screen).flags);
  auto& panel = panel_of<SelectionPanel>(screen);
  if (last_selection_ && panel.RESNAME.blank() && panel.VIEWNAME.blank()) panel = *last_selection_;
  set_usual_flags(panel.flags);
}

void RecordSession::prepare_maintenance(ScreenData& screen) {
  auto& panel = panel_of<MaintenancePanel>(screen);
  if (previous_kind_ == ScreenKind::selection) {
    panel.choice = {last_selection_ ? last_selection_->RESNAME : ""};
  } else if (previous_kind_ == ScreenKind::maintenance) {
    if (last_maintenance_ && is_paging(command_in(screen.header))) {
      panel = *last_maintenance_;
    } else {
      panel.choice = {last_maintenance_ ? "" : panel.choice.queue, "", ""};
    }
  }
  set_usual_flags(panel.flags, last_page(screen.header) == '0');
  std::ranges::fill(record_of(screen), std::byte{0});
  use_own_panel_of_view(screen.header);
}

Outcome RecordSession::execute(ScreenData& screen) {
  const Command command = command_in(screen.header);
  if (command == Command::invalid && screen.header.SDBCMD == selection_view) {
    // The session has come back because the chosen view could not be shown. Its next command is executed.
    utility_.log(record_screens, msg::not_a_record_view);
    editor_.reset();
    prepare(screen);
    last_selection_.reset();
    last_maintenance_.reset();
    return {msg::not_a_record_view};
  }
  if (command == Command::invalid) {
    utility_.log(record_screens, rc::function_not_valid,
                 {.inserts = {screen.header.SDBCMD.str(), insert::record_screens}});
    return invalid_command(screen.header, true);
  }

  const RESNAME& queue = panel_of<RESNAME>(screen);
  if (QEL_VARN(queue.data()) == rc::invalid_name) {
    utility_.log(record_screens, rc::invalid_name);
    editor_.reset();
    return {rc::invalid_name};
  }
  if (kind_ == ScreenKind::selection) return select(command, screen);
  if (kind_ == ScreenKind::maintenance) return maintain(command, screen);
  screen.header.SDBCROW = screen.header.SDBCPOS = 0;
  return command == Command::reset ? Outcome{reset_queue(queue)} : invalid_command(screen.header, true);
}

Outcome RecordSession::invalid_command(const ScreenHeader& input, bool ends_session) {
  inserted_text_ = input.SDBCMD.str();
  return {rc::function_not_valid,
          {Insert::text(inserted_text_.c_str()), Insert::message(insert::record_screens)},
          ends_session};
}

Result RecordSession::reset_queue(const RESNAME& name) const {
  QueueDefinition definition;
  if (const Result failure = describe_queue(utility_, name, definition)) return failure;
  OpenQueue queue(utility_.name(), name.view());
  const Result failure = queue.result() != rc::ok ? queue.result() : queue.reset();
  return failure ? failure : msg::queue_was_reset;
}

Outcome RecordSession::select(Command command, ScreenData& screen) {
  auto& panel = panel_of<SelectionPanel>(screen);
  if (command == Command::display) return display(screen.header, panel);
  if (is_paging(command)) return {};
  if (command != Command::list) return invalid_command(screen.header, false);

  std::ranges::fill(panel.AVIEWS, "");
  panel.AVIEWS.scroll.first_line = 0;
  const std::size_t count = list_views(utility_, panel.RESNAME, panel.AVIEWS.lines);
  if (count == 0) return {rc::no_view_found};
  return {count == panel.AVIEWS.size() ? msg::view_list_full : rc::ok};
}

Outcome RecordSession::display(ScreenHeader& header, SelectionPanel& panel) {
  if (header.SDBCFLD == screen::QELSUD16::field::AVIEWS) {
    const std::size_t line = std::size_t{panel.AVIEWS.scroll.first_line} + header.SDBCROW;
    panel.VIEWNAME = line < panel.AVIEWS.size() ? panel.AVIEWS[line] : "";
  } else if (panel.VIEWNAME.blank()) {
    panel.VIEWNAME = panel.AVIEWS[0];
  }
  last_selection_ = panel;

  definitions::ViewRecord chosen;
  if (read_view(utility_, panel.VIEWNAME, chosen) == rc::no_such_key) {
    inserted_text_ = panel.VIEWNAME.str();
    return {rc::item_not_found,
            {Insert::message(definitions::term::view), Insert::text(inserted_text_.c_str())}};
  }
  header.SDBVIEW = panel.VIEWNAME;
  header.SDBPDLEN = 0;
  use_own_panel_of_view(header);
  return {};
}

Outcome RecordSession::maintain(Command command, ScreenData& screen) {
  auto& panel = panel_of<MaintenancePanel>(screen);
  put_cursor_on_queue(screen.header);
  if (const Result failure = edit(panel.choice.queue, screen.header.SDBDDEF)) return {failure};

  const Result success = success_of(command);
  Result result = rc::function_not_valid;
  if (is_paging(command)) {
    result = turn_page(command, screen);
  } else if (success != rc::ok) {
    result = editor_->carry_out(command, panel.choice, record_of(screen));
  }
  last_maintenance_ = panel;
  if (result == rc::function_not_valid) return invalid_command(screen.header, false);
  if (result != rc::ok || is_paging(command)) return {result};
  return {success, {Insert::message(editor_->keyed() ? insert::record : insert::entry)}};
}

Result RecordSession::edit(const RESNAME& queue, const Text<8>& data_definition) {
  if (editor_ && queue == edited_queue_ && data_definition == edited_layout_) return rc::ok;
  editor_.reset();
  QueueDefinition definition;
  if (const Result failure = describe_queue(utility_, queue, definition)) {
    utility_.log(MessageType::tq_info, failure, {.destination = queue.view()});
    return failure;
  }
  Fields fields;
  if (const Result failure = read_record_fields(utility_, data_definition, fields)) {
    utility_.log(record_screens, failure);
    return failure;
  }
  editor_.emplace(utility_, std::move(fields));
  edited_queue_ = queue;
  edited_layout_ = data_definition;
  return rc::ok;
}

}  // namespace qel::queues
