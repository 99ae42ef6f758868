// The lists that the transports share: a transport's links, a link's sessions, and the messages that wait
// for a session. Each routine takes the lock of the entry that owns the list; the caller must not hold it.
#pragma once

#include <functional>
#include <vector>

#include "qel/messaging.h"
#include "qel/results.h"

namespace qel::transport {

using Link = AdapterRecord;

enum class SessionBit : std::uint16_t {
  exists = 0x01,  // the network knows it: an MMS association connected or answered
  established = 0x04,
  closing = 0x08,
  taken_over = 0x10,  // `next_local` and `next_remote` are its names
  data_only = 0x20,
  converted = 0x40,         // its headers travel in transfer form, since the partner's data need conversion
  names_exchanged = 0x100,  // opened here, and listed with the partner's name as the local one
  inbound_only = 0x200,     // accepted from a partner with exchanged names, to which another one leads
};

struct WaitingMessage {
  Far<MessageHeader> message;
  Far<WaitingMessage> next;
};

struct Session {
  Far<Session> next;
  Flags<SessionBit> flags;
  Bytes<2> reserved_6;
  Far<WaitingMessage> first_waiting;
  NodeName local;
  NodeName remote;
  NodeName next_local;
  NodeName next_remote;
  Far<DirectoryEntry> local_block;
  Far<DirectoryEntry> partner_block;
  U32 id;  // the network's (`SessionId`); 0 while it has none
  U32 last_use;
  Far<WaitingMessage> last_waiting;
  Far<DirectoryEntry> receiver;
  U32 serial;        // tells it from a later session at the same address
  U16 rival_number;  // NetBIOS: of the partner's call, which crossed this node's own and lost
  Bytes<22> reserved_74;
  U32 tag;
  U32 waiting_call;  // MAP: the partner's association that waits for the end of a take-over
  Bytes<52> reserved_104;

  bool usable() const { return flags.has(SessionBit::established) && !flags.has(SessionBit::closing); }
};
QEL_ASSERT_SIZE(Session, 156);
QEL_ASSERT_OFFSET(Session, id, 52);
QEL_ASSERT_OFFSET(Session, receiver, 64);
QEL_ASSERT_OFFSET(Session, tag, 96);

// rc::link_number_in_use when the transport has a link of that number.
Result tp_link_add(Link& link);
Result tp_link_remove(Link& link);
// The block that owns the link of that number, or null.
DirectoryEntry* tp_link_find(DirectoryEntry& transport, std::uint16_t number);

void tp_session_add(Session& session, Link& link);
Result tp_session_remove(Session& session, Link& link);
// These give null when there is none.
Session* tp_session_find(Link& link, const NodeName& local, const NodeName& remote, std::uint32_t tag = 0);
Session* tp_session_oldest(Link& link);
// The first in the order of the list that `fits`, which is asked with the link's lock held.
Session* tp_session_first(Link& link, const std::function<bool(const Session&)>& fits);
// In the order of the list, the newest first.
std::vector<Session*> sessions_of(Link& link);

// A failure leaves the message with the caller.
Result tp_queue_put(Message& message, Session& session, Link& link);
// Null when none waits, or the session is no longer listed.
Message tp_queue_take(Session& session, Link& link);

}  // namespace qel::transport
