// The DECnet interface (DNETDLL): links between objects of nodes, on TCP.
//
// The node's `[decnet]` table gives each node its DECnet address (1 to 1023) and where its objects are
// reached: "ADDRESS HOST:PORT", or "ADDRESS PORT" on this machine's loopback address. DECnet is present once
// the transport has named this node and the table lists it. Objects are bound by name on this node's port; a
// caller must come from the host that the table lists for the node it claims to be.
//
// Links keep the boundaries of records, and an empty record is one. A receive shorter than the record leaves
// the rest for the next receive. At the link's end a receive gives a count of 0 and the link state no longer
// reads up. A connect waits until the called side confirms or refuses the link. Link identifiers are not
// used again at once, so a link closed twice is harmless.
#pragma once

#include <string_view>

#include "qel/far.h"

namespace qel::decnet {

enum class Request : std::uint8_t {
  open = 0,
  close = 1,
  bind = 2,
  listen = 3,
  connect = 4,
  accept = 5,
  disconnect = 6,  // before closing a link that is being taken down
  receive = 8,
  send = 9,
  set_option = 25,
  get_option = 26,
};

// The request failed; the error word says why.
inline constexpr std::int16_t failed = -1;

enum class Error : std::uint16_t {
  none = 0,
  bad_link = 9,  // also a wait that a close of its link has ended
  bad_parameter = 22,
  too_long = 90,
  no_object = 92,  // no object of that name listens
  address_in_use = 98,
  not_connected = 107,
  refused = 111,
  unreachable = 113,
};

struct RequestBlock {
  Field<Request> code;
  U16 link;
  U16 mode;
  I16 status;
  Field<Error> error;
  U16 parameter_length;
  Bytes<5> reserved_11;
  Bytes<100> parameters;
};
QEL_ASSERT_SIZE(RequestBlock, 116);
QEL_ASSERT_OFFSET(RequestBlock, parameters, 16);

inline constexpr std::size_t longest_object = 16;
inline constexpr std::size_t longest_record = 65'535;

// Bind, connect and accept.
struct AddressArea {
  U16 one;
  U8 zero;
  U8 by_number;  // 0: the object is addressed by name
  U16 object_length;
  Bytes<longest_object> object;
  U16 address_length;
  Bytes<2> address;
};
QEL_ASSERT_SIZE(AddressArea, 26);

// Open and accept: words 0, 1, 5, 1 of an open; the listening link first in an accept.
struct LinkArea {
  U16 listening;
  U16 one;
  U16 five;
  U16 one_again;
};

struct BufferArea {  // receive and send
  Far<void> buffer;
  U16 length;  // given, and on return what was moved
};

struct OptionArea {
  U16 level;
  U16 option;
  Far<void> value;
  U32 length;  // set: the value's length
};

struct GetOptionArea {
  U16 level;
  U16 option;
  Far<void> value;
  Far<U32> length;  // in and out
};

// Options.
inline constexpr std::uint16_t link_level = 1, socket_level = 0xFFFF;
enum class Option : std::uint16_t {
  access = 3,        // the access data of an outgoing link; of an accepted one, those the caller sent
  defer_accept = 4,  // of a listening link: its accepted links wait to be confirmed
  confirm = 5,       // of an accepted link
  refuse = 6,        // of an accepted link
  state = 7,         // three bytes; the third is link_up while the link is up
  new_link = 0x100,  // at socket_level
};
inline constexpr std::uint8_t link_up = 2;

// The value of Option::defer_accept.
struct DeferAccept {
  U16 deferred;  // 1: accepted links wait to be confirmed
  U16 reserved;
};
QEL_ASSERT_SIZE(DeferAccept, 4);

// Three fields of a length and 40 characters: one that stays empty, the password and the user.
struct AccessField {
  U16 length;
  Text<40> text;
};
struct AccessArea {
  AccessField account;
  AccessField password;
  AccessField user;
};
QEL_ASSERT_SIZE(AccessArea, 126);

// Carries out a request from any thread: the result of close, and otherwise the status word.
std::int16_t DECNET(RequestBlock* block) noexcept;
// -1 when DECnet is absent.
std::int16_t DNET_INSTALLED(int reserved) noexcept;
// 0 and the node's 2-byte address, or -1 for a node that is not listed.
std::int16_t GETNODEBYNAME_DLL(std::string_view name, std::byte* address) noexcept;
// 0 and the node's name (at most 8 characters and a zero, in 9 bytes), or -1 when no node has the address.
std::int16_t GETNODEBYADDR_DLL(const std::byte* address, int length, int type, char* name) noexcept;

// The node that this process belongs to; until it is named, DECnet is absent.
void dnet_this_node(std::string_view name) noexcept;

}  // namespace qel::decnet
