// Texts in which every character is one word, whatever its width in the code page.
#include <algorithm>

#include "core/qelnls/code_page.h"

namespace qel {
namespace {

using nls::CodePage;
using nls::is_double;
using WideView = std::u16string_view;

// Never reads beyond count, so the text needs no terminator if it has that many characters.
WideView at_most(const WideChar* text, std::size_t count) {
  std::size_t length = 0;
  while (length < count && text[length] != 0) ++length;
  return {text, length};
}

// Turns the index of a string_view search into the pointer, or null, that the callers return.
const WideChar* place_in(const WideChar* text, std::size_t index) {
  return index == WideView::npos ? nullptr : text + index;
}

// A search without a hit gives npos, which the minimum turns into the full length of the text.
std::uint16_t run_length(WideView text, std::size_t end) { return std::min(end, text.size()); }

}  // namespace

// The limit is the index of the last character, not a count. With last_index 3 up to 4 characters
// are stored and the terminator follows, so the target needs last_index + 2 words. The count
// returned leaves out the terminator.
std::uint16_t QEL_MBSTOWC(WideChar* target, const char* source, std::uint16_t last_index) noexcept {
  if (!target || !source) return 0;
  const CodePage page;
  std::size_t count = 0;
  for (; count <= last_index && *source != '\0'; source += page.width_at(source)) {
    target[count++] = page.character_at(source);
  }
  target[count] = 0;
  return count;
}

// The limit counts characters, and each may become two bytes, high byte first. The target needs up
// to 2 * count + 1 bytes.
std::uint16_t QEL_WCSTOMBC(char* target, const WideChar* source, std::uint16_t count) noexcept {
  std::uint16_t length = 0;
  for (const WideChar character : at_most(source, count)) {
    if (is_double(character)) target[length++] = static_cast<char>(character >> 8);
    target[length++] = static_cast<char>(character);
  }
  target[length] = '\0';
  return length;
}

std::uint16_t QEL_MBCNUM(const char* text, std::uint16_t byte_count) noexcept {
  const CodePage page;
  std::uint16_t characters = 0;
  for (std::size_t i = 0; i < byte_count && text[i] != '\0'; ++i, ++characters) {
    // The increment steps over the trail byte. A null in its place makes the result 0, but a lead
    // byte that is the last of byte_count still counts as a character.
    if (page.is_lead(text[i]) && ++i < byte_count && text[i] == '\0') return 0;
  }
  return characters;
}

std::uint16_t QEL_MBCLEN(const char* text, std::uint16_t last_index) noexcept {
  const CodePage page;
  std::uint16_t length = 0;
  for (std::size_t index = 0; index <= last_index; ++index) {
    length += page.is_lead(*text) ? 2 : 1;
    // At the terminator the pointer stays put, so the remaining turns look at the null again and
    // do not run past the text.
    if (*text != '\0') text += page.width_at(text);
  }
  return length;
}

// Counts the characters that fit whole into the byte limit. With a limit of 3 and two double-byte
// characters, left goes from 3 to 1 and then to -1, so the result is 1. It must be signed for that
// test.
std::uint16_t QEL_WCSNUM(const WideChar* text, std::uint16_t byte_limit) noexcept {
  std::uint16_t count = 0;
  for (int left = byte_limit; text[count] != 0 && (left -= is_double(text[count]) ? 2 : 1) >= 0;) ++count;
  return count;
}

WideChar* QEL_WCSCPY(WideChar* target, const WideChar* source) noexcept {
  *std::ranges::copy(WideView(source), target).out = 0;
  return target;
}

// Fills the rest of count with zeros. A source of count or more characters leaves the target
// without a terminator.
WideChar* QEL_WCSNCPY(WideChar* target, const WideChar* source, std::uint16_t count) noexcept {
  std::fill(std::ranges::copy(at_most(source, count), target).out, target + count, 0);
  return target;
}

WideChar* QEL_WCSCAT(WideChar* target, const WideChar* source) noexcept {
  return QEL_WCSNCAT(target, source, UINT16_MAX);
}

// Unlike QEL_WCSNCPY this adds a terminator in each case, so the target needs room for its own
// text, count characters and one word more.
WideChar* QEL_WCSNCAT(WideChar* target, const WideChar* source, std::uint16_t count) noexcept {
  *std::ranges::copy(at_most(source, count), target + QEL_WCSLEN(target)).out = 0;
  return target;
}

std::int16_t QEL_WCSCMP(const WideChar* a, const WideChar* b) noexcept {
  return QEL_WCSNCMP(a, b, UINT16_MAX);
}

std::int16_t QEL_WCSNCMP(const WideChar* a, const WideChar* b, std::uint16_t count) noexcept {
  // Swapping the bytes makes the low byte weigh more. 0x0102 becomes 0x0201 and so sorts behind
  // 0x0201, which becomes 0x0102.
  const auto low_first = [](WideChar character) { return std::rotl<std::uint16_t>(character, 8); };
  for (std::size_t i = 0; i < count; ++i) {
    // Equal zeros end the comparison too, so nothing behind the terminators is read.
    if (a[i] != b[i] || a[i] == 0) return nls::sign_of(low_first(a[i]) - low_first(b[i]));
  }
  return 0;
}

const WideChar* QEL_WCSCHR(const WideChar* text, WideChar character) noexcept {
  // The view ends before the terminator and a search in it could not find a zero, so that position
  // is computed from the length.
  return character == 0 ? text + QEL_WCSLEN(text) : place_in(text, WideView(text).find(character));
}

const WideChar* QEL_WCSRCHR(const WideChar* text, WideChar character) noexcept {
  return place_in(text, WideView(text).rfind(character));
}

std::uint16_t QEL_WCSSPN(const WideChar* text, const WideChar* set) noexcept {
  return run_length(text, WideView(text).find_first_not_of(set));
}

std::uint16_t QEL_WCSCSPN(const WideChar* text, const WideChar* set) noexcept {
  return run_length(text, WideView(text).find_first_of(set));
}

const WideChar* QEL_WCSWCS(const WideChar* text, const WideChar* wanted) noexcept {
  // An empty wanted text gives null; the search alone would report a match at the start.
  return *wanted == 0 ? nullptr : place_in(text, WideView(text).find(wanted));
}

const WideChar* QEL_WCSPBRK(const WideChar* text, const WideChar* set) noexcept {
  return place_in(text, WideView(text).find_first_of(set));
}

std::uint16_t QEL_WCSLEN(const WideChar* text) noexcept { return WideView(text).size(); }

}  // namespace qel
