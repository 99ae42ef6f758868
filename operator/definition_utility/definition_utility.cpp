#include "operator/definition_utility/definition_utility.h"

#include "operator/definition_utility/export_file.h"
#include "operator/definition_utility/shared_screens.h"
#include "platform/messages/messages.h"
#include "qel/definitions/view_label.h"
#include "qel/segments.h"
#include "runtime/common/print_prompt_screens.h"

namespace qel::definitions {
namespace {

constexpr std::string_view list_panel = screen::panel::VNOIAC01;
// The labels of the three printed reports lie below this; those of the view table come last.
constexpr std::uint16_t report_labels_end = view_label::no + 1;

constexpr CommandWord common_commands[] = {
    {"", Command::blank},
    {"%LIST", Command::list},
    {"%ERASE", Command::erase},
    {"%NEW", Command::clear},
    {"%DDEFUT", Command::to_data_definitions},
    {"%MENU", Command::leave},
    {"%SOFF", Command::leave},
    {"%VIEW", Command::leave},
    {"%TRANSFR", Command::transferred},
    {"%FILEOPS", Command::file_operations},
    {"%PRINT", Command::print},
};

bool is_in_use(Result result) {
  return result == rc::queue_busy || result == rc::element_held || result == rc::keyed_queue_empty;
}

Result success_of(std::uint16_t operation) {
  switch (operation) {
    case term::add:
      return rc::item_added;
    case term::change:
      return rc::item_changed;
    case term::erase:
      return rc::item_erased;
    default:
      return rc::item_read;
  }
}

}  // namespace

DefinitionUtility::DefinitionUtility(const UtilityProfile& profile, const PanelAccess& panel)
    : SessionServer({.name = profile.resource,
                     .view = profile.view,
                     .first_field = profile.name_field,
                     .enter_turns_pages = profile.enter_turns_pages}),
      profile_(profile),
      panel_(panel) {}

void DefinitionUtility::serve_screen(Message input) {
  input_ = std::move(input);
  ScreenData& data = *screen_data(*input_);
  session_ = input_->MSGSRC.str();
  header_ = data.header;
  answered_panel_ = "";
  transferring_ = false;
  const bool whole = data.panel().size() == panel_.bytes.size() && data.carried().size() == sizeof carried_;
  const bool known = whole && knows_session_of(*input_);

  if (header_.SDBFUNC == ScreenFunction::input) {
    Notice notice;
    try {
      notice = known ? continue_session(data) : begin_session(data);
    } catch (Refusal& refusal) {
      notice = notice_of(std::move(refusal));
    }
    answer(notice);
  } else {
    if (leaves(header_)) {
      end_session();
      on_leave();
    } else {
      log_error(rc::unusable_message);
    }
    header_.SDBPDLEN = data.panel().size();
    header_.SDBCALEN = data.carried().size();
    answer_screen(*input_, {&header_, data.panel().data(), data.carried().data()});
  }
  input_.reset();
}

Notice DefinitionUtility::begin_session(ScreenData& input) {
  end_session();
  session_of(*input_, profile_.queue);
  reset_panel();
  header_.SDBVIEW = profile_.view;
  header_.SDBPTBL = profile_.main_panel;
  carried_ = {};
  if (input.carried().empty()) return {.field = profile_.name_field};

  const auto* area = record_in<TransferArea>(input.carried());
  if (!area || area->mark != TransferArea::own_mark)
    return {msg::foreign_carried_area, {profile_.kind}, profile_.name_field};
  carried_ = *area;
  carried_.pending = 0;
  return input.panel().empty() ? take_transfer() : Notice{.field = profile_.name_field};
}

Notice DefinitionUtility::take_transfer() {
  panel_.name = carried_.*profile_.transferred_name;
  return panel_.name.blank() ? Notice{.field = profile_.name_field} : inquire();
}

Notice DefinitionUtility::continue_session(ScreenData& input) {
  copy_bytes(panel_.bytes, input.panel());
  copy_bytes(writable_bytes_of(carried_), input.carried());
  if (std::exchange(carried_.pending, 0) != 0) {
    answered_panel_ = std::exchange(header_.SDBPTBL, profile_.main_panel);
  } else {
    carried_.command = command_in_header();
  }
  Flags<PanelFlag>& flags = panel_.flags.bits;
  flags.set(PanelFlag::confirm_leaving,
            confirms_leaving(carried_.command, flags.has(PanelFlag::confirm_leaving)));
  return carry_out(carried_.command);
}

Command DefinitionUtility::command_in_header() const {
  for (const auto table : {std::span<const CommandWord>(common_commands), profile_.commands}) {
    if (const std::optional<Command> command = command_of(header_.SDBCMD, table)) return *command;
  }
  return header_.SDBCMD[0] == '%' ? Command::unknown : Command::leave;
}

// A look at the list or a print leaves what the operator has typed unsaved.
bool DefinitionUtility::keeps_changes(Command command) const {
  return (command == Command::list || command == Command::print) && panel_.flags.bits.has(PanelFlag::changed);
}

bool DefinitionUtility::confirms_leaving(Command command, bool before) const {
  constexpr Command settling[] = {Command::erase, Command::clear,  Command::inquire,
                                  Command::add,   Command::change, Command::file_operations};
  return keeps_changes(command) || (before && std::ranges::count(settling, command) == 0);
}

Notice DefinitionUtility::on_key() { return on_unknown_command(); }
Notice DefinitionUtility::on_unknown_command() { return {rc::command_not_known, {profile_.kind}}; }

Notice DefinitionUtility::carry_out(Command command) {
  switch (command) {
    case Command::blank:
      return on_key();
    case Command::ignore:
      return {};
    case Command::list:
      return list();
    case Command::inquire:
      return inquire();
    case Command::add:
      return store(term::add);
    case Command::change:
      return store(term::change);
    case Command::erase:
      return tell(term::erase, queue().erase(panel_.node, panel_.name));
    case Command::file_operations:
      return file_operations();
    case Command::print:
      return print();
    case Command::to_views:
      return transfer_to(utility_view::views);
    case Command::to_panel_tables:
      return transfer_to(utility_view::panel_tables);
    case Command::to_key_sets:
      return transfer_to(utility_view::key_sets);
    case Command::to_data_definitions:
      return transfer_to(utility_view::data_definitions);
    case Command::transferred:
      reset_panel();
      return take_transfer();
    case Command::leave:
      on_leave();
      return {};
    case Command::clear: {
      const Outcome released = queue().release();
      clear_panel();
      return released.kind == Outcome::done ? Notice{.field = profile_.name_field}
                                            : tell(term::release, released);
    }
    case Command::unknown:
      break;
  }
  return on_unknown_command();
}

void DefinitionUtility::ask_on(std::string_view panel) {
  carried_.pending = 1;
  header_.SDBPTBL = panel;
  put_cursor(header_, "");
}

Notice DefinitionUtility::transfer_to(std::string_view view) {
  pass_on_names(carried_);
  header_.SDBVIEW = view;
  header_.SDBPTBL = header_.SDBDDEF = header_.SDBCFLD = "";
  transferring_ = true;
  end_session();
  return {};
}

Notice DefinitionUtility::inquire() {
  std::vector<std::byte> record(profile_.queue.record_length);
  const Outcome outcome = queue().read_and_hold(panel_.node, panel_.name, record);
  if (outcome.kind == Outcome::done) show_record(record);
  return tell(term::read, outcome);
}

Notice DefinitionUtility::store(std::uint16_t operation) {
  const std::string record = checked_record(Purpose::store);
  const Outcome outcome = operation == term::add ? queue().add(panel_.node, text_bytes(record))
                                                 : queue().change(panel_.node, text_bytes(record));
  const Notice notice = tell(operation, outcome);
  if (notice.message == success_of(operation)) show_record(text_bytes(record));
  return notice;
}

Notice DefinitionUtility::list() {
  NameList& list = panel_.list;
  if (!answered_panel_.blank()) {
    const std::size_t line = list.scroll.first_line + header_.SDBCROW;
    if (!entered() || line >= std::size(list.names) || list.names[line].blank())
      return {.field = profile_.name_field};
    panel_.name = list.names[line];
    return inquire();
  }
  std::ranges::fill(list.names, "");
  list.scroll = {};
  if (const Result failure = queue().list(panel_.node, panel_.name, list.names)) return {failure};
  ask_on(list_panel);
  return {};
}

Notice DefinitionUtility::file_operations() try {
  if (answered_panel_.blank()) {
    panel_.file_choice = FileChoice::import;
    ask_on(profile_.file_panel);
    return {};
  }
  const ExportFile file(panel_.name, profile_.extension, profile_.kind);
  const auto done = [this](Result message) { return Notice{message, {profile_.kind}, profile_.name_field}; };
  switch (entered() ? panel_.file_choice.get() : FileChoice::none) {
    case FileChoice::import:
      show_record(text_bytes(record_of(file.read(image_length()))));
      return done(rc::item_read);
    case FileChoice::export_new:
      file.require_absent();
      file.create(image_of(checked_record(Purpose::export_file)));
      return done(rc::item_added);
    case FileChoice::replace: {
      const std::string image = image_of(checked_record(Purpose::export_file));
      file.remove();
      file.create(image);
      return done(rc::item_changed);
    }
    case FileChoice::remove:
      file.remove();
      return done(rc::item_erased);
    default:
      return {.field = profile_.name_field};
  }
} catch (Refusal& refusal) {
  if (refusal.field.empty()) refusal.field = profile_.name_field;
  throw;
}

Notice DefinitionUtility::print() {
  if (answered_panel_.blank()) {
    const NodeSegment& node = *locate_segment<NodeSegment>();
    panel_.print = {node.default_spooler.view(), node.default_printer.view()};
    ask_on(screen::panel::VNOIPC02);
    return {};
  }
  if (!entered()) return {.field = profile_.name_field};
  const ReportTexts labels(message_file::labels, report_labels_end);
  Report report(name(), profile_.report, labels, {Layout::no_label, Layout::no_label, profile_.report_title},
                {panel_.print.spooler, panel_.print.printer});
  Layout layout;
  lay_out(layout);
  report.add(layout);
  const Result failure = report.finish();
  return {failure != rc::ok ? failure : rc::report_printed, {}, profile_.name_field};
}

Notice DefinitionUtility::tell(std::uint16_t operation, Outcome outcome) const {
  const auto notice = [this](Result message, std::vector<LogInsert> inserts = {}) {
    return Notice{message, std::move(inserts), profile_.name_field};
  };
  switch (outcome.kind) {
    case Outcome::done:
      return notice(success_of(operation), {profile_.kind});
    case Outcome::duplicate:
      return notice(msg::definition_exists);
    case Outcome::not_found:
      return notice(msg::no_such_definition);
    case Outcome::not_held:
      return notice(msg::definition_request_failed, {operation, term::not_read_first});
    default:
      break;
  }

  const std::string result = std::to_string(outcome.result);
  const bool hold_failed = outcome.kind == Outcome::hold_failed;
  if (outcome.result == rc::bad_argument) {
    log_error(rc::bad_argument);
  } else if (hold_failed && is_in_use(outcome.result)) {
    // Another operator's hold is no fault.
  } else if (outcome.kind == Outcome::release_failed || (hold_failed && operation == term::add)) {
    log_error(msg::hold_failed, {operation, result});
  } else {
    log_error(msg::definition_queue_failed, {profile_.queue_term, operation, result});
  }

  const bool stored =
      outcome.kind != Outcome::failed && (operation == term::add || operation == term::change);
  if (stored) return notice(success_of(operation), {profile_.kind});
  const std::uint16_t reason = outcome.result == rc::bad_argument ? term::bad_request
                               : is_in_use(outcome.result)        ? term::in_use
                                                                  : term::see_log;
  return notice(msg::definition_request_failed, {operation, reason});
}

void DefinitionUtility::log_error(Result message, std::vector<LogInsert> inserts) const {
  log(input_->MSGTYPE, message, {.origin = session_, .inserts = std::move(inserts)});
}

void DefinitionUtility::answer(const Notice& notice) {
  set_answer_flags(panel_.flags.bits, carried_.pending != 0);
  if (!notice.field.empty()) put_cursor(header_, notice.field, notice.row);
  std::vector<Insert> inserts;
  for (const LogInsert& insert : notice.inserts) {
    const auto* text = std::get_if<std::string>(&insert);
    inserts.push_back(text ? Insert::text(text->c_str()) : Insert::message(std::get<std::uint16_t>(insert)));
  }
  header_.SDBMSGF = "";
  header_.SDBMSGNO = notice.message;
  header_.SDBINSCNT = inserts.size();
  header_.SDBPDLEN = transferring_ ? 0 : panel_.bytes.size();
  header_.SDBCALEN = sizeof carried_;

  TemplateOptions layout = panel_.layout.options();
  const Result failure =
      answer_screen(*input_, {&header_, panel_.bytes.data(), &carried_, inserts.data()}, &layout);
  if (failure == rc::unknown_body_kind) {
    end_session();
  } else if (failure != rc::ok) {
    log_error(rc::screen_not_exchanged, {session_, std::to_string(failure)});
  }
}

}  // namespace qel::definitions
