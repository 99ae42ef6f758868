/*
 * Runs the library against itself in one process: two entities of this machine are associated, one
 * end sends, and the other end's events are checked. Since `_em_wait` hands out events of
 * whichever association has one, the fixture sorts them by association id and keeps those not
 * asked for yet. Listening and connecting block until the other side acts, so the tests run them
 * on threads of their own. The later tests go below the calls: one writes frames straight to an
 * entity's port, the last feeds bytes to a frame reader without a connection.
 */
#include "platform/mms/mms.h"

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <future>
#include <map>

#include "platform/core/node.h"
#include "platform/mms/frames.h"
#include "tests/raw_peer/raw_peer.h"
#include "tests/support/support.h"

namespace qel::mms {
namespace {

constexpr int here_port = 13961, peer_port = 13962;

// The lengths and flags are compared apart from the bytes, so a test sees where one piece ended
// and the next began.
struct Piece {
  std::size_t length;
  bool last;
  bool operator==(const Piece&) const = default;
};

// A copy of an event's contents, which stays usable after the block itself has gone back through
// `_pc_dfdcb`.
struct Seen {
  EventKind kind;
  Code error;
  std::vector<Piece> pieces;
  std::string data;
};

class Mms : public testing::Test {
 protected:
  void SetUp() override {
    // The settings must stand before the activations, which look the nodes up in them. HERE and
    // PEER share this machine's address and differ by port; ELSEWHERE is listed at an address
    // reserved for documentation, so no call made here comes from it.
    const std::string section(platform::section::mms), host = test::own_host() + ":";
    platform::use_settings({{section, "HERE", host + std::to_string(here_port)},
                            {section, "PEER", host + std::to_string(peer_port)},
                            {section, "ELSEWHERE", "192.0.2.1:13963"}});
    ASSERT_EQ(_pc_aeactivation("HERE.NODE", here), Code::ok);
    // The blanks that pad both parts do not count: the tests reach this entity as "PEER.NODE".
    ASSERT_EQ(_pc_aeactivation("PEER    .NODE    ", peer), Code::ok);
  }
  void TearDown() override {
    _pc_aedeactivation(here);
    _pc_aedeactivation(peer);
  }

  // The two ends of a new association from HERE to PEER: the caller's and the called side's.
  std::pair<AssociationId, AssociationId> associate() {
    // The order matters: `_pc_connect` returns once the call is answered, and the answer needs the
    // id that the listen yields. Waiting for `connecting` before answering would hang.
    auto listening = std::async([this] { return listen(peer); });
    AssociationId calling = 0;
    auto connecting = std::async([&calling] { return _pc_connect("HERE.NODE", "PEER.NODE", calling); });
    const AssociationId called = listening.get();
    EXPECT_EQ(_pc_answer(called, true), Code::ok);
    EXPECT_EQ(connecting.get(), Code::ok);
    return {calling, called};
  }
  static AssociationId listen(EntityHandle entity) {
    ListenBlock block{.entity = entity};
    EXPECT_EQ(_pc_listen(block), Code::ok);
    // The id is copied out because the indication is freed before the return.
    const AssociationId id = block.indication->association;
    EXPECT_EQ(block.indication->calling, "HERE.NODE");
    EXPECT_EQ(block.indication->called, "PEER.NODE");
    _pc_dfdcb(block.indication);
    return id;
  }

