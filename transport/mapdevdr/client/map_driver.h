// The MAP adapter driver's client side: a process opens the device "MAPDRVR", sends it generic IOCtl
// requests of category 0xF1 and closes it. Several threads of one process may issue requests on one open at
// once; each call returns the request's status word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qel/fields.h"

namespace qel::map {

// The status word of a request: done, a general refusal (0x81nn) or a device-specific result (0xC1nn).
enum class Status : std::uint16_t {
  done = 0x0100,
  no_free_slot = 0x8102,
  not_served = 0x8103,
  general_failure = 0x810C,
  no_such_adapter = 0xC102,
  class_not_served = 0xC104,
  receive_buffer_too_small = 0xC105,
  send_mailbox_busy = 0xC106,
  nothing_to_receive = 0xC108,
  request_too_long = 0xC109,
  no_buffer_free = 0xC10B,
  not_a_buffer = 0xC10C,
  already_waiting = 0xC10E,
  block_too_large = 0xC110,
  interrupted = 0xC120,
  timed_out = 0xC121,
  adapter_not_ready = 0xC122,
  reset_refused = 0xC123,
  no_adapter_text = 0xC124,
  already_claimed = 0xC125,
  not_accessible = 0xC126,
  exceeds_memory = 0xC130,
  size_out_of_range = 0xC131,
  count_out_of_range = 0xC132,
};

// The driver's only IOCtl category.
inline constexpr std::uint8_t category = 0xF1;

enum class Function : std::uint8_t {
  send = 0x40,
  reset_sole_user = 0x41,
  reset = 0x42,
  set_parameters = 0x43,
  cancel = 0x44,
  claim = 0x4E,
  write_memory = 0x4F,
  receive = 0x60,
  read_and_release = 0x61,
  wait_until_ready = 0x62,
  query_parameters = 0x63,
  query_version = 0x64,
  query_adapters = 0x65,
  read_text = 0x66,
  read_memory = 0x6F,
};

// Adapter number that stands for every adapter, or for any.
inline constexpr std::uint16_t every_adapter = 0xFFFF;
// A time-out that never runs out.
inline constexpr std::uint32_t wait_for_ever = 0xFFFF'FFFF;

// What a function reads and writes: its parameter packet, and its data buffer, whose length some take from
// a word of the packet.
struct FunctionShape {
  std::uint16_t parameter_length = 0;
  bool reads_data = false;                // the buffer goes to the driver
  bool writes_data = false;               // and comes back
  std::uint16_t data_length_at = 0xFFFF;  // packet offset of the data length, or none
  std::uint16_t fixed_data_length = 0;
};
std::optional<FunctionShape> shape_of(std::uint8_t function);

// The requests whose request carries a reference: where its length and its reference lie.
enum class Reference : std::uint8_t { block, tag };
struct ReferenceCode {
  std::uint16_t code;
  Reference kind;
  std::uint16_t reference_at;
  std::uint16_t length_at;  // block references only
};
inline constexpr ReferenceCode reference_codes[] = {
    {0x070C, Reference::block, 14, 12}, {0x0407, Reference::block, 28, 20},
    {0x0201, Reference::block, 22, 20}, {0x0203, Reference::block, 12, 10},
    {0x0731, Reference::tag, 12, 0},    {0x0431, Reference::tag, 14, 0},
    {0x0231, Reference::tag, 14, 0},    {0x0031, Reference::tag, 10, 0},
    {0x0032, Reference::tag, 10, 0},
};
const ReferenceCode* reference_code(std::uint16_t code);

// The Unix socket that the driver serves: MAPDRVR in the user's private run-time directory.
std::string driver_socket_path();

// On the socket. A request: its head, the parameter packet, the data buffer when the function reads it, and
// for a send the block that its reference names: a 32-bit length and the bytes.
enum class Command : std::uint8_t { open = 13, close = 14, ioctl = 16, deinstall = 20 };
struct WireRequest {
  U32 id;
  U8 command;
  U8 ioctl_category;
  U8 function;
  U8 block_unreadable;  // the send's referenced block could not be read in the caller's memory
  U16 parameter_length;
  U16 data_length;  // of the caller's buffer
  U16 data_sent;    // of it that follow
  U16 block_count;  // 0 or 1
};
QEL_ASSERT_SIZE(WireRequest, 16);

// An answer: its head, the parameter packet as it is now, and the data buffer when the function wrote it.
struct WireAnswer {
  U32 id;
  U16 status;
  U16 parameter_length;
  U16 data_length;
  U16 reserved_10;
};
QEL_ASSERT_SIZE(WireAnswer, 12);

inline constexpr std::size_t largest_block = 65'535;

}  // namespace qel::map

extern "C" {
// The handle of an open, for the other two calls.
std::uint16_t MapDriverOpen(std::uint32_t* handle) noexcept;
// `parameters` and `data` are the caller's, for reading and writing; a null one with a length is not
// accessible.
std::uint16_t MapDriverIOCtl(std::uint32_t handle, std::uint8_t category, std::uint8_t function,
                             void* parameters, std::uint16_t parameter_length, void* data,
                             std::uint16_t data_length) noexcept;
std::uint16_t MapDriverClose(std::uint32_t handle) noexcept;
}
