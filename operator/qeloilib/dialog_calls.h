// The call interface of the dialog manager. Each call gives its return code.
#pragma once

#include "platform/dialog/dialog_manager.h"

namespace qel::oi {

using DialogCode = std::uint16_t;

// Codes that the interface knows beyond those of platform/dialog/dialog_manager.h.
namespace dialog_code {
using namespace dialog::code;
inline constexpr DialogCode cursor_reported = 2;
inline constexpr DialogCode read_unchanged = 5;
inline constexpr DialogCode read_cancelled = 8;
inline constexpr DialogCode read_abandoned = 9;
inline constexpr DialogCode panel_too_large = 10;
inline constexpr DialogCode field_refused = 13;
}  // namespace dialog_code

DialogCode dialog_request(std::string_view text);

// A variable service, such as "VDEFINE ZKEYS C" or "VOBTAIN ZTMS S".
DialogCode ORMLSEMA4(std::string_view service, ByteSpan data);

// `variable` is a name, a blank and a type letter.
DialogCode define_array(std::string_view variable, const dialog::ArrayTail& array);

}  // namespace qel::oi