  void post(AssociationId association) {
    // A map's entries keep their address when others are added, so the block stays where the
    // library was told it is. The association's next post uses the same block again.
    ASSERT_EQ(_pc_ireceive(association, blocks[association]), Code::ok);
  }
  // The event that ends the association's posted receive; those of others are kept for later.
  Seen event_of(AssociationId association) {
    const auto found = [&] { return pending.contains(association); };
    // The inner loop drains events until one for this association is held or none comes within 50
    // ms; `eventually` then tries again. An event kept by an earlier call satisfies `found` at
    // once, without a wait.
    EXPECT_TRUE(test::eventually([&] {
      DataControlBlock* event = nullptr;
      while (!found() && _em_wait(50, event) == Code::ok) {
        EXPECT_EQ(event->receive.get(), &blocks[event->association]);
        Seen seen{event->kind, event->error};
        for (std::size_t i = 0; i < event->unit_count; ++i) {
          const DataUnit& unit = event->units.get()[i];
          seen.pieces.push_back({unit.length, unit.last != 0});
          seen.data.append(reinterpret_cast<const char*>(unit.data.get()), unit.length);
        }
        // Several events of one association may be kept side by side, hence a multimap.
        pending.emplace(event->association, seen);
        _pc_dfdcb(event);
      }
      return found();
    }));
    // The empty result has kind `indication`, which no receive ends with, so `transfer_of` stops
    // on it instead of looping.
    if (!found()) return {};
    // `extract` takes the first entry of the key, and equal keys stay in the order of insertion,
    // so the oldest event comes out first.
    Seen seen = pending.extract(association).mapped();
    return seen;
  }
  // The data of one transfer, however many receives it took.
  Seen transfer_of(AssociationId association) {
    Seen whole{EventKind::data, Code::ok};
    // One receive may end with only some of the pieces, so receives are posted until a piece
    // flagged last has come. An empty last piece ends the loop too.
    while (whole.pieces.empty() || !whole.pieces.back().last) {
      post(association);
      Seen next = event_of(association);
      // Another kind of event or an error is returned as it is, and the pieces gathered so far are
      // dropped.
      if (next.kind != EventKind::data || next.error != Code::ok) return next;
      whole.pieces.insert(whole.pieces.end(), next.pieces.begin(), next.pieces.end());
      whole.data += next.data;
    }
    return whole;
  }
  static Code send_in_pieces(AssociationId association, const std::string& data, std::size_t piece) {
    // For 25'000 bytes in pieces of 10'000, `at` is 0, 10'000 and 20'000; the third piece has
    // 5'000 bytes and reaches the end, so it alone is flagged last. `piece` must be above zero,
    // and empty data sends nothing, not even a last piece.
    for (std::size_t at = 0; at < data.size(); at += piece) {
      const std::size_t length = std::min(piece, data.size() - at);
      if (const Code code = _pc_pdtransfer(association, data.data() + at, length, at + length == data.size());
          code != Code::ok)
        return code;
    }
    return Code::ok;
  }

