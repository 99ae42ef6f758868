// Laying texts out for panels.
#pragma once

#include <algorithm>
#include <vector>

#include "qel/fields.h"
#include "qel/nls.h"

namespace qel::oi {

// Zero bytes become blanks, and so does half a double-byte character at the end.
template <std::size_t N>
void NULL2BLANK(Text<N>& text) {
  std::replace(text.data(), text.data() + N, '\0', ' ');
  QEL_BCVT(text.data(), N);
}

// Exactly `width` characters.
std::string CENTER(std::string_view text, std::size_t width);

// A text for the two lines of 50 in which pop-ups show it.
Text<100> OIF894(std::string_view text);
// True when OIF894 shows all of the text.
bool fits_notice(std::string_view text);

// The lines of an alert's text. One that is too long goes on in the next.
std::vector<Text<80>> OIF440(std::string_view text);

}  // namespace qel::oi
