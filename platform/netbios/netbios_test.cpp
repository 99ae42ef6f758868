#include "platform/netbios/netbios.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>

#include <future>
#include <list>

#include "platform/core/node.h"
#include "platform/netbios/address.h"
#include "tests/raw_peer/raw_peer.h"
#include "tests/support/support.h"

namespace qel::netbios {
namespace {

using test::Packet;
using test::RawConnection;

constexpr int own_port = 13901, peer_port = 13902, other_port = 13904;

NCB run(NCB ncb) {
  NETBIOS(&ncb);
  return ncb;
}

struct Received {
  Code code;
  int session;
  std::string data;
  bool operator==(const Received&) const = default;
};

class Netbios : public testing::Test {
 protected:
  void SetUp() override {
    const std::string section(platform::section::addresses), host = test::own_host() + ":";
    platform::use_settings({{section, "HERE", host + std::to_string(own_port)},
                            {section, "PEER", host + std::to_string(peer_port)},
                            {section, "OTHER", host + std::to_string(other_port)},
                            {section, "PLAIN", "13903"}});
    open();
  }
  void TearDown() override { close(); }

  void open() {
    ASSERT_EQ(run({Command::reset}).NCB_RETCODE, Code::ok);
    const NCB added = run({.NCB_COMMAND = Command::add_name, .NCB_NAME = "HERE"});
    ASSERT_EQ(added.NCB_RETCODE, Code::ok);
    name_number = added.NCB_NUM;
  }
  void close() { run({.NCB_COMMAND = Command::reset, .NCB_LSN = reset_and_close}); }

  static NCB listen() {
    return run({.NCB_COMMAND = Command::listen,
                .NCB_CALLNAME = "*",
                .NCB_NAME = "HERE",
                .NCB_RTO = 1,
                .NCB_STO = 1});
  }
  // Leaves the next LISTEN pending, so that the session's data flow.
  std::pair<RawConnection, int> connect() {
    RawConnection peer = call("PEER");
    EXPECT_EQ(peer.receive(), Packet{Packet::positive});
    return {std::move(peer), accepted("PEER")};
  }
  RawConnection call(const char* caller) {
    if (!listening.valid()) listening = std::async(listen);
    RawConnection peer(own_port);
    peer.send(test::session_request("HERE", caller));
    return peer;
  }
  int accepted(const char* caller) {
    const NCB accepted = listening.get();
    EXPECT_EQ(accepted.NCB_CALLNAME, caller);
    listening = std::async(listen);
    return accepted.NCB_LSN;
  }

  static Code send(std::uint8_t session, std::string data) {
    return run({Command::send, {}, session, {}, data.data(), static_cast<std::uint16_t>(data.size())})
        .NCB_RETCODE;
  }
  // From any session, unless one is given.
  Received receive(std::uint16_t size, std::uint8_t session = 0) const {
    std::string data(size, 0);
    const NCB ncb =
        run({session ? Command::receive : Command::receive_any, {}, session, name_number, data.data(), size});
    const bool has_data = ncb.NCB_RETCODE == Code::ok || ncb.NCB_RETCODE == Code::incomplete;
    return {ncb.NCB_RETCODE, ncb.NCB_LSN, has_data ? data.substr(0, ncb.NCB_LENGTH) : ""};
  }

