/*
 * Prepares the session to show one view, from the name of the next view and the last answer, if
 * there is one. run() brings in the view record, then the panel table with its panel and keys,
 * then the field values, and last the message and cursor. Names in the answer go before those in
 * the view. Panel tables and data definitions are read only when their names differ from those
 * held. A failure leaves through fail() before the next view becomes the current one. All steps
 * share the session context.
 */
#include "operator/qeloir01/view_cycle.h"

#include "operator/definitions/placement.h"
#include "operator/qeloilib/exchange.h"
#include "operator/qeloilib/keys.h"
#include "operator/qeloilib/panels.h"
#include "operator/qeloilib/reporting.h"
#include "operator/qeloilib/texts.h"
#include "operator/qeloilib/views.h"
#include "qel/security.h"

namespace qel::oi {
namespace {

using namespace definitions;

// Fields have 16-bit offsets and lengths.
constexpr std::size_t longest_panel_data = 2 * UINT16_MAX;

}  // namespace

void ViewCycle::run() {
  Variables& variables = context_.variables;
  Conversation& conversation = context_.conversation;
  conversation.function = ScreenFunction::input;
  // variables.view still holds the view of the last run. The same view with an open conversation
  // therefore skips enter_view, and with it the reading of the record and the access check.
  conversation.first_input = context_.next_view != variables.view || !conversation.open;
  if (conversation.first_input) enter_view();

  const ViewRecord& view = context_.view;
  // Gives the name in the answer's header, or the view's own when there is no answer or the name
  // there is blank.
  const auto chosen = [this](Name ScreenHeader::*named, const Name& otherwise) {
    return answer_ && !(answer_->header.*named).blank() ? answer_->header.*named : otherwise;
  };
  // Must precede fill_buffers, which binds fields to the panel loaded here.
  use_panel_table(chosen(&ScreenHeader::SDBPTBL, view.panel_table));
  fill_buffers(chosen(&ScreenHeader::SDBDDEF, view.data_definition));

  variables.message = answer_ ? OIF900(context_, *answer_) : "";
  NULL2BLANK(variables.message);
  take_cursor();
  // Replaces the values that enter_view may just have taken from the view record.
  if (answer_) {
    variables.refresh_seconds = answer_->header.SDBREFR;
    context_.beeps = std::min<int>(answer_->header.SDBBEEP, most_beeps);
  }
  GETFLAGS(context_);
  // Only a view reached without an answer, and not by a % command, changes the stack. The home
  // view empties the way back instead of adding to it.
  if (!answer_ && variables.command[0] != '%') {
    VIEWSTACK(context_, context_.next_view == context_.stack.home() ? StackMove::reset : StackMove::push);
  }
  // Dropped only now, since the steps above read names, panel data, message and cursor from it.
  answer_.reset();
  variables.action_choice = variables.menu_choice = 0;
  variables.command_line = "";
  context_.data_changed = context_.command_line_used = false;
  // Set last, so that whoever watches the block sees the new name only when the view has been
  // loaded.
  context_.block.view = variables.view = context_.next_view;
}

// Callers must name the record type, which cannot be deduced; it supplies the queue's name for the
// log.
template <class Record>
void ViewCycle::log_unread(std::uint16_t kind, const Name& name, Result failure) {
  log(context_, MessageType::tq_read, msg::definition_not_read,
      {kind, name.str(), resource_name(Record::queue), decimal(failure)});
}

// Works on a local record and puts it into the context only after the access check, so a refused
// view does not replace the present one.
void ViewCycle::enter_view() {
  const Name& name = context_.next_view;
  trace_if_on(context_, Note::view_entered, {name.str()});
  ViewRecord view;
  if (const Result failure = queues_.read(name, view)) {
    // A view that does not exist is the operator's mistake and is not logged; any other failure
    // is.
    if (failure == rc::no_such_key) fail(context_, msg::no_view, {name_as_typed(name)});
    log_unread<ViewRecord>(term::view, name, failure);
    fail(context_, msg::view_unreadable, {name.str()});
  }
  check_access(view);
  for (Name* text : {&view.panel_table, &view.data_definition, &view.cursor_field}) NULL2BLANK(*text);
  NULL2BLANK(view.destination);
  trace_if_on(context_, Note::destination, {view.destination.str()});

  context_.view = view;
  // A negative number in the record counts as none: -1 gives 0 beeps, and likewise no refresh
  // below.
  context_.beeps = std::clamp<int>(view.beeps, 0, most_beeps);
  Variables& variables = context_.variables;
  variables.refresh_seconds = std::max<int>(view.refresh_seconds, 0);
  // A description that begins with a space is taken as already laid out; any other is centred in
  // the title's width.
  variables.title = view.description[0] == ' ' ? view.description.str()
                                               : CENTER(view.description.raw(), variables.title.size());
}

// A name typed on the command line may be longer than a view's name: it is shown as far as the notice has
// room for it.
std::string ViewCycle::name_as_typed(const Name& name) {
  // The command is used only if its first word, cut to a name's length, is this very name.
  // Otherwise the name came from elsewhere and is shown as it is.
  const std::string_view command = context_.variables.command.raw();
  const std::string_view word = command.substr(0, command.find(' '));
  if (!context_.command_line_used || Name(word) != name) return name.str();
  // Tries the whole word first and drops one character at a time until the notice fits. At a
  // name's length it stops and falls back on the name.
  for (std::size_t length = word.size(); length > Name::size(); --length) {
    std::string shown(word.substr(0, length));
    if (fits_notice(message_text(context_, msg::no_view, {shown}))) return shown;
  }
  return name.str();
}

void ViewCycle::check_access(const ViewRecord& view) {
  if (!context_.security_active()) {
    // Without active security only typing can be barred: a view with command_entry set to no still
    // opens from a menu.
    const bool typed = context_.command_line_used && Name(context_.variables.command.raw()) == view.name;
    if (typed && view.command_entry == no) fail(context_, msg::view_refused, {view.name.str()});
    return;
  }
  Call block = context_.call(security_server);
  AccessRequest request{.user = context_.variables.user.view(), .name = view.name.view()};
  const Result refusal = QEL_SECU(&block, &request);
  if (refusal == rc::ok) return;
  log(context_, MessageType::security, msg::call_failed,
      {term::access_check, term::security_server, decimal(refusal)});
  // From another view the operator can go on elsewhere. Without the home view there is nowhere to
  // go, so the user is logged off first.
  if (view.name != context_.stack.home()) fail(context_, msg::view_refused, {view.name.str()});
  LOGOFF(context_);
  fail(context_, msg::home_view_refused, {view.name.str()});
}

// A name for which there is no panel table is that of a panel.
void ViewCycle::use_panel_table(const Name& name) {
  // A blank name never counts as already loaded, even if the table held is blank too.
  if (name == context_.panel_table.name && !name.blank()) return;
  trace_if_on(context_, Note::panel_table, {name.str()});
  PanelTableRecord table;
  const Result failure = queues_.read(name, table);
  if (failure != rc::ok && failure != rc::no_such_key) {
    log_unread<PanelTableRecord>(term::panel_table, name, failure);
    fail(context_, msg::panel_table_unreadable, {name.str()});
  }
  if (failure == rc::no_such_key) table = {.name = name, .panel = name, .key_set = context_.key_set.name};
  context_.panel_table = table;
  context_.panel_to_show = table.panel;
  if (failure == rc::ok) SETLIB(context_, table.libraries.view());

  // A panel that is already on the screen is not loaded again.
  if (table.panel != context_.panel_on_screen) {
    if (const DialogCode code = OPTIMIZE(context_, table.panel.view())) {
      fail(context_, code == dialog_code::not_found ? msg::no_panel : msg::panel_damaged,
           {table.panel.str()});
    }
  }
  use_key_set_named(table.key_set);
}

void ViewCycle::use_key_set_named(const Name& name) {
  if (name.blank()) return use_key_set(context_, default_key_set());
  if (name == context_.key_set.name) return;
  trace_if_on(context_, Note::key_set, {name.str()});
  KeySetRecord keys;
  if (const Result failure = queues_.read(name, keys)) {
    log_unread<KeySetRecord>(term::key_set, name, failure);
    keys = default_key_set();
    // The default keys take the name that was wanted, so the next call finds it in use and does
    // not read and log the same failure again.
    keys.name = name;
  }
  use_key_set(context_, keys);
}

PanelData ViewCycle::read_data_definition(const Name& name) {
  trace_if_on(context_, Note::data_definition, {name.str()});
  PanelData data{.name = name};
  std::size_t field_count = 0;
  // Record 0 is always read, as it tells how many fields there are; more follow until that many
  // are held. One field more than most_fields takes records 0 and 1.
  for (unsigned number = 0; number == 0 || data.fields.size() < field_count; ++number) {
    DataRecord record;
    if (const Result failure = queues_.read(DataKey(name, number), record)) {
      // Only a missing record 0 means that there is no such definition; a gap later on makes it
      // unreadable.
      if (number == 0 && failure == rc::no_such_key) fail(context_, msg::no_data_definition, {name.str()});
      log(context_, MessageType::tq_read, msg::data_record_not_read,
          {decimal(number), name.str(), decimal(failure)});
      fail(context_, msg::data_definition_unreadable, {name.str()});
    }
    if (number == 0) {
      field_count = record.field_count;
      data.length = record.data_length;
      if (data.length > longest_panel_data) fail(context_, msg::data_definition_unusable, {name.str()});
    }
    // The last record may be partly filled, so no more than the fields still due are taken from
    // it.
    const std::size_t here = std::min(field_count - data.fields.size(), DataRecord::most_fields);
    for (const FieldDescription& field : std::span(record.fields, here)) {
      if (data.add(field)) continue;
      log(context_, terminal_work, msg::field_beyond_data, {field.name.str(), name.str()});
      fail(context_, msg::data_definition_unusable, {name.str()});
    }
  }
  // An answer without panel data is accepted; one that brings some must cover the whole
  // definition.
  if (answer_ && !answer_->panel.empty() && answer_->panel.size() < data.length) {
    log(context_, MessageType::screen_input, msg::panel_data_too_short,
        {name.str(), decimal(data.length), decimal(answer_->panel.size())});
    fail(context_, msg::data_definition_unusable, {name.str()});
  }
  trace_if_on(context_, Note::data_definition_read, {decimal(field_count), decimal(data.length)});
  return data;
}

void ViewCycle::fill_buffers(const Name& data_definition) {
  PanelData& data = context_.data;
  Conversation& conversation = context_.conversation;
  if (data_definition != data.name) {
    // Read before the old data is dropped, so a definition that cannot be read leaves the present
    // one in place.
    PanelData next = data_definition.blank() ? PanelData() : read_data_definition(data_definition);
    drop_panel_data(context_);
    data = std::move(next);
  }

  const std::string_view returned = answer_ ? answer_->panel : std::string_view();
  conversation.carried = answer_ ? answer_->carried : "";
  // On first input the length is that of the definition, or 0 if the view wants no buffer. Later
  // it is whatever the answer returned, even none.
  conversation.panel_length = !conversation.first_input            ? returned.size()
                              : context_.view.create_buffer == yes ? data.length
                                                                   : 0;
  // Fields are bound to addresses inside values. If resize moves that storage, they must be bound
  // again; if not, the bindings still hold.
  const char* bound_to = data.values.data();
  data.resize(conversation.panel_length);
  returned.copy(data.values.data(), data.values.size());
  if (data.values.data() != bound_to) bind_fields();
  data.ITODISP();
  trace_if_on(context_, Note::sizes,
              {decimal(conversation.panel_length), decimal(conversation.carried.size())});
}

void ViewCycle::bind_fields() {
  PanelData& data = context_.data;
  const auto unbound = std::ranges::find_if_not(
      data.fields, [this](const FieldEntry& field) { return PANLFIELD(context_, field); });
  if (unbound != data.fields.end()) {
    // The first field refused and those after it are not bound. They are removed before failing,
    // so the list holds bound fields only.
    data.fields.erase(unbound, data.fields.end());
    fail(context_, msg::data_definition_unusable, {data.name.str()});
  }
  trace_if_on(context_, Note::variables_sized, {decimal(data.values.size()), decimal(data.display.size())});
}

void ViewCycle::take_cursor() {
  Cursor& cursor = context_.variables.cursor;
  // Row and position count only together with a field name; without one the view's own cursor is
  // used whole.
  if (answer_ && !answer_->header.SDBCFLD.blank()) {
    cursor = {answer_->header.SDBCFLD, answer_->header.SDBCROW, answer_->header.SDBCPOS};
    return trace_if_on(context_, Note::cursor_from_answer, {cursor.field.str()});
  }
  const ViewRecord& view = context_.view;
  cursor = {view.cursor_field, static_cast<std::uint16_t>(view.cursor_row),
            static_cast<std::uint16_t>(view.cursor_position)};
  trace_if_on(context_, cursor.field.blank() ? Note::no_cursor : Note::cursor_from_view,
              {cursor.field.str()});
}

}  // namespace qel::oi
