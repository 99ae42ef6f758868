// The session table, and the control messages.
#include "transport/qelnbr00/sessions.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "runtime/services/delivery.h"

namespace qel::transport {
namespace {

constexpr std::string_view data_only_router = "QELICR00";

// A reason has room for one byte only, so the usual ones stand for a result.
constexpr std::pair<ControlReason, Result> reason_results[] = {
    {ControlReason::none, rc::network_command_failed},
    {ControlReason::table_full, rc::session_table_full},
    {ControlReason::called_name_stopped, rc::network_name_not_found},
    {ControlReason::caller_unknown, rc::network_name_not_found},
    {ControlReason::receiver_not_running, rc::not_running},
    {ControlReason::no_memory, rc::no_transport_memory},
    {ControlReason::displaced, rc::session_table_full},
    {ControlReason::name_stopped, rc::network_name_stopped},
};

Result result_of(ControlReason reason) {
  for (const auto& [listed, result] : reason_results) {
    if (listed == reason) return result;
  }
  return static_cast<Result>(reason);
}

bool joins_nodes(const Session& session) { return !session.flags.has(SessionBit::data_only); }

}  // namespace

void nb_session_touch(Session& session) { session.last_use = static_cast<std::uint32_t>(std::time(nullptr)); }

bool takes_data_only(const DirectoryEntry& receiver) {
  return resource_part(receiver.name) == data_only_router;
}

// As tp_name_check, but any started block of the name will do.
Result Sessions::nb_name_state(DirectoryEntry*& block, const NodeName& name, Side side) const {
  for (DirectoryEntry* named : name_blocks(adapter_, name, side)) {
    block = named;
    if (block->started()) return rc::ok;
  }
  return tp_name_check(block, adapter_, name, side);
}

Session* Sessions::session_where(const std::function<bool(const Session&)>& fits) const {
  const std::vector<Session*> sessions = sessions_of(link_);
  const auto found = std::ranges::find_if(sessions, [&](const Session* session) { return fits(*session); });
  return found != sessions.end() ? *found : nullptr;
}

Session* Sessions::nb_session_by_number(SessionNumber number) const {
  return session_where([number](const Session& session) { return number != 0 && session.number == number; });
}

Session* Sessions::session_by_serial(std::uint32_t serial) const {
  return session_where([serial](const Session& session) { return session.serial == serial; });
}

Result Sessions::nb_session_new(Session*& session, DirectoryEntry& local, DirectoryEntry& partner) {
  if (link_.sessions_in_use >= link_.most_sessions) {
    Session* oldest = tp_session_oldest(link_);
    if (!oldest) return rc::session_table_full;
    close(*oldest, Ending::displaced);
  }
  session = allocate<Session>().release();
  if (!session) return rc::no_transport_memory;
  *session = {.local = network_name(local),
              .remote = network_name(partner),
              .local_block = &local,
              .partner_block = &partner,
              .receiver = partner.live<NetworkNameRecord>()->receiver_entry,
              .serial = ++last_serial_};
  session->flags.set(SessionBit::data_only, takes_data_only(*session->receiver));
  nb_session_touch(*session);
  tp_session_add(*session, link_);
  ++link_.sessions_in_use;
  return rc::ok;
}

void Sessions::establish(Session& session) {
  if (session.flags.has(SessionBit::established)) return;
  session.flags.set(SessionBit::established);
  lan_.hang_up(std::exchange(session.rival_number, 0));
  if (joins_nodes(session)) watch_.session_established(network_name(*session.partner_block));
  if (!session.first_waiting) return;
  flush_wanted_ = true;
  wake_readers(adapter_);
}

void Sessions::close(Session& session, Ending ending) {
  const ControlReason reason =
      ending == Ending::displaced ? ControlReason::displaced : ControlReason::name_stopped;
  session.flags.set(SessionBit::closing);
  if (joins_nodes(session) && session.number != 0) {
    nb_control_send(session.number, ControlFunction::close_request, ControlFlag::accepted, reason);
  }
  nb_session_drop(session, result_of(reason), ending);
}

void Sessions::close_all_of(const DirectoryEntry& name_block) {
  const Guard lock(mutex_);
  for (Session* session : sessions_of(link_)) {
    if (session->local_block == &name_block || session->partner_block == &name_block)
      close(*session, Ending::stopped);
  }
}

void Sessions::nb_session_drop(Session& session, Result code, Ending ending) {
  lan_.hang_up(session.number);
  lan_.hang_up(session.rival_number);
  while (Message message = tp_queue_take(session, link_)) tp_answer(std::move(message), code);
  if (session.flags.has(SessionBit::established) && joins_nodes(session)) {
    watch_.session_ended(network_name(*session.partner_block), ending);
  }
  tp_session_remove(session, link_);
  --link_.sessions_in_use;
  QEL_FREEMAIN(&session);
}

LinkCode Sessions::nb_control_send(SessionNumber number, ControlFunction function, ControlFlag flag,
                                   ControlReason reason) const {
  const LinkCode code = lan_.send(number, bytes_of(ControlMessage::of(function, flag, reason)));
  if (code != Outcome::ok) lan_.log_failure({adapter_.name}, LinkOperation::send, code);
  return code;
}

// At once, on the thread that received it: the partner's hang-up follows, and must not be taken for a break.
void Sessions::obey(Session& session, const ControlMessage& control) {
  switch (control.function) {
    case ControlFunction::open_answer:
      return control.flag == ControlFlag::accepted ? establish(session) : refused(session, control.reason);
    case ControlFunction::close_request:
    case ControlFunction::close_answer:
      return nb_session_drop(
          session, result_of(control.reason),
          control.reason == ControlReason::displaced ? Ending::displaced : Ending::stopped);
  }
}

void Sessions::refused(Session& session, ControlReason reason) {
  if (reason == ControlReason::own_call_goes_on || reason == ControlReason::already_connected) return;
  const Result code = result_of(reason);
  const NodeName local = network_name(*session.local_block), remote = network_name(*session.partner_block);
  if (is_worth_logging(first_waiting(session))) {
    const LogNames names = names_of(first_waiting(session));
    const bool about_caller = reason == ControlReason::caller_unknown;
    // It is the partner's table that is full.
    if (code == rc::session_table_full) {
      nb_log(code, names, {local, remote, remote});
    } else {
      log_session_failure(code, names, local, about_caller ? local : remote);
    }
  }
  nb_session_drop(session, code, Ending::stopped);
}

void Sessions::log_session_failure(Result code, const LogNames& names, const NodeName& local,
                                   const NodeName& remote) const {
  switch (code) {
    case rc::session_table_full:
      nb_log(code, names, {local, remote, local});
      break;
    case rc::no_transport_memory:
      nb_log(code, names, {Phrase::session_record});
      break;
    case rc::network_name_not_found:
      nb_log(code, names, {remote});
      break;
    case rc::local_name_undefined:
    case rc::local_name_stopped:
      nb_log(code, names, {local, adapter_.name});
      break;
    case rc::remote_name_undefined:
    case rc::remote_name_stopped:
      nb_log(code, names, {remote, adapter_.name});
      break;
    default:
      nb_log(code, names);
  }
}

// The entry about a log record that could not be sent to a remote logger is itself sent there, and would
// fail in turn without end. So only the first in a row is logged.
bool Sessions::is_worth_logging(const MessageHeader* unsent) {
  return !unsent || !services::is_log(unsent->MSGTYPE) || !std::exchange(log_record_lost_, true);
}

}  // namespace qel::transport
