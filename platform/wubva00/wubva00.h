// The alert-forwarding interface of the host's network-management product: one call, WUBVA0C, that opens
// a session, sends an alert major vector and closes, in that order for each calling thread. The product
// itself runs outside the node; on this system a receiver program stands in for it (platform/wubkspc).
#pragma once

#include "qel/far.h"
#include "qel/results.h"

namespace qel::host_product {

// The product's shared segment: it is there, and its four semaphores say whether it takes alerts.
inline constexpr const char* segment_name = "\\SHAREMEM\\WUBKSPC.NSM";
// Clear while the product takes alerts.
inline constexpr std::size_t first_busy = 0, second_busy = 4;
// Set while the product takes alerts.
inline constexpr std::size_t first_ready = 8, second_ready = 12;
inline constexpr std::size_t segment_size = 16;

enum class Function : std::uint16_t { open = 0x0101, send = 0x0102, close = 0x0104 };

enum class Destination : char { host = 'H', workstation = 'L', both = 'B' };

// The one argument of every call.
struct AlertRequestBlock {
  Text<4> eye_catcher = "ARB1";
  Field<Function> function;
  U8 length = 44;
  Bytes<2> reserved_7;
  U8 failure_digit_1;
  Bytes<1> reserved_10;
  U8 failure_digit_2;
  Bytes<1> reserved_12;
  U8 failure_digit_3;
  Bytes<1> reserved_14;
  Far<const void> data;  // send: the shared copy of the vector; open and close: the session value
  Field<Destination> destination;
  U16 failure_words[3];
  Bytes<18> reserved_26;
};
QEL_ASSERT_SIZE(AlertRequestBlock, 44);
QEL_ASSERT_OFFSET(AlertRequestBlock, failure_digit_1, 9);
QEL_ASSERT_OFFSET(AlertRequestBlock, failure_digit_3, 13);
QEL_ASSERT_OFFSET(AlertRequestBlock, data, 15);
QEL_ASSERT_OFFSET(AlertRequestBlock, destination, 19);
QEL_ASSERT_OFFSET(AlertRequestBlock, failure_words, 20);

// Failure digits of the interface itself.
inline constexpr std::uint8_t interface_failure = 8;
inline constexpr std::uint8_t not_reachable = 53;  // with 0: the product could not be reached
inline constexpr std::uint8_t out_of_order = 117, call_out_of_order = 115;

}  // namespace qel::host_product

extern "C" {
// 0 when accepted; otherwise the product has set the failure digits and words in the block.
qel::Result WUBVA0C(qel::host_product::AlertRequestBlock* block) noexcept;
}
