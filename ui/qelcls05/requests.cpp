// The request entries: each checks its records, writes its request and sends it to the UI resource
// through the UI definition's block, and takes the answer apart.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "qel/messaging.h"
#include "qel/nls.h"
#include "qel/ui/msg.h"
#include "ui/qelcls05/fields.h"

namespace qel::ui {
namespace {

// The lowest panel number that panel_check lets through: 33 passes and 32 is refused.
constexpr std::uint16_t first_panel = 33;
// The limit covers the length word too, as that counts itself: 50000 passes and 50001 is refused.
constexpr std::uint16_t most_user_data = 50'000;
// What QEL_GTCP gives when there is no country information; prepare refuses the request then, as
// texts could not be converted from a known code page.
constexpr std::uint16_t no_country = 1;

// The view points into the vector, so it holds only until bytes are added to that or it goes away.
ByteView as_view(const std::vector<std::byte>& bytes) { return {bytes.data(), bytes.size()}; }

// A null pointer becomes an empty text here, as a string_view must not be made from one.
std::string_view text_of(const Far<const char>& text) { return text ? std::string_view(text.get()) : ""; }

// Turns a field of fixed width, which need not end in a zero, into a string. The width has to stay
// below 64, the size of the buffer; strnlen ends the text at its first zero and at the latest at
// the width.
std::string field_text(const char* field, std::size_t width) {
  char text[64]{};
  QEL_NULL_TERM(text, field, static_cast<std::int16_t>(width), FieldForm::terminated);
  return std::string(text, strnlen(text, width));
}

// What every request needs before it is written.
struct Prepared {
  // Filled by prepare. The partner's page stays 0 while connecting, until the connect knows its UI
  // resource and resolves it, and the block of the UI definition is set only when the search
  // succeeds.
  std::uint16_t own_page = 0;
  std::uint16_t partner_page = 0;
  DirectoryEntry* uicb = nullptr;
};

// Each failure is put into the block as well as returned, so callers may simply hand on
// block->result. With `connecting` set, the definition need not be started and no partner is
// resolved: which UI resource serves the connection is known only once the definition has been
// started.
Result prepare(ParameterBlock& block, const ConnectionRecord& connection, Prepared& prepared,
               bool connecting) {
  prepared.own_page = QEL_GTCP();
  if (prepared.own_page == no_country) return conclude(block, rc::no_country_information);
  DirectoryEntry* own = nullptr;
  // The validation returns with the entry's lock held. Adopting that lock in a block of its own,
  // just below, gives it back at once, as nothing of the entry is needed here.
  if (const Result failure = QEL_VALIDATE(block.caller, block.caller->name, Validation::own, &own, nullptr))
    return conclude(block, failure, failure);
  { const Locked validated(std::adopt_lock, own->lock); }
  // The result tells that there is no UI definition, and the reason keeps why the search failed.
  if (const Result failure = UI_FIND_UICB(block.target->name, &prepared.uicb))
    return conclude(block, msg::no_ui_definition, failure);
  if (!connecting && !prepared.uicb->started()) return conclude(block, rc::partner_not_started);
  if (!connecting) {
    // Needed for the call but not used further: whether a body is converted follows the flag that
    // the connection record has held since the connect. Only the partner's code page is taken from
    // here.
    std::uint16_t conversion = 0;
    UI_RESOLVE_RES2(connection.ui_resource.data(), &conversion, &prepared.partner_page);
  }
  return rc::ok;
}

// The body of a request on a connection, begun with the connection's handle and the UICB's name; empty
// when the preparations failed, which the block then says.
std::optional<BodyWriter> begin_body(ParameterBlock& block, const ConnectionRecord& connection,
                                     Prepared& prepared) {
  // An empty optional tells the caller only that it failed; the result to return is already in the
  // block.
  if (prepare(block, connection, prepared, false) != rc::ok) return std::nullopt;
  BodyWriter body(connection.conversion != 0, prepared.own_page, prepared.partner_page);
  body.dword(connection.handle);
  body.text(prepared.uicb->name.view(), Name18::size());
  return body;
}

// Sends the body to the connection's UI resource and waits as the block says. The answer, if one came
// while waiting, goes to `answer`.
Result send(ParameterBlock& block, const ConnectionRecord& connection, MessageType type, BodyWriter& body,
            void* record, Message& answer) {
  // Finds out whether the UI resource can be reached before a message is made for it. The queue
  // comes back locked, and that lock is given back straight away so that it isn't held while
  // waiting for the answer.
  DirectoryEntry *queue = nullptr, *addressee = nullptr;
  if (const Result failure =
          QEL_VALIDATE(nullptr, connection.ui_resource.data(), Validation::application, &queue, &addressee))
    return conclude(block, msg::ui_resource_unreachable, failure);
  { const Locked validated(std::adopt_lock, queue->lock); }
  Message request =
      new_message(type, block.caller->view(), connection.ui_resource.view(), as_view(body.bytes()));
  if (!request) return conclude(block, rc::no_memory);
  // Has to be set before the transaction, which takes the message over; nothing may touch the
  // request after the move.
  request->MSGFLAGS.set(MessageFlag::answer_wanted);
  return transact(block, std::move(request), record, &answer);
}

// The start of every entry: a block, with its result cleared and the request's type.
bool opened(ParameterBlock* block, MessageType type) {
  // Without a block there is nowhere to put a result, so the entries return bad_argument
  // themselves. Clearing the result lets a caller use one block for many calls without an old
  // result or reason showing through.
  if (!block) return false;
  conclude(*block, rc::ok);
  block->type = type;
  return true;
}

// Sends a request whose answer carries nothing to take apart.
Result send_only(ParameterBlock& block, const ConnectionRecord& connection, MessageType type,
                 BodyWriter& body, void* record) {
  // The answer is dropped on return, but a refusal by the UI resource still reaches the caller
  // through the result of the transaction.
  Message answer;
  return send(block, connection, type, body, record, answer);
}

// The UI definition that answered no longer counts this use; the last one ends its start.
Result give_back_use(std::string_view uicb_name) {
  // Called with the name of the answer's sender. The count and the start of the definition change
  // under one lock, so no connect can add its use between the lowering to 0 and the purge.
  DirectoryEntry* uicb = nullptr;
  const RESNAME name(uicb_name);
  if (const Result failure = UI_FIND_UICB(name.data(), &uicb)) return failure;
  const Locked lock(uicb->lock);
  auto* definition = uicb->live<UiDefinitionRecord>();
  // A count already at 0 stays there instead of wrapping round to a huge number, which would keep
  // the definition started for good.
  if (definition->connections > 0) definition->connections = definition->connections - 1;
  return definition->connections == 0 ? QEL_PURGE_CB(uicb) : rc::ok;
}

// The common checks of requests that name a panel. The record comes first as the handle is read
// through it; a bad panel number is reported only on a connection that has a handle.
Result panel_check(ParameterBlock& block, const Far<ConnectionRecord>& connection, std::uint16_t panel) {
  if (!connection) return conclude(block, msg::no_connection_record);
  if (connection->handle == 0) return conclude(block, msg::not_connected);
  if (panel < first_panel) return conclude(block, msg::bad_panel);
  return rc::ok;
}

}  // namespace

// Searches the directory by name and follows an alias one step to its owner. An alias whose owner
// is itself an alias therefore ends as wrong_kind. `uicb` is written only on success, so a
// caller's pointer keeps its value when the search fails.
extern "C" Result UI_FIND_UICB(const char* name, DirectoryEntry** uicb) noexcept {
  DirectoryEntry* entry = nullptr;
  if (const Result failure = QEL_SRCH_RD(name, Search::own, &entry)) return failure;
  if (entry->kind == Kind::alias) {
    entry = entry->owner.get();
    if (!entry) return rc::dangling_alias;
  }
  if (entry->kind != Kind::ui_definition) return rc::wrong_kind;
  *uicb = entry;
  return rc::ok;
}

// Either target may be null. The conversion is cleared before the partner is looked up, so a
// failure reads as no conversion, while the code page is left as the caller had it.
extern "C" Result UI_RESOLVE_RES2(const char* name, std::uint16_t* conversion,
                                  std::uint16_t* code_page) noexcept {
  std::uint16_t page = 0, form = 0, needs = 0;
  if (conversion) *conversion = 0;
  if (const Result failure = QEL_RESOLVE_RES(name, &page, &form, &needs)) return failure;
  if (conversion) *conversion = needs;
  if (code_page) *code_page = page;
  return rc::ok;
}

extern "C" Result UI_RESOLVE_RES(const char* name, std::uint16_t* conversion) noexcept {
  return UI_RESOLVE_RES2(name, conversion, nullptr);
}

// Takes apart the answer to a connect, also for a caller that did not wait for it. A refusal, or
// an answer whose handle is 0, gives back the use that QEL_UI_CONNECT had counted, so callers must
// not lower the count again for an answer that came.
extern "C" Result UI_CONNECT_RESPONSE(std::uint16_t conversion, MessageHeader* answer,
                                      ConnectionRecord* connection) noexcept {
  BodyReader reader(answer->data(), conversion != 0, answer->MSGCODEPAGE, QEL_GTCP());
  std::uint32_t handle = 0;
  reader.dword(handle);
  // The handle of a refused connect is set to 0 whatever the body holds, so that later requests on
  // this record stop at their check for a connection.
  if (connection) connection->handle = answer->MSGRC == rc::ok ? handle : 0;
  if (answer->MSGRC != rc::ok || handle == 0) {
    give_back_use(answer->MSGSRC.view());
    return answer->MSGRC != rc::ok ? answer->MSGRC.get() : msg::request_failed;
  }
  return rc::ok;
}

// Gives back the use that the connect counted. The handle in the connection record is not touched
// here; QEL_UI_DISCONNECT clears it after this call.
extern "C" Result UI_DISCONNECT_RESPONSE(MessageHeader* answer) noexcept {
  return give_back_use(answer->MSGSRC.view());
}

// Counts a use of the UI definition, starting it if need be, and only then asks its UI resource
// for a connection. From there on each way out has to settle that use: kept after success or while
// the answer is still to come, given back otherwise.
extern "C" Result QEL_UI_CONNECT(ParameterBlock* block, ConnectionRecord* connection) noexcept {
  if (!opened(block, connect_request)) return rc::bad_argument;
  if (!connection) return conclude(*block, msg::no_connection_record);
  // From here on a failure leaves the record without a handle, even if it held one from an earlier
  // connection.
  connection->handle = 0;
  Prepared prepared;
  if (const Result failure = prepare(*block, *connection, prepared, true)) return failure;
  DirectoryEntry* uicb = prepared.uicb;
  const auto add_use = [](DirectoryEntry& entry) {
    auto* definition = entry.live<UiDefinitionRecord>();
    definition->connections = definition->connections + 1;
  };
  {
    // The use is counted before the request goes out. Were another application to disconnect
    // meanwhile, the count would fall from 2 to 1 and the definition would stay started; without
    // this use it would fall to 0 and be purged.
    Locked lock(uicb->lock);
    if (uicb->started()) {
      add_use(*uicb);
    } else {
      // The validation starts the definition and returns with the entry's lock held, so this lock
      // is let go first and the one that comes back is adopted.
      lock.unlock();
      DirectoryEntry* locked = nullptr;
      if (const Result failure =
              QEL_VALIDATE(block->target, uicb->name.data(), Validation::ui_definition, &locked, nullptr))
        return conclude(*block, msg::ui_definition_not_started, failure);
      const Locked started(std::adopt_lock, locked->lock);
      add_use(*locked);
    }
  }
  const UiDefinitionRecord definition = *uicb->live<UiDefinitionRecord>();
  // The resource that owns the started definition is the partner. Its name and the conversion go
  // into the connection record, where all later requests of this connection find them.
  connection->ui_resource = Name18::terminated(definition.owner.view());
  std::uint16_t conversion = 0;
  UI_RESOLVE_RES2(connection->ui_resource.data(), &conversion, &prepared.partner_page);
  connection->conversion = conversion;

  BodyWriter body(conversion != 0, prepared.own_page, prepared.partner_page);
  // There is no handle yet to send. The address of the connection record follows as a token and is
  // remembered before the request is sent, so that an indication naming it is recognised however
  // soon it comes.
  body.dword(0);
  body.dword(Far<ConnectionRecord>(connection).value());
  remember_token(TokenKind::connection, Far<ConnectionRecord>(connection).value());
  Result written = body.text(uicb->name.view(), Name18::size());
  body.word(file_sets_given);
  body.word(file_sets_given);
  // The first text that fails stops the writing of further texts and its result is kept. The words
  // are still added, which does no harm, as a body with a failed text is never sent.
  const auto write_set = [&](const UiFileSet& set) {
    body.word(set.word);
    for (const UiFile& file : set.files) {
      if (!written) written = body.text(field_text(file.directory.data(), file.directory.size()), 33);
      if (!written) written = body.text(field_text(file.name.data(), file.name.size()), 13);
    }
  };
  write_set(definition.set_a);
  write_set(definition.set_b);
  // Each field in the body is one byte wider than the text can be, 33 for 32 and 13 for 12, so a
  // zero is left behind even a full one.
  if (!written) written = body.text(field_text(definition.library.directory.data(), 32), 33);
  if (!written) written = body.text(field_text(definition.library.name.data(), 12), 13);
  // A further name that begins with a zero or a blank counts as not given.
  const bool further = definition.further_name[0] != '\0' && definition.further_name[0] != ' ';
  if (!written)
    written = body.text(further ? field_text(definition.further_name.data(), 17) : "", Name18::size());
  const ApplicationName* name = connection->name.get();
  if (!written) written = body.text_item(name ? name->id.get() : 0, name ? text_of(name->text) : "");

  Result result = written;
  Message answer;
  if (result == rc::ok) result = send(*block, *connection, connect_request, body, connection, answer);
  // With an answer, UI_CONNECT_RESPONSE has already settled the use, so the count is lowered only
  // in the other branch, for a request that was not written or sent or got no answer. When the
  // call did not wait, the use stays counted until the answer is taken apart.
  if (answer) {
    result = UI_CONNECT_RESPONSE(conversion, answer.get(), connection);
    conclude(*block, result, answer->MSGREASON);
  } else if (result != rc::sent_without_waiting) {
    const Locked lock(uicb->lock);
    auto* live = uicb->live<UiDefinitionRecord>();
    if (live->connections > 0) live->connections = live->connections - 1;
  }
  if (result != rc::sent_without_waiting) {
    const Locked lock(uicb->lock);
    // If this was the only use, it has gone from 1 to 0 and the start made for it ends. With
    // another application connected, the count is still 1 or more and the definition stays.
    if (uicb->live<UiDefinitionRecord>()->connections == 0) QEL_PURGE_CB(uicb);
  }
  return block->result = result;
}

// A leading word tells the kinds apart: the number 7 becomes insert_number and 7, the text "Bolts"
// becomes insert_text and six bytes with its zero. When an insert fails, those before it are
// already in the body, so callers must give that body up and not send it.
Result write_inserts(BodyWriter& body, const InsertItem* inserts, std::uint16_t count) {
  for (const InsertItem& insert : std::span(inserts, count)) {
    if (insert.number != 0) {
      body.word(insert_number);
      body.word(insert.number);
    } else if (insert.text) {
      body.word(insert_text);
      if (const Result failure = body.text(insert.text.get(), std::strlen(insert.text.get()) + 1))
        return failure;
    } else {
      return msg::no_inserts;
    }
  }
  return rc::ok;
}

// An answer too short for the word leaves the record as it was, and a null record is passed over;
// neither changes the result.
extern "C" Result UI_DISPLAY_MSG_RESPONSE(std::uint16_t conversion, MessageHeader* answer,
                                          DisplayMessageRecord* record) noexcept {
  BodyReader reader(answer->data(), conversion != 0, answer->MSGCODEPAGE, QEL_GTCP());
  std::uint16_t word = 0;
  if (record && reader.word(word)) record->answer = word;
  return rc::ok;
}

// Doesn't use begin_body, because here a word of the record goes ahead of the handle and the name.
// What that would do is therefore written out, from the preparations to the name.
extern "C" Result QEL_UI_DISPLAY_MSG(ParameterBlock* block, DisplayMessageRecord* record) noexcept {
  if (!opened(block, message_request)) return rc::bad_argument;
  if (!record) return conclude(*block, msg::no_message_record);
  // A count without a list is refused before write_inserts would read through the null pointer.
  if (record->insert_count != 0 && !record->inserts) return conclude(*block, msg::no_inserts);
  if (record->insert_count > most_inserts) return conclude(*block, msg::too_many_inserts);
  if (const Result failure = panel_check(*block, record->connection, record->panel)) return failure;
  ConnectionRecord& connection = *record->connection;
  Prepared prepared;
  if (prepare(*block, connection, prepared, false) != rc::ok) return block->result;
  BodyWriter body(connection.conversion != 0, prepared.own_page, prepared.partner_page);
  body.word(record->answer);
  body.dword(connection.handle);
  body.text(prepared.uicb->name.view(), Name18::size());
  body.word(record->number);
  body.word(record->panel);
  body.dword(record->value);
  body.word(record->word);
  body.dword(record->second_value);
  body.dword(0);
  body.dword(0);
  body.word(0);
  body.word(record->insert_count);
  if (const Result failure = write_inserts(body, record->inserts.get(), record->insert_count))
    return conclude(*block, failure);
  Message answer;
  const Result result = send(*block, connection, message_request, body, record, answer);
  // Only a successful answer holds what the user chose. Whether it needs converting is taken from
  // the answer's own header, not from the connection's flag, and any value other than 0 there
  // counts as yes.
  if (answer && answer->MSGRC == rc::ok)
    UI_DISPLAY_MSG_RESPONSE(answer->MSGARCH != 0 ? 1 : 0, answer.get(), record);
  return block->result = result;
}

extern "C" Result QEL_UI_ALERT_IND(ParameterBlock* block, AlertIndicationRecord* record) noexcept {
  if (!opened(block, alert_request)) return rc::bad_argument;
  if (!record) return conclude(*block, msg::no_alert_record);
  // Kind 1 asks for indications and needs both exits and the action record; kind 0 needs none of
  // them. Any other kind is refused only after the checks of inserts and connection, so a record
  // with several errors reports those first.
  const bool indicating = record->kind == 1;
  if (indicating && !record->exits[0]) return conclude(*block, msg::no_first_alert_exit);
  if (indicating && !record->exits[1]) return conclude(*block, msg::no_second_alert_exit);
  if (indicating && !record->action_record) return conclude(*block, msg::no_alert_action_record);
  // The list and its count have to agree in both directions: a list with count 0 is refused just
  // as a count without a list.
  if (record->inserts && record->insert_count == 0) return conclude(*block, msg::no_insert_count);
  if (!record->inserts && record->insert_count != 0) return conclude(*block, msg::no_inserts);
  if (record->insert_count > most_inserts) return conclude(*block, msg::too_many_inserts);
  if (!record->connection) return conclude(*block, msg::no_connection_record);
  ConnectionRecord& connection = *record->connection;
  if (connection.handle == 0) return conclude(*block, msg::not_connected);
  if (record->kind != 0 && !indicating) return conclude(*block, msg::bad_indication);
  Prepared prepared;
  std::optional<BodyWriter> body = begin_body(*block, connection, prepared);
  if (!body) return block->result;
  body->word(record->kind);
  // The exits travel as plain numbers and are not called here; an indication brings them back to
  // this process, which then looks them up among its remembered tokens.
  for (const Far<void>& exit : record->exits) body->dword(exit.value());
  body->dword(record->action_record.value());
  body->word(record->insert_count);
  if (const Result failure = write_inserts(*body, record->inserts.get(), record->insert_count))
    return conclude(*block, failure);
  // Remembered before the request is sent, as an indication could arrive as soon as the UI
  // resource has it.
  remember_token(TokenKind::alert_exit, record->exits[0].value());
  remember_token(TokenKind::alert_exit, record->exits[1].value());
  remember_token(TokenKind::alert_record, record->action_record.value());
  return send_only(*block, connection, alert_request, *body, record);
}

// The handle is cleared and the use given back only when a successful answer has come. After a
// refusal, or when the call did not wait, the record keeps its handle; a later answer is then for
// UI_DISCONNECT_RESPONSE.
extern "C" Result QEL_UI_DISCONNECT(ParameterBlock* block, ConnectionRecord* connection) noexcept {
  if (!opened(block, disconnect_request)) return rc::bad_argument;
  if (!connection) return conclude(*block, msg::no_connection_record);
  if (connection->handle == 0) return conclude(*block, msg::not_connected);
  Prepared prepared;
  std::optional<BodyWriter> body = begin_body(*block, *connection, prepared);
  if (!body) return block->result;
  Message answer;
  const Result result = send(*block, *connection, disconnect_request, *body, connection, answer);
  if (answer && answer->MSGRC == rc::ok) {
    UI_DISCONNECT_RESPONSE(answer.get());
    connection->handle = 0;
  }
  return block->result = result;
}

extern "C" Result QEL_UI_GET_PANEL(ParameterBlock* block, GetPanelRecord* record) noexcept {
  if (!opened(block, get_panel_request)) return rc::bad_argument;
  if (!record) return conclude(*block, msg::no_get_panel_record);
  if (!record->descriptor) return conclude(*block, msg::no_panel_descriptor);
  if (const Result failure = panel_check(*block, record->connection, record->panel)) return failure;
  ConnectionRecord& connection = *record->connection;
  Prepared prepared;
  std::optional<BodyWriter> body = begin_body(*block, connection, prepared);
  if (!body) return block->result;
  PanelDescriptor& descriptor = *record->descriptor;
  // Cleared only after the checks and preparations, so a request refused before this point leaves
  // the descriptor unchanged.
  descriptor.words[0] = 0;
  descriptor.words[1] = 0;
  body->word(record->panel);
  body->word(descriptor.template_id);
  body->word(0);
  body->word(0);
  body->dword(record->values[0]);
  body->dword(record->values[1]);
  // At most 23 characters go into the 24 bytes, so the field ends in a zero even when the
  // descriptor's text fills its place.
  body->text(std::string_view(descriptor.text.data(), strnlen(descriptor.text.data(), 23)), 24);
  body->dword(0);
  body->dword(0);
  return send_only(*block, connection, get_panel_request, *body, record);
}

extern "C" Result QEL_UI_DISPLAY_PANEL(ParameterBlock* block, DisplayPanelRecord* record) noexcept {
  if (!opened(block, display_request)) return rc::bad_argument;
  if (!record) return conclude(*block, msg::no_display_record);
  if (!record->connection) return conclude(*block, msg::no_connection_record);
  if (record->connection->handle == 0) return conclude(*block, msg::not_connected);
  std::uint16_t length = 0;
  if (record->user_data) {
    // The data's first word is their length in bytes, itself included, so 2 is the least possible.
    // It is copied out because the caller's data need not be aligned for a word. Without user data
    // the length stays 0 and nothing follows it in the request.
    std::memcpy(&length, record->user_data.get(), sizeof length);
    if (length < sizeof length || length > most_user_data) return conclude(*block, msg::bad_user_data);
  }
  if (const Result failure = panel_check(*block, record->connection, record->panel)) return failure;
  ConnectionRecord& connection = *record->connection;
  Prepared prepared;
  std::optional<BodyWriter> body = begin_body(*block, connection, prepared);
  if (!body) return block->result;
  body->word(record->panel);
  body->word(record->how);
  body->word(length);
  // Copied as they are even when the partner needs conversion, since only the application knows
  // what its data mean. The length word written before them is converted, the one inside the data
  // is not.
  if (length != 0) body->raw(record->user_data.get(), length);
  return send_only(*block, connection, display_request, *body, record);
}

extern "C" Result QEL_UI_SET_USEREXIT(ParameterBlock* block, UserExitRecord* record) noexcept {
  if (!opened(block, user_exit_request)) return rc::bad_argument;
  if (!record) return conclude(*block, msg::no_user_exit_record);
  if (!record->exit) return conclude(*block, msg::no_user_exit);
  if (!record->event_record) return conclude(*block, msg::no_event_record);
  if (!record->connection) return conclude(*block, msg::no_connection_record);
  if (record->connection->handle == 0) return conclude(*block, msg::not_connected);
  // A single bit outside event::all refuses the whole request; the known events beside it are not
  // set either.
  if ((record->flags & ~event::all) != 0) return conclude(*block, msg::event_not_possible);
  if (const Result failure = panel_check(*block, record->connection, record->panel)) return failure;
  ConnectionRecord& connection = *record->connection;
  Prepared prepared;
  std::optional<BodyWriter> body = begin_body(*block, connection, prepared);
  if (!body) return block->result;
  body->word(record->panel);
  body->word(record->control);
  body->word(record->codes[0]);
  body->word(record->codes[1]);
  body->word(record->flags);
  body->dword(record->exit.value());
  body->dword(record->event_record.value());
  body->dword(record->user_data.value());
  // The three values were written into the body as numbers. Each is remembered under its own kind,
  // so an address given as user data is not accepted as an exit when an event brings it back.
  remember_token(TokenKind::user_exit, record->exit.value());
  remember_token(TokenKind::event_record, record->event_record.value());
  remember_token(TokenKind::user_data, record->user_data.value());
  return send_only(*block, connection, user_exit_request, *body, record);
}

}  // namespace qel::ui
