// Screen input and output: an operator session sends a screen data block to the resource that its view
// names, and shows the block that comes back. A block is the screen header, the panel data, the carried
// area and, in an answer, the inserts of the message line.
#pragma once

#include <algorithm>

#include "qel/messaging.h"

namespace qel {

enum class ScreenFunction : std::uint16_t {
  input = 0,
  leave_asked = 600,
  left = 601,  // nobody waits for the answer
};

// The values of SDBKEY.
namespace screen_key {
inline constexpr std::int16_t none = -2;
inline constexpr std::int16_t escape = -1;
inline constexpr std::int16_t enter = 0;
inline constexpr std::int16_t f1 = 1;           // to F10
inline constexpr std::int16_t shifted_f1 = 11;  // to shifted F10
inline constexpr std::int16_t letter_a = 21;    // to Z
inline constexpr std::int16_t other = 47;
}  // namespace screen_key

struct ScreenHeader {
  Field<ScreenFunction> SDBFUNC;
  Text<8> SDBVIEW;
  Text<8> SDBPTBL;  // in an answer, blank for the view's own; likewise the next
  Text<8> SDBDDEF;
  I16 SDBKEY;
  Text<8> SDBCMD;
  Text<8> SDBCFLD;
  U16 SDBCROW;
  U16 SDBCPOS;
  U16 SDBREFR;  // seconds
  U16 SDBBEEP;
  Text<8> SDBUOPT;
  U32 SDBPDLEN;
  U32 SDBCALEN;
  Text<8> SDBMSGF;
  U16 SDBMSGNO;
  U16 SDBINSCNT;
  Text<17> SDBUSER;
  Bytes<1> reserved_97;
};
QEL_ASSERT_SIZE(ScreenHeader, 98);
QEL_ASSERT_OFFSET(ScreenHeader, SDBKEY, 26);
QEL_ASSERT_OFFSET(ScreenHeader, SDBPDLEN, 60);
QEL_ASSERT_OFFSET(ScreenHeader, SDBUSER, 80);

// The bits of the panel field "%FLAGS".
enum class PanelFlag : std::uint16_t {
  tell_of_leaving = 0x0001,
  may_not_leave = 0x0002,
  clear_screen = 0x0004,
  remove_panel = 0x0008,
  enter_stays_in_session = 0x0010,  // Enter without a command is not sent
  display_only = 0x0020,
  no_stacking = 0x0040,
  alerts_waiting = 0x0080,
  first_input = 0x0100,
  confirm_leaving = 0x0200,
  changed = 0x0400,
  stack_once = 0x0800,
  ignore_changes = 0x1000,
};

// The data part of a screen input or of its answer, length word included.
struct ScreenData {
  U32 length;
  ScreenHeader header;

  // Each as far as it is present.
  ByteSpan panel() { return area(0, header.SDBPDLEN); }
  ByteSpan carried() { return area(panel().size(), header.SDBCALEN); }
  ByteSpan inserts() { return area(panel().size() + carried().size(), length); }

 private:
  ByteSpan area(std::size_t offset, std::size_t size) {
    const std::size_t present = std::max<std::size_t>(length, sizeof *this) - sizeof *this;
    return {reinterpret_cast<std::byte*>(this + 1) + offset, std::min(size, present - offset)};
  }
};
QEL_ASSERT_SIZE(ScreenData, 102);

// Null when the message is too short for a screen header, or for the length that its data part claims.
inline ScreenData* screen_data(MessageHeader& message) {
  const bool whole = message.body<ScreenHeader>() &&
                     message.data().size() + sizeof(DataPartLength) == message.data_part_length();
  return whole ? reinterpret_cast<ScreenData*>(&message.data_part_length()) : nullptr;
}

// The header gives the lengths of the three areas. An area that is null is sent as empty, and without a
// header the answer is blank.
struct ScreenOutput {
  Far<const ScreenHeader> header;
  Far<const void> panel;
  Far<const void> carried;
  Far<const Insert> inserts;
};
QEL_ASSERT_SIZE(ScreenOutput, 16);

extern "C" {
// In both the work area, if any, describes the panel data for a node of another representation.

// Sends `length` bytes from `screen` on. With `answer_wanted` and time-out 0 it gives
// rc::sent_without_waiting, and QEL_QUERY later puts the answer, which is then the caller's, into `answer`.
// An answer without a screen header is a failure.
Result QEL_SCRNIN(ParameterBlock* block, const ScreenHeader* screen, std::uint32_t length,
                  MessageHeader** answer) noexcept;
// Answers the target's input of the block's sequence number (0: its one open input). It gives 0 also when
// the session does not wait, and rc::unknown_body_kind when there is no such session.
Result QEL_SCRNOUT(ParameterBlock* block, const ScreenOutput* output) noexcept;
}

// For an input or answer in transfer form, in which each area is a descriptor stream of its own.
Result decode_screen(Message& message) noexcept;

// QEL_SCRNOUT to the sender of `input`, if that waits, in the name to which it was addressed.
Result answer_screen(const MessageHeader& input, const ScreenOutput& output,
                     TemplateOptions* panel_layout = nullptr) noexcept;

}  // namespace qel
