// What lies in an adapter's memory: the control area with its two mailboxes, the adapter's buffer rings,
// and the header and message in front of every buffer. The adapter sees page p at segment p × 512; the host
// sees one page at a time through the window.
#pragma once

#include "qel/fields.h"

namespace qel::map {

inline constexpr std::uint16_t window_size = 8192;
inline constexpr std::uint16_t adapter_pages = 16;
inline constexpr std::uint16_t control_page = 8;  // the first page the driver manages
inline constexpr std::uint16_t paragraphs_per_page = window_size / 16;
inline constexpr std::uint16_t ring_entries = 64;

struct BufferAddress {
  U16 page;
  U16 offset;  // of the buffer's header

  bool operator==(const BufferAddress&) const = default;
};
QEL_ASSERT_SIZE(BufferAddress, 4);

// The adapter's address of a block: offset and segment.
struct AdapterAddress {
  U16 offset;
  U16 segment;
};
QEL_ASSERT_SIZE(AdapterAddress, 4);

struct RingDescriptor {
  U16 pool_number;  // 1 to 3
  U16 reserved_2;
  U16 count;
  U16 size;
  U8 reserved_8;
  U8 in_ring;  // buffers the ring holds
  U8 reserved_10;
  U8 write_index;
  BufferAddress ring[ring_entries];
};
QEL_ASSERT_SIZE(RingDescriptor, 268);
QEL_ASSERT_OFFSET(RingDescriptor, in_ring, 9);
QEL_ASSERT_OFFSET(RingDescriptor, ring, 12);

inline constexpr std::uint16_t text_length = 132;

// At the start of the control page.
struct ControlArea {
  U16 receive_posted;  // non-zero: the adapter has posted a message for the host
  BufferAddress received;
  U16 send_posted;  // 1: the host has posted a request; the adapter clears it
  BufferAddress sent;
  U16 text_posted;
  char text[text_length];  // zero-terminated
  AdapterAddress rings[3];
  U8 reserved_158[16];
};
QEL_ASSERT_SIZE(ControlArea, 174);
QEL_ASSERT_OFFSET(ControlArea, send_posted, 6);
QEL_ASSERT_OFFSET(ControlArea, text_posted, 12);
QEL_ASSERT_OFFSET(ControlArea, text, 14);
QEL_ASSERT_OFFSET(ControlArea, rings, 146);

// In front of every buffer.
struct BufferHeader {
  BufferAddress link;  // a ring's buffer: its own address; a queued one: the next (0 = the last)
  U16 pool_id;         // 1 to 3 for the rings, 0x101 and 0x102 for the driver's pools
  U16 size;
  U8 reserved_8[8];
};
QEL_ASSERT_SIZE(BufferHeader, 16);

inline constexpr std::uint16_t driver_pool_bit = 0x100;

// The data area of a buffer that carries a request or an indication.
struct MessageHead {
  U16 reserved_0;
  U16 reserved_2;
  U16 zero_4;
  U16 tag;  // the sending open's slot
  U16 class_value;
  U8 reserved_10[4];
};
QEL_ASSERT_SIZE(MessageHead, 14);

inline constexpr std::uint16_t request_at = sizeof(MessageHead);
// Of a request, and of the indication copied out to a client.
inline constexpr std::uint16_t longest_request = 240;

inline constexpr std::uint16_t segment_of_page(std::uint16_t page) {
  return static_cast<std::uint16_t>(page * paragraphs_per_page);
}

}  // namespace qel::map
