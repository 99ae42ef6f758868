// The dialog manager (library tarvospc): shows panels on the process's terminal and reads them into
// variables that are bound by address. One thread of a process uses it. Panels: docs/screens.md.
//
// Names ignore case, and a zero byte ends a text request.
//
//   LIBRARY G file, LIBRARY D file     add or drop a panel library       ok, already_so, not_found
//   LIBRARY L name.PAN                 find a panel, at last as a file   ok, already_loaded, not_found
//   PANWRT name                        make it current and paint it      ok, not_found
//   PANREAD                            repaint it and let it be edited   ok, escape, no_key
//   PANDEL [-S], CONTROL CLEAR         remove it, clear the screen       ok
//   CONTROL ALARM                      beep                              ok
//   CONTROL CURSOR field position row  for the next read                 ok
//   CONTROL FIELD %ALERT L28|L29       show or hide the alert marker     ok, no_such_field
//   CONTROL STACK                      feed ZKEYS to the next read       ok
//   VDEFINE name C|I + DefineTail      bind; a second binding replaces   ok, not_found
//   vdefarr name C|I + ArrayTail       bind an array                     ok, not_found
//   VDELETE name F                     unbind                            ok, not_found
//   VOBTAIN|VUPDATE name pool + ValueTail   a value of the manager's own ok, not_found
//
// A read sets ZRSP, ZCMD, ZFLD, ZROW and ZCRS, and %AAB or %MENU after a choice. ZF01 to ZF20 give the
// commands of the function keys, and ZTMO a time-out in seconds. PANREAD without a current panel gives
// no_panel, and a request that is not understood bad_request.
//
// The terminal is taken at the first PANWRT and given back when the process exits. From then on SIGHUP
// and SIGTERM count as a hang-up, and Ctrl-C raises SIGINT, which is ignored unless the program catches it.
#pragma once

#include <string>

#include "qel/far.h"

namespace qel::dialog {

namespace code {
inline constexpr std::uint16_t ok = 0;
inline constexpr std::uint16_t no_key = 4;  // time-out, wake-up, hang-up, or Esc on a logon panel
inline constexpr std::uint16_t already_loaded = 4;
inline constexpr std::uint16_t escape = 6;
inline constexpr std::uint16_t not_found = 8;
inline constexpr std::uint16_t damaged = 12;  // a library or panel file that cannot be understood
inline constexpr std::uint16_t already_so = 15;
inline constexpr std::uint16_t no_such_field = 16;
inline constexpr std::uint16_t no_panel = 16;
inline constexpr std::uint16_t bad_request = 20;
inline constexpr std::uint16_t severe = 22;
}  // namespace code

// The first byte of ZRSP.
namespace scan_code {
inline constexpr std::uint8_t none = 0x00;
inline constexpr std::uint8_t escape = 0x01;
inline constexpr std::uint8_t enter = 0x1C;
inline constexpr std::uint8_t f1 = 0x3B;  // to F10
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t shifted_f1 = 0x54;  // to shifted F10
}  // namespace scan_code

// Holds the command of a function key, from 1 to 20.
inline std::string function_key_variable(int number) {
  return (number < 10 ? "ZF0" : "ZF") + std::to_string(number);
}

// CONTROL FIELD %ALERT with one of these.
inline constexpr std::string_view alert_field = "%ALERT";
inline constexpr std::string_view alert_shown = "L28";
inline constexpr std::string_view alert_hidden = "L29";

inline constexpr std::string_view array_request_word = "vdefarr ";
inline constexpr std::uint16_t standard_option = 0x8000;

struct ParameterArea {
  U16 request_length;
  U16 request_offset;  // of `request` or `array_request`, from the start of this record
  U16 return_code;
  char request[256]{};
  char array_request[array_request_word.size() + 256]{};
  U16 option;
};

// A variable request is its text, this mark and one of the tails.
inline constexpr std::string_view tail_mark = " \xFF";

struct DefineTail {
  U16 length;
  Far<void> data;
};
QEL_ASSERT_SIZE(DefineTail, 6);

// VOBTAIN fills the buffer up with zero bytes and sets the length to that of the value.
struct ValueTail {
  Far<U16> length;
  Far<void> data;
};
QEL_ASSERT_SIZE(ValueTail, 8);

struct ArrayTail {
  U16 element_length;
  Far<void> data;
  U16 element_count;
  Far<U16> vertical_index;    // the first element shown, from 0
  Far<U16> horizontal_index;  // the first column shown, from 0
};
QEL_ASSERT_SIZE(ArrayTail, 16);

extern "C" void TRVPSRV(ParameterArea* area, U16* return_code, U16* option) noexcept;

// True once the terminal is gone. Every read then gives code::no_key at once.
bool terminal_hung_up() noexcept;

// The wake-up semaphore. "VOBTAIN ZTMS S" creates it and gives its name; it goes with its process. Once
// any process of the same user has cleared it, the current read and all later ones give code::no_key.
using WakeUpName = Text<18>;
// A handle other than 0, which needs no closing; 0 when there is no such semaphore.
std::uint32_t open_wake_up(const WakeUpName& name) noexcept;
// False when there is no such semaphore. Never waits.
bool clear_wake_up(const WakeUpName& name) noexcept;

}  // namespace qel::dialog
