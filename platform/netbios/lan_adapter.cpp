/*
 * Executes NetBIOS commands, each on the adapter that the control block names. A table leads from
 * the command code to a method, which runs under the adapter's lock and gives it up while it
 * waits. Names and sessions sit in numbered tables of shared pointers, so a thread can go on
 * holding one that another has removed; flags on the object tell it so. Removals wake the waiting
 * threads to check those flags. RESET must come first, as it opens the adapter.
 */
#include "platform/netbios/lan_adapter.h"

#include <algorithm>
#include <cstdio>

namespace qel::netbios {
namespace {

constexpr Timeout milliseconds_per_half_second = 500;

// Zero means no limit; 10 gives 5000 milliseconds.
constexpr Timeout timeout_of(std::uint8_t half_seconds) {
  return half_seconds == 0 ? forever : half_seconds * milliseconds_per_half_second;
}

// Zero asks for the maximum, and a larger wish is cut down to it. This keeps a table within the
// numbers that next_number can hand out.
constexpr std::size_t limit_of(std::size_t asked) {
  return asked == 0 ? most_sessions : std::min(asked, most_sessions);
}

// Numbers go round, so that a late user of an old one does not meet a stranger. The table must have room.
template <class Table>
std::uint8_t next_number(const Table& table, std::uint8_t& last) {
  do {
    // Yields 1 up to most_sessions and then 1 again, so 0 is never a number. With 3 given last and
    // 4 in use, the next is 5.
    last = last % most_sessions + 1;
  } while (table.contains(last));
  return last;
}

}  // namespace

Code NETBIOS(NCB* ncb) noexcept {
  // Never destroyed: a thread may still be waiting in one when the process ends.
  static auto& adapters = *new std::array<LanAdapter, UINT8_MAX + 1>;
  const Code code = adapters[ncb->NCB_LANA_NUM].execute(*ncb);
  // A pending block is its post routine's from now on.
  if (code != Code::pending) ncb->NCB_RETCODE = code;
  return code;
}

Code LanAdapter::execute(NCB& ncb) {
  static constexpr std::pair<Command, Code (LanAdapter::*)(Guard&, NCB&)> commands[] = {
      {Command::send, &LanAdapter::send},
      {Command::receive_any, &LanAdapter::receive_any},
      {Command::receive, &LanAdapter::receive},
      {Command::listen, &LanAdapter::listen},
      {Command::call_without_wait, &LanAdapter::call},
      {Command::hang_up, &LanAdapter::hang_up},
      {Command::add_name, &LanAdapter::add_name},
      {Command::delete_name, &LanAdapter::delete_name},
      {Command::reset, &LanAdapter::reset},
  };
  if (ncb.NCB_LENGTH != 0 && !ncb.NCB_BUFFER) return Code::bad_buffer;
  Guard lock(mutex_);
  for (const auto& [command, action] : commands) {
    if (command != ncb.NCB_COMMAND) continue;
    // The command is matched before the state is checked, so an unknown one gives bad_command even
    // on a closed adapter.
    return open_ || command == Command::reset ? (this->*action)(lock, ncb) : Code::adapter_not_open;
  }
  return Code::bad_command;
}

Code LanAdapter::reset(Guard& lock, NCB& ncb) {
  // Closed first, because the wait below releases the lock, and no other command may start work in
  // between.
  open_ = false;
  while (!names_.empty()) remove_name(names_.begin()->second);
  // Removing the names marked them deleted, which makes the calls under way give up; the limits
  // are changed only when the last has finished.
  call_ended_.wait(lock, [this] { return calls_ == 0; });

  // RESET has no partner, so its limits travel in the bytes of the partner's name.
  const auto& limits = *record_in<AdapterLimits>(bytes_of(ncb.NCB_CALLNAME));
  most_sessions_ = limit_of(limits.sessions);
  most_names_ = limit_of(limits.names);
  open_ = ncb.NCB_LSN != reset_and_close;
  return Code::ok;
}

Code LanAdapter::add_name(Guard& lock, NCB& ncb) {
  lock.unlock();
  const std::vector<Address> addresses = addresses_of(ncb.NCB_NAME.view());
  lock.lock();
  // Whatever was true before the unlocked lookup may have changed, so each condition is tested
  // only after locking again, including whether the adapter is open.
  if (!open_) return Code::adapter_not_open;
  if (addresses.empty()) return Code::name_not_found;
  if (find_name(ncb.NCB_NAME)) return Code::duplicate_name;
  if (names_.size() >= most_names_) return Code::name_table_full;

  std::shared_ptr<Port> port;
  // Names with the same address share one port, as a second listening socket could not be opened
  // there.
  for (const auto& [number, other] : names_) {
    if (other->port->is_at(addresses.front())) port = other->port;
  }
  if (!port) {
    std::error_code error;
    port = Port::open(addresses.front(), error);
    // The code alone cannot say which address, or why: that goes to the console of the program's node.
    if (!port) {
      std::fprintf(stderr, "NetBIOS: the name %s cannot listen at %s: %s.\n", ncb.NCB_NAME.str().c_str(),
                   addresses.front().text().c_str(), error.message().c_str());
      return Code::name_in_use;
    }
  }
  ncb.NCB_NUM = next_number(names_, last_name_number_);
  names_[ncb.NCB_NUM] = std::make_shared<LocalName>(LocalName{ncb.NCB_NAME, port});
  return Code::ok;
}

Code LanAdapter::delete_name(Guard&, NCB& ncb) {
  const NamePtr name = find_name(ncb.NCB_NAME);
  if (name) remove_name(name);
  return name ? Code::ok : Code::name_not_found;
}

Code LanAdapter::hang_up(Guard&, NCB& ncb) {
  const SessionPtr session = find_session(ncb.NCB_LSN);
  if (!session) return Code::bad_session;
  // Hanging up first lets the peer receive what was sent before the orderly end. The local pointer
  // keeps the session alive while it leaves the table.
  session->connection->hang_up();
  remove_session(*session);
  return Code::ok;
}

LanAdapter::NamePtr LanAdapter::find_name(const Name& text) const {
  const auto found =
      std::ranges::find_if(names_, [&](const auto& item) { return item.second->text == text; });
  return found != names_.end() ? found->second : nullptr;
}

LanAdapter::SessionPtr LanAdapter::find_session(std::uint8_t number) const {
  const auto found = sessions_.find(number);
  return found != sessions_.end() ? found->second : nullptr;
}

// Takes the pointer by value on purpose: reset passes the one inside names_, which the erase below
// destroys.
void LanAdapter::remove_name(NamePtr name) {
  name->deleted = true;
  std::erase_if(names_, [&](const auto& item) { return item.second == name; });
  // Goes through a copy, since remove_session erases from the table itself.
  for (const auto& [number, session] : std::map(sessions_)) {
    if (session->name != name) continue;
    session->connection->hang_up();
    remove_session(*session);
  }
  // The name has already left the table, so this finds only others that still need the port.
  if (std::ranges::none_of(names_, [&](const auto& item) { return item.second->port == name->port; })) {
    name->port->close();
  }
  notify_all();
}

// The partner's name and the time limits are read from the block, so they must be in place before.
// When the table is full, the result is null and the block is unchanged.
LanAdapter::SessionPtr LanAdapter::add_session(NCB& ncb, NamePtr name, std::shared_ptr<Connection> connection,
                                               Hold hold) {
  if (sessions_.size() >= most_sessions_) return nullptr;
  ncb.NCB_LSN = next_number(sessions_, last_session_number_);
  return sessions_[ncb.NCB_LSN] = std::make_shared<Session>(
             Session{ncb.NCB_LSN, std::move(connection), std::move(name), ncb.NCB_CALLNAME,
                     timeout_of(ncb.NCB_RTO), timeout_of(ncb.NCB_STO), hold});
}

void LanAdapter::remove_session(Session& session) {
  // A second removal must do nothing: the number may belong to a newer session by then, and
  // erasing it would hit that one.
  if (std::exchange(session.removed, true)) return;
  sessions_.erase(session.number);
  notify_all();
}

void LanAdapter::notify_all() const {
  receivers_.notify_all();
  callers_.notify_all();
}

}  // namespace qel::netbios
