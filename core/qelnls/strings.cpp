// Copying, comparing and searching without cutting a double-byte character.
#include <algorithm>

#include "core/qelnls/code_page.h"

namespace qel {
namespace {

using nls::byte_at;
using nls::CodePage;
using nls::sign_of;
using enum CharacterClass;

// A copy in the making: where it goes on, and what it has had to blank.
struct Copy {
  char* target;
  const char* source;
  std::size_t count;
  CopyStatus status = CopyStatus::whole;
};

// Blanks the halves of characters that the start of a copy would leave, on either side.
void repair_start(const CodePage& page, Copy& copy, std::size_t target_offset, std::size_t source_offset) {
  // A byte alone does not tell what it is, 0x41 being a letter or a second byte, so class_at walks
  // from the start of each text. The target must therefore hold its text from the first byte up to
  // the offset.
  const CharacterClass before =
      target_offset != 0 ? page.class_at(copy.target - target_offset, target_offset - 1) : single_byte;
  const CharacterClass first = page.class_at(copy.source - source_offset, source_offset);
  const bool target_split = before == lead_byte || before == cut_off;
  const bool source_split = first == second_byte || first == cut_off;
  if (target_split) copy.target[-1] = ' ';
  if (source_split) {
    *copy.target++ = ' ';
    // The terminator behind a lead byte still ends the source.
    if (first == second_byte) ++copy.source;
    // The blank has used up a place, which is why copy_text calls this only with a count other
    // than 0.
    --copy.count;
  }
  if (!target_split && !source_split) return;
  // cut_at_end stands for a terminator found behind a lead byte: just before the target position,
  // or at the start of the source when an offset target is not split itself. Other repairs give
  // split_at_start, as when z is added to "y\x83".
  const bool broken = before == cut_off || (target_offset != 0 && !target_split && first == cut_off);
  copy.status = broken ? CopyStatus::cut_at_end : CopyStatus::split_at_start;
}

// Repairs the start, moves the bytes, then repairs the end. The end has to come last, since
// whether the final byte leads a character depends on the bytes in front of it in the target.
char* copy_text(char* target, std::size_t target_offset, const char* source, std::size_t source_offset,
                std::size_t count, bool stop_at_terminator, CopyStatus* status) {
  const CodePage page;
  Copy copy{target + target_offset, source + source_offset, count};
  if (page.double_byte() && count != 0) repair_start(page, copy, target_offset, source_offset);
  const std::size_t length = stop_at_terminator ? strnlen(copy.source, copy.count) : copy.count;
  // With memmove the source and the target may overlap.
  std::memmove(copy.target, copy.source, length);
  if (length != 0 && page.class_at(target, copy.target + length - 1 - target) == lead_byte) {
    copy.target[length - 1] = ' ';
    // A repair at the start keeps its status even if the end is cut too.
    if (copy.status == CopyStatus::whole) copy.status = CopyStatus::cut_at_end;
  }
  // As with strncpy, the rest of the count becomes zeros; QEL_STRCPY asks for one byte more than
  // the text to get its terminator from here.
  std::memset(copy.target + length, 0, copy.count - length);
  if (status) *status = copy.status;
  return target;
}

// `length` bytes of a text and two zeros; what lies behind a terminator counts as zeros too.
std::string operand(const char* text, std::size_t offset, std::size_t length, bool terminated = true) {
  // The two zeros let compare_weighted look one byte past the last position.
  std::string copy(length + 2, '\0');
  copy_text(copy.data(), 0, text, offset, length, terminated, nullptr);
  return copy;
}

// A single-byte character sorts before a double-byte one, and lead bytes sort by their value.
template <class Weight>
std::int16_t compare_weighted(const CodePage& page, const char* a, const char* b, std::size_t length,
                              Weight weight, bool terminated = true) {
  std::size_t i = 0;
  while (i < length && weight(byte_at(a, i)) == weight(byte_at(b, i)) && !(terminated && a[i] == '\0')) ++i;
  if (i == length) return 0;
  // The difference may lie in a second byte, so both places are classified from the start of their
  // texts.
  const CharacterClass a_class = page.class_at(a, i), b_class = page.class_at(b, i);
  const bool a_leads = a_class == lead_byte, b_leads = b_class == lead_byte;
  if (a_leads && b_leads) return sign_of(byte_at(a, i) - byte_at(b, i));
  // The double-byte side is the greater, unless a terminator stands behind its lead byte and the
  // other text goes on: then it is the smaller.
  if (a_leads && b_class == single_byte) return a[i + 1] == '\0' && b[i] != '\0' ? -1 : 1;
  if (b_leads && a_class == single_byte) return b[i + 1] == '\0' && a[i] != '\0' ? 1 : -1;
  // Also reached when both texts end together; equal weights then give 0.
  return sign_of(weight(byte_at(a, i)) - weight(byte_at(b, i)));
}

// Steps by whole characters, so the test is asked only where a character starts and never at a
// second byte. Without a match the result points to the terminator and is not null.
template <class Test>
const char* first_character(const CodePage& page, const char* text, Test wanted) {
  while (*text != '\0' && !wanted(text)) text += page.width_at(text);
  return text;
}

bool is_in(const CodePage& page, const char* set, const char* character) {
  const WideChar wanted = page.character_at(character);
  return *first_character(page, set, [&](const char* at) { return page.character_at(at) == wanted; }) != '\0';
}

const char* report(const CodePage& page, const char* found, SearchStatus* status) {
  if (status) {
    *status = !found                      ? SearchStatus::not_found
              : page.width_at(found) == 2 ? SearchStatus::double_byte
                                          : SearchStatus::single_byte;
  }
  return found;
}

const char* unless_at_end(const char* found) { return *found != '\0' ? found : nullptr; }

}  // namespace

char* QEL_NCPY(char* target, std::uint16_t target_offset, const char* source, std::uint16_t source_offset,
               std::uint16_t count, CopyStatus* status) noexcept {
  return copy_text(target, target_offset, source, source_offset, count, true, status);
}

// Zeros are copied like other bytes, so the source must have count bytes to read.
char* QEL_MOVECHR(char* target, std::uint16_t target_offset, const char* source, std::uint16_t source_offset,
                  std::uint16_t count, CopyStatus* status) noexcept {
  return copy_text(target, target_offset, source, source_offset, count, false, status);
}

char* QEL_STRCPY(char* target, std::uint16_t target_offset, const char* source, std::uint16_t source_offset,
                 CopyStatus* status) noexcept {
  return copy_text(target, target_offset, source, source_offset, std::strlen(source + source_offset) + 1,
                   true, status);
}

char* QEL_NCAT(char* target, const char* source, std::uint16_t source_offset, std::uint16_t count,
               CopyStatus* status) noexcept {
  const std::size_t present = std::strlen(target), added = strnlen(source + source_offset, count);
  copy_text(target, present, source, source_offset, added, true, status);
  // The count passed on was the exact length, so copy_text had no rest to fill with zeros and the
  // terminator is set here.
  target[present + added] = '\0';
  return target;
}

char* QEL_STRCAT(char* target, const char* source, std::uint16_t source_offset, CopyStatus* status) noexcept {
  return QEL_NCAT(target, source, source_offset, UINT16_MAX, status);
}

char* QEL_BCVT(char* field, std::uint16_t length) noexcept {
  CodePage().make_whole({field, length});
  return field;
}

std::int16_t QEL_NCMP(const char* a, std::uint16_t a_offset, const char* b, std::uint16_t b_offset,
                      std::uint16_t length, Comparison mode) noexcept {
  if (mode != Comparison::collation) return sign_of(std::strncmp(a + a_offset, b + b_offset, length));
  const CodePage page;
  // The copies turn a lead byte in the last place into a blank.
  return compare_weighted(page, operand(a, a_offset, length).data(), operand(b, b_offset, length).data(),
                          length, [&](std::uint8_t byte) { return page.data().collation[byte]; });
}

std::int16_t QEL_CMP(const char* a, std::uint16_t a_offset, const char* b, std::uint16_t b_offset,
                     Comparison mode) noexcept {
  const std::size_t a_length = std::strlen(a), b_length = std::strlen(b);
  // An offset behind the end of its text makes the two count as equal.
  if (a_offset > a_length || b_offset > b_length) return 0;
  // One more than the longer text takes in a terminator, so AB against ABC is decided at the third
  // byte; the limit keeps the length within 16 bits.
  return QEL_NCMP(a, a_offset, b, b_offset,
                  std::min<std::size_t>(std::max(a_length, b_length) + 1, UINT16_MAX), mode);
}

std::int16_t QEL_CMPI(const char* a, const char* b) noexcept {
  const CodePage page;
  std::string first = a, second = b;
  page.to_upper(first);
  page.to_upper(second);
  return sign_of(first.compare(second));
}

std::int16_t QEL_MICM(const char* a, const char* b, std::uint16_t length) noexcept {
  const CodePage page;
  // Zeros do not end these operands, so both buffers must have length bytes to read. "a\0b"
  // against "A\0C" goes on to B and C and gives -1.
  std::string first = operand(a, 0, length, false), second = operand(b, 0, length, false);
  page.to_upper(first);
  page.to_upper(second);
  return compare_weighted(
      page, first.data(), second.data(), length, [](std::uint8_t byte) { return byte; }, false);
}

// Counts bytes, not characters: a double-byte character from the set adds 2.
std::uint16_t QEL_SPN(const char* text, const char* set) noexcept {
  const CodePage page;
  return first_character(page, text, [&](const char* at) { return !is_in(page, set, at); }) - text;
}

std::uint16_t QEL_CSPN(const char* text, const char* set) noexcept {
  const CodePage page;
  return first_character(page, text, [&](const char* at) { return is_in(page, set, at); }) - text;
}

const char* QEL_CHR(const char* text, WideChar character, SearchStatus* status) noexcept {
  const CodePage page;
  const char* found =
      first_character(page, text, [&](const char* at) { return page.character_at(at) == character; });
  // Looking for 0 finds the terminator, as strchr does; for any other character the terminator
  // means not found.
  return report(page, character == 0 ? found : unless_at_end(found), status);
}

const char* QEL_RCHR(const char* text, WideChar character, SearchStatus* status) noexcept {
  const CodePage page;
  // The walk has to go forward through the whole text: from the end a second byte could not be
  // told from a single one.
  const char* last = nullptr;
  for (; *text != '\0'; text += page.width_at(text)) {
    if (page.character_at(text) == character) last = text;
  }
  return report(page, character == 0 ? text : last, status);
}

const char* QEL_STR(const char* text, const char* wanted, SearchStatus* status) noexcept {
  const CodePage page;
  const std::size_t length = std::strlen(wanted);
  const char* found =
      first_character(page, text, [&](const char* at) { return std::strncmp(at, wanted, length) == 0; });
  // An empty wanted text matches at once and gives the start of the text.
  return report(page, length == 0 ? found : unless_at_end(found), status);
}

const char* QEL_PBRK(const char* text, const char* set, SearchStatus* status) noexcept {
  return report(CodePage(), unless_at_end(text + QEL_CSPN(text, set)), status);
}

const char* QEL_MCHR(const char* buffer, WideChar character, std::uint16_t count,
                     SearchStatus* status) noexcept {
  const CodePage page;
  if (status) *status = SearchStatus::not_found;
  // On a double-byte page a count below 2 finds nothing, not even a single-byte character.
  if (page.double_byte() && count < 2) return nullptr;
  // The characters carry no position, so buffer is moved on by the width of each one to stay in
  // step.
  for (const WideChar found : page.characters_of({buffer, count})) {
    if (found == character) {
      if (status) *status = nls::is_double(found) ? SearchStatus::double_byte : SearchStatus::single_byte;
      return buffer;
    }
    buffer += nls::is_double(found) ? 2 : 1;
  }
  return nullptr;
}

// Hands out tokens by writing zeros into the text. *saved holds where the next call, made with a
// null text, goes on, and is null once nothing is left.
char* QEL_TOK(char* text, const char* delimiters, char** saved) noexcept {
  char* token = text ? text : *saved;
  *saved = nullptr;
  if (!token) return nullptr;
  // A first call without any delimiter in the text returns it whole, and *saved stays null, so the
  // next call ends the run.
  if (text && !QEL_PBRK(text, delimiters, nullptr)) return text;
  const std::size_t leading = QEL_SPN(token, delimiters);
  token = std::fill_n(token, leading, '\0');
  if (*token == '\0') return nullptr;
  char* const end = token + QEL_CSPN(token, delimiters);
  // One delimiter is overwritten, both bytes of a double-byte one; any more behind it are skipped
  // as leading ones on the next call.
  if (*end != '\0') *saved = std::fill_n(end, CodePage().width_at(end), '\0');
  return token;
}

}  // namespace qel