  EntityHandle here = 0, peer = 0;
  std::map<AssociationId, ReceiveBlock> blocks;
  std::multimap<AssociationId, Seen> pending;
};

TEST_F(Mms, PiecesKeepTheirLengthsAndTheLastFlag) {
  const auto [calling, called] = associate();
  std::string data(25'000, '\0');
  // The pattern repeats every 256 bytes, which does not divide 10'000: the pieces start with the
  // byte values 0, 112 and 224, so swapped pieces would show.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_EQ(send_in_pieces(calling, data, 10'000), Code::ok);
  const Seen seen = transfer_of(called);
  EXPECT_THAT(seen.pieces,
              testing::ElementsAre(Piece{10'000, false}, Piece{10'000, false}, Piece{5'000, true}));
  EXPECT_EQ(seen.data, data);

  // An answer without data is one empty last piece.
  ASSERT_EQ(_pc_pdtransfer(called, nullptr, 0, true), Code::ok);
  EXPECT_THAT(transfer_of(calling).pieces, testing::ElementsAre(Piece{0, true}));
  // `data` has only 25'000 bytes, so this relies on the length being refused before a byte is
  // read.
  EXPECT_EQ(_pc_pdtransfer(called, data.data(), longest_piece + 1, true), Code::too_long);
}

// Nothing is posted on either side while both send far more than a connection holds.
TEST_F(Mms, TransfersInPiecesCrossWithoutReceives) {
  const auto [calling, called] = associate();
  const std::string data(4'000'000, 'x');
  auto one = std::async([&, calling = calling] { return send_in_pieces(calling, data, 10'000); });
  auto other = std::async([&, called = called] { return send_in_pieces(called, data, 10'000); });
  // Both sends must finish before the first receive is posted. If arriving data waited for a
  // receive, the two sides would block each other here.
  EXPECT_EQ(one.get(), Code::ok);
  EXPECT_EQ(other.get(), Code::ok);
  EXPECT_EQ(transfer_of(calling).data.size(), data.size());
  EXPECT_EQ(transfer_of(called).data.size(), data.size());
}

TEST_F(Mms, AReleaseEndsBothSides) {
  const auto [calling, called] = associate();
  post(calling);
  post(called);
  ASSERT_EQ(_pc_rrequest(calling), Code::ok);
  // The side that asked for the release may send no more, even before the partner has answered.
  EXPECT_EQ(_pc_pdtransfer(calling, "x", 1, true), Code::releasing);
  EXPECT_EQ(event_of(called).kind, EventKind::release_asked);
  ASSERT_EQ(_pc_rrsp(called), Code::ok);
  // The receive posted after the answer is the one that reports the end.
  post(called);
  EXPECT_EQ(event_of(called).error, Code::association_ended);
  // This is still the receive posted before the request: the caller needs no second one, since its
  // first stays open until the partner's answer.
  EXPECT_EQ(event_of(calling).error, Code::association_ended);
  EXPECT_EQ(_pc_ireceive(calling, blocks[calling]), Code::association_ended);
  EXPECT_EQ(_pc_ireceive(called, blocks[called]), Code::association_ended);
}

TEST_F(Mms, AnAbortEndsThePendingReceivesOfBothSides) {
  const auto [calling, called] = associate();
  post(calling);
  post(called);
  ASSERT_EQ(_pc_abort(calling), Code::ok);
  EXPECT_EQ(event_of(calling).error, Code::association_ended);
  EXPECT_EQ(event_of(called).error, Code::association_ended);
  EXPECT_EQ(_pc_ireceive(calling, blocks[calling]), Code::association_ended);
  EXPECT_EQ(_pc_ireceive(called, blocks[called]), Code::association_ended);
  // An ended association is still known by its id, unlike one that never existed.
  EXPECT_EQ(_pc_ireceive(987'654, blocks[0]), Code::unknown_association);
}

TEST_F(Mms, ARefusedCallIsRefusedToTheCaller) {
  auto listening = std::async([this] {
    ListenBlock block{.entity = peer};
    EXPECT_EQ(_pc_listen(block), Code::ok);
    const AssociationId id = block.indication->association;
    _pc_dfdcb(block.indication);
    return _pc_answer(id, false);
  });
  AssociationId association = 0;
  EXPECT_EQ(_pc_connect("HERE.NODE", "PEER.NODE", association), Code::refused);
  EXPECT_EQ(listening.get(), Code::ok);
  EXPECT_EQ(_pc_connect("NOBODY.NODE", "PEER.NODE", association), Code::unknown_entity);
}

TEST_F(Mms, AResetOrADeactivationEndsAListen) {
  const auto listen = [this] {
    return std::async([this] {
      ListenBlock block{.entity = peer};
      return _pc_listen(block);
    });
  };
  // A listen that begins after a reset waits for a call: the reset is repeated until it has ended the listen.
  auto listening = listen();
  EXPECT_TRUE(test::eventually([&] {
    EXPECT_EQ(_pc_aereset(peer), Code::ok);
    // The short wait paces the resets and leaves the entity active between them.
    return listening.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
  }));
  EXPECT_EQ(listening.get(), Code::listening_ended);

  listening = listen();
  ASSERT_EQ(_pc_aedeactivation(peer), Code::ok);
  EXPECT_EQ(listening.get(), Code::listening_ended);
  // The address is free again at once.
  ASSERT_EQ(_pc_aeactivation("PEER.NODE", peer), Code::ok);
}

TEST_F(Mms, OnlyListedNodesHaveEntities) {
  EntityHandle entity = 0;
  EXPECT_EQ(_pc_aeactivation("UNLISTED.NODE", entity), Code::entity_refused);
  EXPECT_EQ(_pc_aeactivation("HERE.NODE", entity), Code::entity_refused);  // active already
  EXPECT_EQ(_pc_aeactivation("NODOT", entity), Code::bad_parameter);
}

// A raw peer on the wire.
class Wire {
 public:
  explicit Wire(int port) : connection_(port) {}
  void write(FrameKind kind, ByteView payload = {}) const {
    const auto bytes = frame_bytes(kind, payload);
    connection_.write(as_text(bytes));
  }
  void call(std::string_view calling, std::string_view called) const {
    const CallFrame frame{.calling = EntityName::terminated(calling),
                          .called = EntityName::terminated(called)};
    write(FrameKind::call, bytes_of(frame));
  }
  test::RawConnection connection_;
};

TEST_F(Mms, ACallerMustComeFromTheHostOfItsNode) {
  ListenBlock block{.entity = peer};
  // One listen stays pending through the four bad connections, and must end only with the sound
  // call.
  auto listening = std::async([&block] { return _pc_listen(block); });
  // Nothing of these reaches a listen: a call from the wrong host, one that is no call, and bytes.
  Wire(peer_port).call("ELSEWHERE.NODE", "PEER.NODE");
  Wire(peer_port).write(FrameKind::accept);
  Wire(peer_port).connection_.write(std::string(100, '\xff'));
  Wire(peer_port).call("HERE.NODE", "NOTHERE.NODE");

  // A call that passes, whose peer vanishes after the answer.
  {
    Wire sound(peer_port);
    sound.call("HERE.NODE", "PEER.NODE");
    ASSERT_EQ(listening.get(), Code::ok);
    EXPECT_EQ(block.indication->calling, "HERE.NODE");
    const AssociationId id = block.indication->association;
    _pc_dfdcb(block.indication);
    ASSERT_EQ(_pc_answer(id, true), Code::ok);
    sound.write(FrameKind::last_piece, text_bytes("hello"));
    EXPECT_EQ(transfer_of(id).data, "hello");
    // The receive is posted while the peer is still connected, so that the loss, when `sound`
    // leaves its scope, has a receive to end.
    post(id);
  }
  // Its end came without a release.
  EXPECT_TRUE(test::eventually([&] {
    DataControlBlock* event = nullptr;
    // Events are read directly here; one of another kind is freed and the wait repeated.
    if (_em_wait(50, event) != Code::ok) return false;
    const bool vanished = event->kind == EventKind::aborted_by_provider;
    _pc_dfdcb(event);
    return vanished;
  }));
}

TEST(MmsFrames, AReaderTakesOnlySoundFrames) {
  platform::FrameReader reader = frame_reader();
  const auto piece = frame_bytes(FrameKind::piece, text_bytes("abc"));
  // Four bytes are less than the frame: the reader accepts them but has nothing to give until the
  // rest arrives.
  ASSERT_TRUE(reader.take(ByteView(piece).first(4)));
  EXPECT_FALSE(reader.next());
  ASSERT_TRUE(reader.take(ByteView(piece).subspan(4)));
  EXPECT_EQ(as_text(reader.next()->payload), "abc");

  struct Case {
    const char* what;
    std::vector<std::byte> bytes;
  };
  const std::vector<std::byte> too_long(sizeof(platform::FrameHeader) + longest_piece + 1);
  std::vector<std::byte> header_of_too_long = frame_bytes(FrameKind::piece, too_long);
  // Only the header is kept, so the refusal must come from the announced length, before any
  // payload has arrived.
  header_of_too_long.resize(sizeof(platform::FrameHeader));
  for (const Case& unsound : std::initializer_list<Case>{
           {"an unknown kind", {std::byte{9}, {}, {}, {}, {}}},
           {"a piece above the longest", header_of_too_long},
           {"an accept with data", frame_bytes(FrameKind::accept, text_bytes("x"))},
           {"a short call", frame_bytes(FrameKind::call, text_bytes("A.B"))},
       }) {
    platform::FrameReader fresh = frame_reader();
    EXPECT_FALSE(fresh.take(unsound.bytes)) << unsound.what;
    // A reader that has refused a frame stays unusable: even a sound piece is turned down
    // afterwards.
    EXPECT_FALSE(fresh.take(piece)) << unsound.what;
  }

  // A call whose names fill their fields without an end, or that are no names.
  CallFrame call{.calling = EntityName::terminated("A.B"), .called = EntityName::terminated("C.D")};
  EXPECT_TRUE(call_in({static_cast<std::uint8_t>(FrameKind::call),
                       std::vector<std::byte>(bytes_of(call).begin(), bytes_of(call).end())}));
  // 33 characters fill the field and leave no room for the terminator. `calling` stays valid, so
  // the refusal is due to `called`.
  call.called = EntityName(std::string(longest_name + 1, 'x'));
  EXPECT_FALSE(call_in({static_cast<std::uint8_t>(FrameKind::call),
                        std::vector<std::byte>(bytes_of(call).begin(), bytes_of(call).end())}));
  call.called = EntityName::terminated("NODOT");
  EXPECT_FALSE(call_in({static_cast<std::uint8_t>(FrameKind::call),
                        std::vector<std::byte>(bytes_of(call).begin(), bytes_of(call).end())}));
}

}  // namespace
}  // namespace qel::mms
