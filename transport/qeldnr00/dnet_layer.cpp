/*
 * Turns link operations into DECNET request blocks, and the resulting status into an Error, a
 * LinkCode or plain data. Most requests go through run, which hands back just the error and the
 * link; send, receive and accept fill their own block because they read the parameters again
 * afterwards. No state is kept between calls: callers hold the link numbers, and 0 means no link.
 * A link is opened and bound before it listens or connects, and an accepted one is then answered
 * with confirm or refuse.
 */
#include "transport/qeldnr00/dnet_layer.h"

#include <algorithm>
#include <vector>

#include "qel/results.h"

namespace qel::transport {

using decnet::Option;
using decnet::Request;
using decnet::RequestBlock;

namespace {

struct Reply {
  Error error = Error::none;
  LinkId link = 0;
};

// The area is copied into the block, so what a request writes there is lost to the caller; areas
// that hold pointers, as in option_of, still bring data back through them.
Reply run(Request code, LinkId link, ByteView area = {}) {
  RequestBlock block{.code = code, .link = link, .parameter_length = static_cast<std::uint16_t>(area.size())};
  copy_bytes(writable_bytes_of(block.parameters), area);
  decnet::DECNET(&block);
  // The status decides, not the error word: a failure whose word is none becomes bad_link, so
  // callers can test the error alone. The link of a failed reply stays 0.
  if (block.status == decnet::failed)
    return {block.error.get() != Error::none ? block.error.get() : Error::bad_link};
  return {Error::none, block.link};
}

decnet::AddressArea address_of(std::string_view object, std::string_view node = {}) {
  object = object.substr(0, decnet::longest_object);
  decnet::AddressArea area{.one = 1, .object_length = static_cast<std::uint16_t>(object.size())};
  copy_bytes(writable_bytes_of(area.object), text_bytes(object));
  // The address length stays 0 when no node is given, as for a bind, and also when the node's name
  // is not found.
  if (!node.empty() && decnet::GETNODEBYNAME_DLL(node, area.address.bytes) == 0) area.address_length = 2;
  return area;
}

Error set_option(LinkId link, std::uint16_t level, Option option, ByteView value) {
  const decnet::OptionArea area{.level = level,
                                .option = static_cast<std::uint16_t>(option),
                                .value = const_cast<std::byte*>(value.data()),
                                .length = static_cast<std::uint32_t>(value.size())};
  return run(Request::set_option, link, bytes_of(area)).error;
}

std::vector<std::byte> option_of(LinkId link, Option option, std::size_t size) {
  std::vector<std::byte> value(size);
  // Goes in as the room available and is read back as the length delivered, hence not const.
  U32 length = static_cast<std::uint32_t>(size);
  const decnet::GetOptionArea area{.level = decnet::link_level,
                                   .option = static_cast<std::uint16_t>(option),
                                   .value = value.data(),
                                   .length = &length};
  if (run(Request::get_option, link, bytes_of(area)).error != Error::none) return {};
  // Never grows past the room given: with a size of 3, a delivered length of 2 leaves 2 bytes and
  // one of 8 leaves 3. A failed request gives an empty vector, so callers check the size before
  // reading.
  value.resize(std::min<std::size_t>(length, size));
  return value;
}

// Every new link, connected or accepted, gets the same option.
void mark_new(LinkId link) {
  const std::byte none[4] = {};
  set_option(link, decnet::socket_level, Option::new_link, none);
}

decnet::AccessField access_field(std::string_view text) {
  text = significant(text);
  return {static_cast<std::uint16_t>(text.size()), Text<40>(text)};
}

}  // namespace

bool Dnet::present() { return decnet::DNET_INSTALLED(0) != -1; }

void Dnet::hang_up(SessionId link) {
  if (link == 0) return;
  // The outcome is ignored, so the link is closed even when the disconnect fails.
  run(Request::disconnect, static_cast<LinkId>(link));
  close_link(static_cast<LinkId>(link));
}

LinkCode Dnet::send(SessionId link, ByteView record) {
  if (record.size() > decnet::longest_record)
    return {Outcome::failed, static_cast<std::uint16_t>(Error::too_long)};
  RequestBlock block{.code = Request::send, .link = static_cast<LinkId>(link)};
  // A reference into the block itself, so that the length tested after the request is the one
  // DECNET left there.
  auto& area = *record_in<decnet::BufferArea>(writable_bytes_of(block.parameters));
  area = {.buffer = const_cast<std::byte*>(record.data()),
          .length = static_cast<std::uint16_t>(record.size())};
  block.parameter_length = sizeof area;
  decnet::DECNET(&block);
  // A partly taken record counts as broken: 100 bytes accepted out of 2,048 is no success, even if
  // the request did not fail.
  if (block.status != decnet::failed && area.length == record.size()) return {};
  return {Outcome::broken, static_cast<std::uint16_t>(block.error.get())};
}

Result Dnet::log_failure(const LogNames& names, LinkOperation, LinkCode code) const {
  return tp_log(rc::network_command_failed, names, {std::string("DECnet"), std::to_string(code.number)});
}

Error Dnet::open_link(LinkId& link) {
  const decnet::LinkArea area{.listening = 0, .one = 1, .five = 5, .one_again = 1};
  const Reply reply = run(Request::open, 0, bytes_of(area));
  link = reply.link;
  return reply.error;
}

void Dnet::close_link(LinkId link) {
  if (link != 0) run(Request::close, link);
}

Error Dnet::listen_as(std::string_view object, LinkId& link) {
  if (const Error error = open_link(link); error != Error::none) return error;
  Error error = run(Request::bind, link, bytes_of(address_of(object))).error;
  if (error == Error::none) error = run(Request::listen, link, bytes_of(U16{5})).error;
  if (error == Error::none)
    error = set_option(link, decnet::link_level, Option::defer_accept,
                       bytes_of(decnet::DeferAccept{.deferred = 1}));
  // Whichever step failed, the half-prepared link is closed and the caller's number reset to 0,
  // which close_link ignores, so a later close does no harm.
  if (error != Error::none) {
    close_link(link);
    link = 0;
  }
  return error;
}

Error Dnet::connect(std::string_view own, std::string_view object, const NodeName& node,
                    std::string_view user, std::string_view password, LinkId& link) {
  LinkId bound = 0;
  if (const Error error = open_link(bound); error != Error::none) return error;
  // The underscore marks a calling link's name; accept takes it off again on the called side.
  // Since address_of cuts the name after adding it, a name of full length loses its last
  // character.
  Error error = run(Request::bind, bound, bytes_of(address_of("_" + std::string(own)))).error;
  if (error == Error::none && !user.empty()) {
    const decnet::AccessArea access{.password = access_field(password), .user = access_field(user)};
    set_option(bound, decnet::link_level, Option::access, bytes_of(access));
  }
  Reply reply;
  if (error == Error::none) {
    reply = run(Request::connect, bound, bytes_of(address_of(object, node.view())));
    error = reply.error;
  }
  // Closes the link on a failed bind or connect alike. The caller's `link` is written on success
  // only.
  if (error != Error::none) {
    close_link(bound);
    return error;
  }
  // The connect may answer with a link number of its own; a 0 means that the bound link carries
  // the connection.
  link = reply.link != 0 ? reply.link : bound;
  mark_new(link);
  return Error::none;
}

Error Dnet::accept(LinkId listening, Caller& caller) {
  RequestBlock block{.code = Request::accept, .link = 0};
  const decnet::LinkArea area{.listening = listening, .one = 1, .five = 5, .one_again = 1};
  copy_bytes(writable_bytes_of(block.parameters), bytes_of(area));
  // A LinkArea goes in, but the caller's address comes back in the same parameters, so the length
  // given is that of the AddressArea.
  block.parameter_length = sizeof(decnet::AddressArea);
  decnet::DECNET(&block);
  if (block.status == decnet::failed)
    return block.error.get() != Error::none ? block.error.get() : Error::bad_link;
  caller = {.link = block.link};
  const auto& address = *record_in<decnet::AddressArea>(ByteView(block.parameters.bytes));
  char node[9] = {};
  // When the node's address has no name, the accept still succeeds, but object and node stay
  // empty; the link is the caller's to refuse or close.
  if (decnet::GETNODEBYADDR_DLL(address.address.bytes, 2, 1, node) == 0) {
    const std::size_t length = std::min<std::size_t>(address.object_length, decnet::longest_object);
    std::string object(as_text(ByteView(address.object.bytes).first(length)));
    if (object.starts_with('_')) object.erase(0, 1);
    caller.object = object;
    caller.node = std::string_view(node);
  }
  mark_new(caller.link);
  return Error::none;
}

std::pair<std::string, std::string> Dnet::access_of(LinkId link) {
  const std::vector<std::byte> value = option_of(link, Option::access, sizeof(decnet::AccessArea));
  // A failed or short answer yields two empty strings rather than a partly filled area.
  if (value.size() < sizeof(decnet::AccessArea)) return {};
  const auto& access = *record_in<decnet::AccessArea>(ByteView(value));
  const auto text = [](const decnet::AccessField& field) {
    return std::string(field.text.raw().substr(0, std::min<std::size_t>(field.length, 40)));
  };
  return {text(access.user), text(access.password)};
}

Error Dnet::confirm(LinkId link) { return set_option(link, decnet::link_level, Option::confirm, {}); }

Error Dnet::refuse(LinkId link) { return set_option(link, decnet::link_level, Option::refuse, {}); }

Error Dnet::receive(LinkId link, ByteSpan buffer, std::size_t& count) {
  count = 0;
  RequestBlock block{.code = Request::receive, .link = link};
  auto& area = *record_in<decnet::BufferArea>(writable_bytes_of(block.parameters));
  // The length field has 16 bits, so the size is capped before the cast: a buffer of 70,000 bytes
  // is offered as 65,535, where a bare cast would give 4,464.
  area = {.buffer = buffer.data(),
          .length = static_cast<std::uint16_t>(std::min<std::size_t>(buffer.size(), UINT16_MAX))};
  block.parameter_length = sizeof area;
  decnet::DECNET(&block);
  // A failed request fails whatever its error word says.
  if (block.status == decnet::failed)
    return block.error.get() != Error::none ? block.error.get() : Error::bad_link;
  // May be 0 without an error, which is an empty record and not a failure.
  count = area.length;
  return Error::none;
}

bool Dnet::link_up(LinkId link) {
  const std::vector<std::byte> state = option_of(link, Option::state, 3);
  // A failed request gives an empty state, so a link that cannot be queried counts as down.
  return state.size() == 3 && state[2] == std::byte{decnet::link_up};
}

}  // namespace qel::transport
