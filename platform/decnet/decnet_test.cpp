/*
 * Runs the DECNET requests over real sockets, with this process playing both ends of each link.
 * The helpers pack a request block, issue it and return what came back, so a test reads as a
 * sequence of requests on link numbers. The fixture fills the node table, names this node and
 * keeps a link listening as SERVER, with accepts deferred; a connect therefore ends only when the
 * test confirms or refuses the accepted end, and has to run alongside the accept. One test speaks
 * raw frames to the port instead, and the last checks the wire parsing with no link at all.
 */
#include "platform/decnet/decnet.h"

#include <gmock/gmock.h>

#include <cstring>
#include <future>

#include "platform/core/node.h"
#include "platform/decnet/wire.h"
#include "tests/raw_peer/raw_peer.h"
#include "tests/support/support.h"

namespace qel::decnet {
namespace {

// This goes into HERE's table entry, so the library listens on it and the raw connections below
// find it there.
constexpr int here_port = 13971;

struct Reply {
  std::int16_t status;
  Error error;
  std::uint16_t link;
};

// The area is copied into a local block, so whatever a request writes back into its parameters is
// lost here. Tests that need the caller's address or a received length build the block themselves.
template <class Area>
Reply run(Request code, std::uint16_t link, const Area& area) {
  RequestBlock block{.code = code, .link = link, .parameter_length = sizeof(Area)};
  copy_bytes(writable_bytes_of(block.parameters), bytes_of(area));
  DECNET(&block);
  return {block.status, block.error, block.link};
}
Reply run(Request code, std::uint16_t link = 0) {
  RequestBlock block{.code = code, .link = link};
  DECNET(&block);
  return {block.status, block.error, block.link};
}

// The address length is set to 2 only when the node is found; connect answers any other length
// with unreachable, which is how an unlisted node shows up.
AddressArea object_area(std::string_view object, std::string_view node = "") {
  AddressArea area{.one = 1, .object_length = static_cast<std::uint16_t>(object.size())};
  std::memcpy(area.object.bytes, object.data(), object.size());
  if (!node.empty() && GETNODEBYNAME_DLL(node, area.address.bytes) == 0) area.address_length = 2;
  return area;
}

std::uint16_t open_link() { return run(Request::open).link; }

// A failed ASSERT leaves only this helper, so the test that called it goes on with the failure
// recorded.
void set(std::uint16_t link, Option option, ByteView value, std::uint16_t level = link_level) {
  const OptionArea area{.level = level,
                        .option = static_cast<std::uint16_t>(option),
                        .value = const_cast<std::byte*>(value.data()),
                        .length = static_cast<std::uint32_t>(value.size())};
  ASSERT_EQ(run(Request::set_option, link, area).status, 0);
}
std::vector<std::byte> get(std::uint16_t link, Option option, std::size_t size) {
  std::vector<std::byte> value(size);
  // The length goes in as the room available and comes back as the bytes copied; a failed request
  // gives an empty vector.
  U32 length = static_cast<std::uint32_t>(size);
  const GetOptionArea area{.level = link_level,
                           .option = static_cast<std::uint16_t>(option),
                           .value = value.data(),
                           .length = &length};
  if (run(Request::get_option, link, area).status != 0) return {};
  value.resize(length);
  return value;
}
bool is_up(std::uint16_t link) {
  const auto state = get(link, Option::state, 3);
  // The size is tested first because get returns nothing for a closed link, and the third byte
  // would not exist.
  return state.size() == 3 && state[2] == std::byte{link_up};
}

struct Received {
  std::int16_t status;
  std::string data;
  bool operator==(const Received&) const = default;
};
Received receive(std::uint16_t link, std::size_t size) {
  std::string buffer(size, '\0');
  RequestBlock block{.code = Request::receive, .link = link};
  // The area is filled in place because receive reports the record's length in it. A failed
  // receive leaves the length alone, so the data is then just the zeroed buffer and only the
  // status means anything.
  auto& area = *record_in<BufferArea>(writable_bytes_of(block.parameters));
  area = {.buffer = buffer.data(), .length = static_cast<std::uint16_t>(size)};
  DECNET(&block);
  buffer.resize(area.length);
  return {block.status, buffer};
}
// The length is held in 16 bits, so the data may be at most 65535 bytes long.
std::int16_t send(std::uint16_t link, std::string_view data) {
  const BufferArea area{.buffer = const_cast<char*>(data.data()),
                        .length = static_cast<std::uint16_t>(data.size())};
  return run(Request::send, link, area).status;
}

class Decnet : public testing::Test {
 protected:
  void SetUp() override {
    const std::string section(platform::section::decnet);
    platform::use_settings({{section, "HERE", "12 " + test::own_host() + ":" + std::to_string(here_port)},
                            {section, "FAR", "700 192.0.2.1:13972"}});
    // The table must be set and the node named before listen, which looks up this node's entry to
    // learn where to open the port.
    dnet_this_node("HERE");
    listening = open_link();
    // Bind has to come first, since listen refuses a link that has no object name.
    ASSERT_EQ(run(Request::bind, listening, object_area("SERVER")).status, 0);
    ASSERT_EQ(run(Request::listen, listening, U16{5}).status, 0);
    set(listening, Option::defer_accept, bytes_of(DeferAccept{.deferred = 1}));
  }
  // Closing frees the name SERVER for the next test's bind. A test that has already closed the
  // link gets bad_link here, which is ignored.
  void TearDown() override { run(Request::close, listening); }

