// The NetBIOS interface (YBXNETB): the session service of RFC 1002 on TCP.
//
// There is no name service. The node's address table says where each name listens, as "host:port", or as
// a port alone for this machine's loopback address. A caller must come from the host listed for its name.
#pragma once

#include "qel/far.h"

namespace qel::netbios {

using Name = Text<16>;

enum class Command : std::uint8_t {
  listen = 0x11,
  hang_up = 0x12,
  send = 0x14,
  receive = 0x15,
  receive_any = 0x16,
  add_name = 0x30,
  delete_name = 0x31,
  reset = 0x32,
  call_without_wait = 0x90,
};

enum class Code : std::uint8_t {
  ok = 0x00,
  bad_buffer = 0x01,
  bad_command = 0x03,
  timed_out = 0x05,
  incomplete = 0x06,  // the rest of the message is for RECEIVE on that session
  bad_session = 0x08,
  no_resources = 0x09,
  session_closed = 0x0A,
  duplicate_name = 0x0D,
  name_table_full = 0x0E,
  name_has_sessions = 0x0F,
  session_table_full = 0x11,
  call_rejected = 0x12,
  bad_name_number = 0x13,
  no_answer = 0x14,
  name_not_found = 0x15,
  name_in_use = 0x16,
  name_deleted = 0x17,
  session_broken = 0x18,
  busy = 0x21,
  too_many_commands = 0x22,
  adapter_not_open = 0x34,
  pending = 0xFF,
};

inline constexpr std::size_t longest_message = 65'535;
inline constexpr std::size_t most_sessions = 254;
// In NCB_CALLNAME of a LISTEN.
inline constexpr std::string_view any_caller = "*";
// In NCB_LSN of a RESET.
inline constexpr std::uint8_t reset_and_close = 1;

// What an opening RESET has in NCB_CALLNAME; 0 is as many as possible.
struct AdapterLimits {
  U8 sessions;
  U8 commands;
  U8 names;
};

// The network control block.
struct NCB {
  Field<Command> NCB_COMMAND;
  Field<Code> NCB_RETCODE;
  U8 NCB_LSN;
  U8 NCB_NUM;
  Far<void> NCB_BUFFER;
  U16 NCB_LENGTH;
  Name NCB_CALLNAME;
  Name NCB_NAME;
  U8 NCB_RTO;  // both in half-seconds; 0 is for ever
  U8 NCB_STO;
  Far<void(NCB*)> NCB_POST;
  U8 NCB_LANA_NUM;
  Bytes<15> reserved_49;
};
QEL_ASSERT_SIZE(NCB, 64);
QEL_ASSERT_OFFSET(NCB, NCB_POST, 44);

// Carries out a command, from any thread, and gives its NCB_RETCODE.
//
// - A CALL that gives Code::pending runs its post routine exactly once, on a thread of the interface, and
//   the block must live until then. RESET waits for those routines.
// - Nothing is received from a session until that routine has returned or, for an accepted session, until
//   the next LISTEN is posted. So its user can note the number first.
// - A partner's new call to a name waits while its previous session with that name is ending and, once
//   RECEIVE ANY has reported the end, until the name's next RECEIVE ANY is posted. So its user can forget
//   the old session first.
// - RECEIVE ANY never times out. It reports the end of a session once, after the session's data.
extern "C" Code NETBIOS(NCB* ncb) noexcept;

}  // namespace qel::netbios
