/*
 * Issues NetBIOS commands for one adapter number and translates their return codes. The commands
 * that wait go through issue(), which completes the control block and hands back its results as an
 * Arrival. add_name() fills in its own block because it needs the name number, and call() because
 * its block has to outlive the function. A pending call belongs to the interface until
 * post_routine() takes it back and reports its end. Codes become an outcome plus the raw number on
 * the way out, and log_failure() turns them back into a code for the log.
 */
#include "transport/qelnbr00/lan.h"

#include <algorithm>
#include <memory>

#include "transport/qelnbr00/log.h"

namespace qel::transport {

using netbios::Command;
using netbios::NCB;

namespace {

// Searched in both directions: link_code() looks up the code, log_failure() the outcome. Both take
// the first match, so an outcome listed twice would be logged with the earlier code.
constexpr std::pair<Code, Outcome> outcomes[] = {
    {Code::ok, Outcome::ok},
    {Code::pending, Outcome::pending},
    {Code::incomplete, Outcome::incomplete},
    {Code::session_closed, Outcome::closed},
    {Code::session_broken, Outcome::broken},
    {Code::bad_session, Outcome::no_session},
    {Code::no_answer, Outcome::no_answer},
};

// NetBIOS numbers its sessions in one byte; a larger identifier is none of its own.
std::uint8_t session_number(SessionId session) {
  // A plain cast would turn 257 into 1 and so reach somebody else's session.
  return session <= UINT8_MAX ? static_cast<std::uint8_t>(session) : std::uint8_t{0xFF};
}

}  // namespace

LinkCode link_code(Code code) {
  // A code outside the table becomes Outcome::failed but keeps its number, so netbios_code() can
  // still tell the failures apart.
  const auto found = std::ranges::find(outcomes, code, &std::pair<Code, Outcome>::first);
  return {found != std::end(outcomes) ? found->second : Outcome::failed, static_cast<std::uint16_t>(code)};
}

// The block must live until the post routine has run.
struct Lan::PendingCall : NCB {
  // With the control block as the base class, post_routine() gets from the NCB pointer back to
  // this callback by a static_cast.
  CallEnded ended;
};

Arrival Lan::issue(NCB ncb, ByteView buffer) const {
  ncb.NCB_LANA_NUM = static_cast<std::uint8_t>(number_);
  // Sending and receiving share this path, hence the cast. The receiving methods take a ByteSpan,
  // so the memory written to is writable.
  ncb.NCB_BUFFER = const_cast<std::byte*>(buffer.data());
  // The length field has 16 bits. The largest receive buffer, 65280, fits.
  ncb.NCB_LENGTH = static_cast<std::uint16_t>(buffer.size());
  // Braces evaluate from left to right, so the command has run before the session, length and
  // caller are read from the block. Parentheses would not promise that.
  return {link_code(netbios::NETBIOS(&ncb)), ncb.NCB_LSN, ncb.NCB_LENGTH, ncb.NCB_CALLNAME.view()};
}

LinkCode Lan::open(std::size_t sessions, std::size_t local_names) {
  // The interface has one byte for the number.
  if (number_ > UINT8_MAX) return link_code(Code::adapter_not_open);
  constexpr std::size_t spare = 3;
  const auto limit = [](std::size_t count) {
    return static_cast<std::uint8_t>(std::min(count, netbios::most_sessions));
  };
  // For 10 sessions and 2 local names the limits are 10 + 2 + 3 = 15, 10 + 4 + 3 = 17 and 2 + 1 =
  // 3, each capped at most_sessions so that the byte cannot wrap.
  NCB ncb{Command::reset};
  *record_in<netbios::AdapterLimits>(writable_bytes_of(ncb.NCB_CALLNAME)) = {
      limit(sessions + local_names + spare), limit(sessions + 2 * local_names + spare),
      limit(local_names + 1)};
  return issue(ncb).code;
}

void Lan::close() { issue({.NCB_COMMAND = Command::reset, .NCB_LSN = netbios::reset_and_close}); }

LinkCode Lan::add_name(const NodeName& name, std::uint8_t& name_number) {
  NCB ncb{.NCB_COMMAND = Command::add_name,
          .NCB_NAME = name.view(),
          .NCB_LANA_NUM = static_cast<std::uint8_t>(number_)};
  const Code code = netbios::NETBIOS(&ncb);
  // Written whatever the code is; the caller has to look at the result first.
  name_number = ncb.NCB_NUM;
  return link_code(code);
}

LinkCode Lan::delete_name(const NodeName& name) {
  return issue({.NCB_COMMAND = Command::delete_name, .NCB_NAME = name.view()}).code;
}

LinkCode Lan::call(const NodeName& own, const NodeName& partner, CallEnded ended) {
  auto pending = std::make_unique<PendingCall>();
  static_cast<NCB&>(*pending) = {.NCB_COMMAND = Command::call_without_wait,
                                 .NCB_CALLNAME = partner.view(),
                                 .NCB_NAME = own.view(),
                                 .NCB_RTO = parameters_.RTO.load(),
                                 .NCB_STO = parameters_.STO.load(),
                                 .NCB_POST = post_routine,
                                 .NCB_LANA_NUM = static_cast<std::uint8_t>(number_)};
  // Must be in place before the command is issued, since the post routine may run before NETBIOS()
  // has returned.
  pending->ended = std::move(ended);
  const LinkCode code = link_code(netbios::NETBIOS(pending.get()));
  // From here the post routine frees the block. If it has already done so, release() is still
  // harmless, as it does not touch the block. With any other code the block is freed here and
  // `ended` never runs.
  if (code == Outcome::pending) (void)pending.release();
  return code;
}

void Lan::post_routine(NCB* ncb) {
  // Takes over what call() released and frees it after the callback.
  const std::unique_ptr<PendingCall> ended(static_cast<PendingCall*>(ncb));
  ended->ended(link_code(ended->NCB_RETCODE), ended->NCB_LSN);
}

// The time limits are read anew for each listen, so changed parameters apply from the next one on.
Arrival Lan::listen(const NodeName& name) {
  return issue({.NCB_COMMAND = Command::listen,
                .NCB_CALLNAME = netbios::any_caller,
                .NCB_NAME = name.view(),
                .NCB_RTO = parameters_.RTO.load(),
                .NCB_STO = parameters_.STO.load()});
}

void Lan::hang_up(SessionId session) {
  // A session whose call is still pending has the number 0, and there is nothing to hang up yet.
  if (session != 0) issue({.NCB_COMMAND = Command::hang_up, .NCB_LSN = session_number(session)});
}

LinkCode Lan::send(SessionId session, ByteView data) {
  return issue({.NCB_COMMAND = Command::send, .NCB_LSN = session_number(session)}, data).code;
}

Arrival Lan::receive(SessionId session, ByteSpan buffer) {
  return issue({.NCB_COMMAND = Command::receive, .NCB_LSN = session_number(session)}, buffer);
}

Arrival Lan::receive_any(std::uint8_t name_number, ByteSpan buffer) {
  return issue({.NCB_COMMAND = Command::receive_any, .NCB_NUM = name_number}, buffer);
}

Result Lan::log_failure(const LogNames& names, LinkOperation operation, LinkCode code) const {
  // Indexed by LinkOperation, so the order must follow that enumeration.
  constexpr Phrase phrases[] = {
      Phrase::reset,  Phrase::reset, Phrase::add_name, Phrase::delete_name, Phrase::call,
      Phrase::listen, Phrase::send,  Phrase::receive,  Phrase::receive_any, Phrase::hang_up,
  };
  // A code that the transport has made up stands for its outcome.
  const auto usual = std::ranges::find(outcomes, code.outcome, &std::pair<Code, Outcome>::second);
  // An outcome of no_session with number 0 is logged as Code::bad_session, for example.
  // Outcome::failed has no row, so its number is logged as it is.
  const Code number = code.number == 0 && usual != std::end(outcomes) ? usual->first : netbios_code(code);
  return log_command_failure(names, phrases[static_cast<std::size_t>(operation)], number);
}

std::string Lan::number_text(std::uint16_t number) const { return nb_hex(number); }

}  // namespace qel::transport
