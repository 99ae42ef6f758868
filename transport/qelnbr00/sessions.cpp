// The session table, and the control messages.
#include "transport/qelnbr00/sessions.h"

#include "platform/core/node.h"

namespace qel::transport {
namespace {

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

}  // namespace

// As tp_name_check, but any started block of the name will do.
Result Sessions::nb_name_state(DirectoryEntry*& block, const NodeName& name, Side side) const {
  for (DirectoryEntry* named : name_blocks(block_, name, side)) {
    block = named;
    if (block->started()) return rc::ok;
  }
  return tp_name_check(block, block_, name, side);
}

Session* Sessions::nb_session_by_number(SessionId number) const {
  return session_where([number](const Session& session) { return number != 0 && session.id == number; });
}

void Sessions::close(Session& session, Ending ending) {
  const ControlReason reason =
      ending == Ending::displaced ? ControlReason::displaced : ControlReason::name_stopped;
  session.flags.set(SessionBit::closing);
  // A node that went under its transport ended without being stopped: without the close request its
  // partners see the session break, and so take the node for failed.
  if (joins_nodes(session) && session.id != 0 && !platform::node_gone()) {
    nb_control_send(session.id, ControlFunction::close_request, ControlFlag::accepted, reason);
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

LinkCode Sessions::nb_control_send(SessionId number, ControlFunction function, ControlFlag flag,
                                   ControlReason reason) const {
  const LinkCode code = layer_.send(number, bytes_of(ControlMessage::of(function, flag, reason)));
  if (code != Outcome::ok) layer_.log_failure({block_.name}, LinkOperation::send, code);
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
      nb_log(code, names, {local, block_.name});
      break;
    case rc::remote_name_undefined:
    case rc::remote_name_stopped:
      nb_log(code, names, {remote, block_.name});
      break;
    default:
      nb_log(code, names);
  }
}

}  // namespace qel::transport