  std::uint8_t name_number = 0;
  std::future<NCB> listening;
};

TEST_F(Netbios, MessagesKeepTheirBoundsAndARestStaysWithItsSession) {
  auto [first, one] = connect();
  auto [second, two] = connect();
  first.write(Packet{Packet::keep_alive}.bytes() + Packet{Packet::message, "abcdefgh"}.bytes() +
              Packet{}.bytes());
  EXPECT_EQ(receive(3), (Received{Code::incomplete, one, "abc"}));
  second.send(std::string(longest_message, 'x'));
  EXPECT_EQ(receive(longest_message), (Received{Code::ok, two, std::string(longest_message, 'x')}));
  EXPECT_EQ(receive(2, one), (Received{Code::incomplete, one, "de"}));
  EXPECT_EQ(receive(3, one), (Received{Code::ok, one, "fgh"}));
  EXPECT_EQ(receive(3), (Received{Code::ok, one, ""}));
  EXPECT_EQ(receive(3, one).code, Code::timed_out);

  // Half a packet holds up nobody.
  first.write(Packet{Packet::message, "later"}.bytes().substr(0, 6));
  second.send("now");
  EXPECT_EQ(receive(9), (Received{Code::ok, two, "now"}));
  first.write("ter");
  EXPECT_EQ(receive(9), (Received{Code::ok, one, "later"}));
}

TEST_F(Netbios, AnEndIsReportedOnceAfterTheData) {
  const std::pair<std::function<void(RawConnection&)>, Code> endings[] = {
      {&RawConnection::close, Code::session_closed},
      {&RawConnection::reset, Code::session_broken},
      {[](RawConnection& peer) {
         peer.write({"\0\1\0\0", 4});
       },
       Code::session_broken},
      {[](RawConnection& peer) { peer.send({Packet::positive}); }, Code::session_broken},
      {[](RawConnection& peer) {
         peer.write({"\0\0", 2}), peer.close();
       },
       Code::session_broken},
  };
  int previous = 0;
  for (const auto& [end, code] : endings) {
    // The partner's next call waits for the RECEIVE ANY after the end.
    auto last = std::async([this] { return receive(9); });
    auto [peer, session] = connect();
    EXPECT_NE(session, std::exchange(previous, session));
    peer.send("last");
    EXPECT_EQ(last.get(), (Received{Code::ok, session, "last"}));
    end(peer);
    EXPECT_EQ(receive(9), (Received{code, session, ""}));
    EXPECT_EQ(send(session, "x"), Code::bad_session);
  }
}

// Packets that arrive together are read together, and each is still judged on its own.
TEST_F(Netbios, WhatArrivesWithARequestOrAMessageIsKeptAndJudged) {
  if (!listening.valid()) listening = std::async(listen);
  RawConnection peer(own_port);
  // A keep-alive is passed over wherever it comes.
  const std::string keep_alive = Packet{Packet::keep_alive}.bytes();
  peer.write(test::session_request("HERE", "PEER").bytes() + keep_alive +
             Packet{Packet::message, "early"}.bytes() + keep_alive + keep_alive +
             Packet{Packet::message, "next"}.bytes() + keep_alive);
  EXPECT_EQ(peer.receive(), Packet{Packet::positive});
  const std::uint8_t session = listening.get().NCB_LSN;
  listening = std::async(listen);
  ASSERT_EQ(receive(9), (Received{Code::ok, session, "early"}));
  ASSERT_EQ(receive(9), (Received{Code::ok, session, "next"}));

  peer.write(Packet{Packet::message, "last"}.bytes() + std::string("\0\1\0\0", 4));
  EXPECT_EQ(receive(9), (Received{Code::ok, session, "last"}));
  EXPECT_EQ(receive(9), (Received{Code::session_broken, session, ""}));
}

// So that a user whose threads receive and listen apart does not meet the new session before the end of
// the old one.
TEST_F(Netbios, APartnerThatCallsAgainIsAcceptedOnceTheEndOfItsSessionIsTakenIn) {
  auto [peer, session] = connect();
  peer.close();
  EXPECT_EQ(receive(9), (Received{Code::session_closed, session, ""}));
  const RawConnection again = call("PEER");
  const RawConnection other = call("OTHER");
  EXPECT_EQ(other.receive(), Packet{Packet::positive});
  const int other_session = accepted("OTHER");

  auto next = std::async([this] { return receive(9); });
  EXPECT_EQ(again.receive(), Packet{Packet::positive});
  const int new_session = accepted("PEER");
  again.send("again");
  EXPECT_EQ(next.get(), (Received{Code::ok, new_session, "again"}));
  other.send("other");
  EXPECT_EQ(receive(9), (Received{Code::ok, other_session, "other"}));
}

TEST_F(Netbios, SendersDoNotMixAndOneThatIsNotReadTimesOut) {
  auto [peer, session] = connect();
  const std::uint8_t number = session;
  EXPECT_EQ(send(number, ""), Code::ok);
  EXPECT_EQ(peer.receive(), Packet{});
  std::list<std::future<Code>> senders;
  for (const char letter : {'a', 'b', 'c'}) {
    senders.push_back(std::async([=] {
      Code code = Code::ok;
      while (code == Code::ok) code = send(number, std::string(60'000, letter));
      return code;
    }));
  }
  for (int i = 0; i < 200; ++i) {
    // On a busy machine the time-out may come first.
    if (const auto packet = peer.receive()) {
      ASSERT_TRUE(packet->body == std::string(60'000, packet->body.at(0)));
    }
  }
  int timed_out = 0;
  for (auto& sender : senders) timed_out += sender.get() == Code::timed_out;
  EXPECT_GE(timed_out, 1);
  EXPECT_EQ(send(number, "x"), Code::bad_session);
}

TEST_F(Netbios, OnlyListedCallersFromTheirOwnHostGetIn) {
  listening = std::async(listen);
  std::list<RawConnection> silent;
  for (int i = 0; i < 100; ++i) silent.emplace_back(own_port);
  const std::tuple<Packet, std::string, const char*> calls[] = {
      {test::session_request("HERE", "NOBODY"), test::own_host(), "\x81"},
      {test::session_request("HERE", "PEER"), "127.0.0.1", "\x81"},
      {test::session_request("THERE", "PEER"), test::own_host(), "\x82"},
      {{Packet::request, std::string(68, 'z')}, test::own_host(), "\x8F"},
      {{Packet::message, "hello"}, test::own_host(), "\x8F"},
  };
  for (const auto& [request, host, why] : calls) {
    const RawConnection caller(own_port, host);
    caller.send(request);
    EXPECT_EQ(caller.receive(), (Packet{Packet::negative, why}));
  }
  connect();

  const auto plain = addresses_of("PLAIN");
  ASSERT_EQ(plain.size(), 1U);
  EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(plain[0].get())->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST_F(Netbios, ACallPostsOnceUnlessTheNameIsNotListed) {
  static std::atomic<int> posts;
  const auto call = [](NCB& ncb, const char* partner) {
    ncb = {.NCB_COMMAND = Command::call_without_wait,
           .NCB_CALLNAME = partner,
           .NCB_NAME = "HERE",
           .NCB_POST = +[](NCB*) { ++posts; }};
    return NETBIOS(&ncb);
  };
  NCB unlisted, unanswered, answered, abandoned;
  EXPECT_EQ(call(unlisted, "NOBODY"), Code::no_answer);
  EXPECT_EQ(call(unanswered, "PEER"), Code::pending);
  ASSERT_TRUE(test::eventually([] { return posts == 1; }));
  EXPECT_EQ(unanswered.NCB_RETCODE, Code::no_answer);

  const test::RawListener listener(peer_port);
  EXPECT_EQ(call(answered, "PEER"), Code::pending);
  const RawConnection peer = listener.answer("PEER", "HERE");
  peer.send("first");
  const Received first = receive(9);
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(first, (Received{Code::ok, answered.NCB_LSN, "first"}));

  EXPECT_EQ(call(abandoned, "PEER"), Code::pending);
  close();
  EXPECT_EQ(posts, 3);
  EXPECT_EQ(abandoned.NCB_RETCODE, Code::name_deleted);
  EXPECT_EQ(peer.receive(), std::nullopt);
}

TEST_F(Netbios, DeletingTheNameEndsItsWaitsAndFreesItsPort) {
  auto [peer, session] = connect();
  auto receiving = std::async([this] { return receive(9).code; });
  EXPECT_EQ(run({.NCB_COMMAND = Command::delete_name, .NCB_NAME = "HERE"}).NCB_RETCODE, Code::ok);
  EXPECT_THAT(receiving.get(), testing::AnyOf(Code::name_deleted, Code::bad_name_number));
  EXPECT_THAT(listening.get().NCB_RETCODE, testing::AnyOf(Code::name_deleted, Code::name_not_found));
  open();
  connect();
}

}  // namespace
}  // namespace qel::netbios