  // A link from `caller` to SERVER, and its accepted end, which waits for a confirm or refusal.
  std::pair<std::future<Reply>, std::uint16_t> call(std::uint16_t caller) {
    auto connecting =
        std::async([caller] { return run(Request::connect, caller, object_area("SERVER", "HERE")); });
    // Accept takes the listening link from its area and not from the block's link field, hence the
    // 0.
    const Reply accepted =
        run(Request::accept, 0, LinkArea{.listening = listening, .one = 1, .five = 5, .one_again = 1});
    EXPECT_EQ(accepted.status, 0);
    return {std::move(connecting), accepted.link};
  }
  std::pair<std::uint16_t, std::uint16_t> connected() {
    const std::uint16_t caller = open_link();
    auto [connecting, accepted] = call(caller);
    set(accepted, Option::confirm, {});
    // The confirm has to be sent before this wait, because connect returns only once it has its
    // answer.
    EXPECT_EQ(connecting.get().status, 0);
    return {caller, accepted};
  }

  std::uint16_t listening = 0;
};

TEST_F(Decnet, RecordsKeepTheirBoundaries) {
  const auto [caller, accepted] = connected();
  EXPECT_TRUE(is_up(caller) && is_up(accepted));
  ASSERT_EQ(send(caller, "abc"), 0);
  ASSERT_EQ(send(caller, ""), 0);
  ASSERT_EQ(send(caller, "defgh"), 0);
  // A short buffer splits a record but never joins two: "abc" read into 2 bytes gives "ab", and
  // the next read gives only "c" although it has room for "defgh" as well.
  EXPECT_EQ(receive(accepted, 2), (Received{0, "ab"}));
  EXPECT_EQ(receive(accepted, 150), (Received{0, "c"}));
  // An empty record and the end of a link both read as success with no data. Only the state tells
  // them apart, so it is checked here and again after the close below.
  EXPECT_EQ(receive(accepted, 150), (Received{0, ""}));
  EXPECT_TRUE(is_up(accepted));
  EXPECT_EQ(receive(accepted, 150), (Received{0, "defgh"}));

  ASSERT_EQ(send(accepted, "back"), 0);
  EXPECT_EQ(receive(caller, 150), (Received{0, "back"}));
  ASSERT_EQ(run(Request::close, caller).status, 0);
  EXPECT_EQ(receive(accepted, 150), (Received{0, ""}));
  EXPECT_FALSE(is_up(accepted));
  // A second close of a link is refused, and its number is not handed out again at once.
  EXPECT_EQ(run(Request::close, caller).error, Error::bad_link);
  EXPECT_NE(open_link(), caller);
  run(Request::close, accepted);
}

TEST_F(Decnet, AccessDataAndTheCallerTravelWithTheConnect) {
  const std::uint16_t caller = open_link();
  // A bind is optional for a link that connects; the name it gives travels in the connect as the
  // caller's object.
  ASSERT_EQ(run(Request::bind, caller, object_area("_HERE")).status, 0);
  AccessArea access{.password = {6, "SECRET"}, .user = {5, "ALICE"}};
  set(caller, Option::access, bytes_of(access));
  auto connecting =
      std::async([caller] { return run(Request::connect, caller, object_area("SERVER", "HERE")); });
  RequestBlock block{.code = Request::accept};
  *record_in<LinkArea>(writable_bytes_of(block.parameters)) = {.listening = listening};
  ASSERT_EQ(DECNET(&block), 0);
  // Accept overwrites the parameters that carried the listening link with the caller's address, so
  // the same bytes are now read as another type.
  const AddressArea& from = *record_in<AddressArea>(bytes_of(block.parameters));
  EXPECT_EQ(object_of(from.object, from.object_length), "_HERE");
  char name[9]{};
  ASSERT_EQ(GETNODEBYADDR_DLL(from.address.bytes, from.address_length, 1, name), 0);
  EXPECT_STREQ(name, "HERE");

  // The same option has two sides: setting it stores what a later connect sends, and getting it on
  // the accepted end returns what arrived.
  const auto sent = get(block.link, Option::access, sizeof(AccessArea));
  ASSERT_EQ(sent.size(), sizeof(AccessArea));
  EXPECT_EQ(std::memcmp(sent.data(), &access, sizeof access), 0);
  set(block.link, Option::refuse, {});
  EXPECT_EQ(connecting.get().error, Error::refused);
  run(Request::close, block.link);
  run(Request::close, caller);
}

TEST_F(Decnet, ACloseWakesAnAcceptOrAReceive) {
  const auto [caller, accepted] = connected();
  // Each wait may begin before or after the close; either way it ends.
  auto accepting = std::async([this] { return run(Request::accept, 0, LinkArea{.listening = listening}); });
  auto receiving = std::async([accepted = accepted] { return receive(accepted, 10); });
  ASSERT_EQ(run(Request::close, accepted).status, 0);
  // A receive that starts after the close finds no such link, and one already waiting is woken and
  // sees it closed; both give bad_link, so the status is the same.
  EXPECT_EQ(receiving.get().status, failed);

  ASSERT_EQ(run(Request::close, listening).status, 0);
  EXPECT_EQ(accepting.get().error, Error::bad_link);
  run(Request::close, caller);
}

TEST_F(Decnet, NodesComeFromTheTable) {
  std::byte address[2]{};
  ASSERT_EQ(GETNODEBYNAME_DLL("FAR", address), 0);
  // The address is stored low byte first: 700 is 188 + 2 * 256.
  EXPECT_EQ(std::to_integer<int>(address[0]) | std::to_integer<int>(address[1]) << 8, 700);
  EXPECT_EQ(GETNODEBYNAME_DLL("NOWHERE", address), failed);
  const std::byte unknown[2] = {std::byte{1}, std::byte{0}};
  char name[9]{};
  EXPECT_EQ(GETNODEBYADDR_DLL(unknown, 2, 1, name), failed);

  EXPECT_EQ(DNET_INSTALLED(0), 0);
  dnet_this_node("NOWHERE");
  EXPECT_EQ(DNET_INSTALLED(0), failed);
  // The name belongs to the whole process. It is put back so that the connect below has a listed
  // node of its own and can fail only because of its target.
  dnet_this_node("HERE");

  // A connect to a node that is not listed goes nowhere.
  const std::uint16_t caller = open_link();
  EXPECT_EQ(run(Request::connect, caller, object_area("SERVER", "NOWHERE")).error, Error::unreachable);
  run(Request::close, caller);
}

TEST_F(Decnet, ACallerMustComeFromTheHostOfItsNode) {
  // Building the frame by hand lets a caller claim any node, whereas the library's connect sends
  // its own node's name.
  const auto connect_bytes = [](std::string_view node, std::string_view object) {
    ConnectFrame frame{.calling_node = NodeText::terminated(node),
                       .object_length = static_cast<std::uint16_t>(object.size())};
    std::memcpy(frame.object.bytes, object.data(), object.size());
    return std::string(as_text(frame_bytes(FrameKind::connect, bytes_of(frame))));
  };
  // None of these reaches the accept, which takes the sound call that follows them: a node of another host,
  // an object that nobody bound, and bytes that are no frames.
  test::RawConnection(here_port).write(connect_bytes("FAR", "SERVER"));
  test::RawConnection(here_port).write(connect_bytes("HERE", "NOBODY"));
  test::RawConnection(here_port).write(std::string(200, '\x04'));
  auto accepting = std::async([this] { return run(Request::accept, 0, LinkArea{.listening = listening}); });
  // This connection is kept in a variable because it is used again for the record after the
  // confirm.
  test::RawConnection sound(here_port);
  sound.write(connect_bytes("HERE", "SERVER"));
  const Reply accepted = accepting.get();
  ASSERT_EQ(accepted.status, 0);
  set(accepted.link, Option::confirm, {});
  sound.write(std::string(as_text(frame_bytes(FrameKind::record, text_bytes("hi")))));
  EXPECT_EQ(receive(accepted.link, 10), (Received{0, "hi"}));
  run(Request::close, accepted.link);
}

TEST(DecnetWire, ListedNodesAndConnectFramesAreChecked) {
  EXPECT_EQ(listed_node("12 13901")->address, 12);
  EXPECT_EQ(listed_node("1023 host:1")->place, "host:1");
  // The address must lie in 1 to 1023 and be followed by a space and a place, so the list tries
  // both bounds, a missing place and stray letters.
  for (const char* bad : {"0 13901", "1024 13901", "12", "12 ", "x 13901", "12x 13901"})
    EXPECT_FALSE(listed_node(bad)) << bad;

  ConnectFrame frame{.calling_node = NodeText::terminated("A"), .object_length = 3};
  const auto as_frame = [](const ConnectFrame& connect) {
    return platform::Frame{static_cast<std::uint8_t>(FrameKind::connect),
                           std::vector<std::byte>(bytes_of(connect).begin(), bytes_of(connect).end())};
  };
  EXPECT_TRUE(connect_in(as_frame(frame)));
  // Each change is made to a copy of the frame that was just accepted, so a refusal can come only
  // from that one field.
  for (auto spoil : std::initializer_list<void (*)(ConnectFrame&)>{
           [](ConnectFrame& f) { f.object_length = longest_object + 1; },
           [](ConnectFrame& f) { f.object_length = 0; },
           [](ConnectFrame& f) { f.caller_object_length = longest_object + 1; },
           [](ConnectFrame& f) { f.access.password.length = 41; },
           [](ConnectFrame& f) { f.calling_node = NodeText("NINECHARS"); },
       }) {
    ConnectFrame spoilt = frame;
    spoil(spoilt);
    EXPECT_FALSE(connect_in(as_frame(spoilt)));
  }
}

}  // namespace
}  // namespace qel::decnet
