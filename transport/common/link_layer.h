// What a transport asks of the network beneath one of its links: names of this node that partners call,
// sessions to and from partners, and whole messages on a session. NetBIOS is one such layer; a transport
// makes one object of its layer for each of its links.
//
// A code is the layer's own number, and the layer alone writes it into the log. The transport acts only on
// what a code means to it (`Outcome`). Every operation may be called from any thread of the transport.
#pragma once

#include <functional>

#include "qel/names.h"
#include "transport/common/log.h"

namespace qel::transport {

// A session of the link; 0 is none.
using SessionNumber = std::uint8_t;

enum class Outcome : std::uint8_t {
  ok,
  pending,     // the call goes on; its end is reported later
  incomplete,  // the rest of the message is to be received on that session
  closed,      // the partner has ended the session
  broken,
  no_session,  // the number names no session
  no_answer,   // nobody has the called name
  failed,      // any other failure
};

struct LinkCode {
  Outcome outcome = Outcome::ok;
  std::uint16_t number = 0;  // the layer's own

  bool operator==(Outcome other) const { return outcome == other; }
};

// What a LISTEN or a receive has brought.
struct Arrival {
  LinkCode code;
  SessionNumber session = 0;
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
  // Runs once, on a thread of the layer, when a pending call has ended: with the new session or a failure.
  using CallEnded = std::function<void(LinkCode code, SessionNumber session)>;

  virtual ~LinkLayer() = default;

  // Makes room for `sessions` with partners besides those that `local_names` need.
  virtual LinkCode open(std::size_t sessions, std::size_t local_names) = 0;
  // Ends every session and name; returns once no call is pending.
  virtual void close() = 0;

  virtual LinkCode add_name(const NodeName& name, std::uint8_t& name_number) = 0;
  virtual LinkCode delete_name(const NodeName& name) = 0;

  // Outcome::pending, after which `ended` runs, or the call's failure.
  virtual LinkCode call(const NodeName& own, const NodeName& partner, CallEnded ended) = 0;
  // Waits for a partner's call to the name.
  virtual Arrival listen(const NodeName& name) = 0;
  // Does nothing for session 0.
  virtual void hang_up(SessionNumber session) = 0;

  virtual LinkCode send(SessionNumber session, ByteView message) = 0;
  virtual Arrival receive(SessionNumber session, ByteSpan buffer) = 0;
  // From any session of the name.
  virtual Arrival receive_any(std::uint8_t name_number, ByteSpan buffer) = 0;

  // The longest message that a session carries, and what a receive of a name's sessions takes at once.
  virtual std::size_t longest_message() const = 0;
  virtual std::size_t buffer_size() const = 0;

  // Logs that the operation failed, and gives the transport's result for that.
  virtual Result log_failure(const LogNames& names, LinkOperation operation, LinkCode code) const = 0;
  // A link's number as the log shows it.
  virtual std::string number_text(std::uint16_t number) const = 0;
};

}  // namespace qel::transport
