// One real node, NODEA, whose partners EARLY and PEER the test plays byte by byte.
#pragma once

#include <gmock/gmock.h>

#include "logging/testing/support.h"
#include "qel/results.h"
#include "tests/network/network.h"
#include "transport/qelnbr00/wire.h"

namespace qel::transport {

using test::RawConnection;

// A system message as it travels.
struct Wire {
  // The whole message, header included. The operators below give a view of these same bytes, so a
  // field changed through them changes what is sent.
  std::string bytes;

  // Builds the message the way the node does and copies the part that travels.
  static Wire request(std::string_view source, std::string_view target, std::string_view data) {
    const Message message = new_message(MessageType::request, source, target, text_bytes(data));
    // Makes the target answer, which gives a test something to wait for with from().
    message->MSGFLAGS.set(MessageFlag::answer_wanted);
    message->sequence = 77;
    message->routing_offset = sizeof(MessageHeader);
    return {std::string(as_text(nb_wire_extent(*message)))};
  }
  static Wire from(const RawConnection& peer) {
    const auto packet = peer.receive();
    // A closed connection and a message too short for its header both end the test here, before
    // the header is read from memory that is not there.
    if (!packet || packet->body.size() < header_area_size) throw std::runtime_error("no message came");
    return {packet->body};
  }

  // Valid as long as `bytes` is neither resized nor replaced.
  MessageHeader& operator*() { return *reinterpret_cast<MessageHeader*>(bytes.data()); }
  MessageHeader* operator->() { return &**this; }
  std::string data() { return std::string(as_text((**this).data())); }
};

// Spelled out, so that the layout is checked too.
inline test::Packet control(char function, char flag = 0, char reason = 0) {
  // control(2, 0, 64) has 2 at offset 110, 0 at 112 and 64 at 113. Apart from the four fixed bytes
  // set first the rest is zero, and tests compare the whole packet, so a stray byte shows.
  std::string bytes(118, 0);
  bytes[50] = 118;
  bytes[54] = bytes[58] = 110;
  bytes[86] = 115;
  bytes[110] = function;
  bytes[112] = flag;
  bytes[113] = reason;
  return {test::Packet::message, bytes};
}
inline const test::Packet open_accepted = control(1);

// Lets a test act as a remote node: call_as() connects under a partner's name, session_as() also
// waits until the transport has opened the session, and expect_working() proves it with a request
// and its answer.
class PeerTest : public test::NodeTest {
 protected:
  void prepare() override { connect_to(test::partner("EARLY") + test::partner("PEER")); }
  void connect_to(const std::string& partners, std::string_view adapter_fields = {}) {
    // The echo definition is added to whatever partners are given, because expect_working() needs
    // it.
    test::put_on_network(node, partners + std::string(test::echo_definition), adapter_fields);
  }

  static RawConnection call_as(const std::string& name) {
    RawConnection peer(test::port_of("NODEA"));
    peer.send(test::session_request("NODEA", name));
    // This is the network's consent to the connection. The transport's own message has not been
    // read yet, so a test can look at it itself.
    EXPECT_EQ(peer.receive(), test::Packet{test::Packet::positive});
    return peer;
  }
  static RawConnection session_as(const std::string& name) {
    RawConnection peer = call_as(name);
    EXPECT_EQ(peer.receive(), open_accepted);
    return peer;
  }

  static void expect_working(const RawConnection& peer, const std::string& name, std::size_t length = 5) {
    // ECHO answers in capitals: the default of five e comes back as EEEEE, which tells an answer
    // from the request itself.
    peer.send(Wire::request("X." + name, "ECHO.NODEA", std::string(length, 'e')).bytes);
    EXPECT_EQ(Wire::from(peer).data(), std::string(length, 'E'));
  }

  // Sends without waiting for anything.
  void post(std::string_view target, std::string_view text) const {
    // The result says that the message was taken, not that it was served.
    EXPECT_EQ(self.send(target, text_bytes(text), no_wait), rc::ok);
  }

  std::vector<std::string> texts_logged(Result message) const {
    std::vector<std::string> texts;
    for (const LogRecord& record : test::logged(self, message)) texts.push_back(record.text.str());
    return texts;
  }
};

}  // namespace qel::transport
