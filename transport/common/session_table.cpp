#include "transport/common/session_table.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "runtime/services/delivery.h"

namespace qel::transport {
namespace {

constexpr std::string_view data_only_router = "QELICR00";

}  // namespace

void tp_session_touch(Session& session) { session.last_use = static_cast<std::uint32_t>(std::time(nullptr)); }

bool takes_data_only(const DirectoryEntry& receiver) {
  return resource_part(receiver.name) == data_only_router;
}

Session* SessionTable::session_where(const std::function<bool(const Session&)>& fits) const {
  return tp_session_first(link_, fits);
}

Session* SessionTable::session_by_serial(std::uint32_t serial) const {
  return session_where([serial](const Session& session) { return session.serial == serial; });
}

Result SessionTable::tp_session_new(Session*& session, DirectoryEntry& local, DirectoryEntry& partner) {
  if (link_.sessions_in_use >= link_.most_sessions) {
    Session* oldest = tp_session_oldest(link_);
    if (!oldest) return rc::session_table_full;
    displace(*oldest);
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
  tp_session_touch(*session);
  tp_session_add(*session, link_);
  ++link_.sessions_in_use;
  return rc::ok;
}

void SessionTable::establish(Session& session) {
  if (session.flags.has(SessionBit::established)) return;
  session.flags.set(SessionBit::established);
  layer_.hang_up(std::exchange(session.rival_number, 0));
  if (joins_nodes(session)) watch_.session_established(network_name(*session.partner_block));
  if (!session.first_waiting) return;
  flush_wanted_ = true;
  wake_readers(block_);
}

void SessionTable::tp_session_drop(Session& session, Result code, Ending ending) {
  layer_.hang_up(session.id);
  layer_.hang_up(session.rival_number);
  while (Message message = tp_queue_take(session, link_)) tp_answer(std::move(message), code);
  if (session.flags.has(SessionBit::established) && joins_nodes(session)) {
    watch_.session_ended(network_name(*session.partner_block), ending);
  }
  tp_session_remove(session, link_);
  --link_.sessions_in_use;
  QEL_FREEMAIN(&session);
}

void SessionTable::send_waiting() {
  flush_wanted_ = false;
  for (;;) {
    Guard lock(mutex_);
    Session* session =
        session_where([](const Session& listed) { return listed.usable() && listed.first_waiting; });
    if (!session) return;
    transmit(lock, *session, tp_queue_take(*session, link_));
  }
}

bool SessionTable::is_worth_logging(const MessageHeader* unsent) {
  return !unsent || !services::is_log(unsent->MSGTYPE) || !std::exchange(log_record_lost_, true);
}

LogNames SessionTable::names_of(const MessageHeader* message) const {
  return message ? LogNames{block_.name, message->MSGSRC, message->MSGDST} : LogNames{block_.name};
}

}  // namespace qel::transport
