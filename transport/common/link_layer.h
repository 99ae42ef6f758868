// What a transport asks of the network beneath one of its links, whatever the network: to open and close
// the link, to send a whole message on a session and to end a session. A session is the network's: a
// NetBIOS session, an MMS association, a DECnet link; the layer names it by a 32-bit identifier, which the
// session record keeps. How sessions begin and how their data arrive differ between networks (a NetBIOS
// call that ends on a post routine, an MMS receive that ends as an event, a DECnet receive that blocks), so
// those calls are the network layer's own, beside this interface; a transport makes one object of its layer
// for each of its links.
//
// A code is the layer's own number, and the layer alone writes it into the log. The transport acts only on
// what a code means to it (`Outcome`). Every operation may be called from any thread of the transport.
#pragma once

#include "qel/names.h"
#include "transport/common/log.h"

namespace qel::transport {

// A session of the link; 0 is none.
using SessionId = std::uint32_t;

enum class Outcome : std::uint8_t {
  ok,
  pending,     // the call goes on; its end is reported later
  incomplete,  // the rest of the message is to be received on that session
  closed,      // the partner has ended the session
  broken,
  no_session,  // the identifier names no session
  no_answer,   // nobody has the called name
  failed,      // any other failure
};

struct LinkCode {
  Outcome outcome = Outcome::ok;
  std::uint16_t number = 0;  // the layer's own

  bool operator==(Outcome other) const { return outcome == other; }
};

// What a blocking accept or receive of a layer has brought.
struct Arrival {
  LinkCode code;
  SessionId session = 0;
  std::size_t length = 0;
  NodeName caller;

  bool has_data() const { return code == Outcome::ok || code == Outcome::incomplete; }
  bool ends_session() const { return code == Outcome::closed || code == Outcome::broken; }
};

// What the layer is asked to do, as the log names it.
enum class LinkOperation : std::uint8_t {
  open,
  close,
  add_name,
  delete_name,
  call,
  listen,
  send,
  receive,
  receive_any,
  hang_up,
};

class LinkLayer {
 public:
  virtual ~LinkLayer() = default;

  // Makes room for `sessions` with partners besides those that `local_names` need.
  virtual LinkCode open(std::size_t sessions, std::size_t local_names) = 0;
  // Ends every session and name; returns once no call is pending.
  virtual void close() = 0;

  // Ends the session at once, without a word to the partner that the network does not send itself. Does
  // nothing for session 0 or for one that has ended already.
  virtual void hang_up(SessionId session) = 0;
  virtual LinkCode send(SessionId session, ByteView message) = 0;

  // The longest message that a session carries.
  virtual std::size_t longest_message() const = 0;

  // Logs that the operation failed, and gives the transport's result for that.
  virtual Result log_failure(const LogNames& names, LinkOperation operation, LinkCode code) const = 0;
  // A link's number as the log shows it.
  virtual std::string number_text(std::uint16_t number) const = 0;
};

}  // namespace qel::transport
