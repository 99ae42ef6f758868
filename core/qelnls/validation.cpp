// Checks of names and input fields, and the forms of a fixed-width field.
#include <algorithm>

#include "core/qelnls/code_page.h"
#include "qel/names.h"

namespace qel {
namespace {

using nls::CodePage;
using nls::length_of;

constexpr std::size_t longest_name_part = 8;
constexpr std::string_view system_prefix = "QEL";
constexpr std::string_view device_names[] = {"PRN",  "NUL",  "CON",  "KBD$",   "COM1",    "COM2",    "COM3",
                                             "LPT1", "LPT2", "LPT3", "CLOCK$", "SCREEN$", "POINTER$"};
// Mask of the flags that name a character set; first_failure uses it to separate them from the
// other checks.
constexpr std::uint16_t set_checks = check::upper_case_set | check::lower_case_set | check::mixed_case_set;
constexpr std::uint16_t one_word = check::not_blank | check::no_embedded_blank;

bool is_blank(WideChar character) { return character == ' ' || character == nls::double_byte_blank; }

// A double-byte character is judged by its low byte.
bool is_in_set(WideChar character, std::uint16_t set) {
  const char low = static_cast<char>(character);
  // The set is compared as a whole, not bit by bit. Letters depend on it, while the digits and
  // signs below pass in each set.
  if (low >= 'A' && low <= 'Z') return set == check::upper_case_set || set == check::mixed_case_set;
  if (low >= 'a' && low <= 'z') return set == check::lower_case_set || set == check::mixed_case_set;
  return (low >= '0' && low <= '9') ||
         std::u16string_view(u"@#$% ").find(character) != std::u16string_view::npos;
}

// Returns the flag of the first requested check that fails, in the order of the table, or 0. A
// text that fails several checks reports just one.
std::uint16_t first_failure(std::uint16_t checks, std::u16string_view text) {
  const auto word = std::ranges::find_if_not(text, is_blank);
  const bool blank = word == text.end();
  // Looks for the first blank after the first word and requires blanks from there on. "AB C" fails
  // because of the C, while " AB " passes. A blank text has no word and so no embedded blank.
  const bool embedded = !std::all_of(std::find_if(word, text.end(), is_blank), text.end(), is_blank);
  const std::pair<std::uint16_t, bool> outcomes[] = {
      {check::all_blank, !blank},
      {check::not_blank, blank},
      {check::no_embedded_blank, embedded},
      {check::no_leading_blank, !blank && word != text.begin()},
      {check::one_dot_at_most, std::ranges::count(text, u'.') > 1},
      {checks & set_checks,
       !std::ranges::all_of(text, [&](WideChar c) { return is_in_set(c, checks & set_checks); })},
  };
  for (const auto& [flag, failed] : outcomes) {
    // If no set was requested, the last entry has flag 0 and cannot be reported, whatever its
    // outcome.
    if ((checks & flag) != 0 && failed) return flag;
  }
  return 0;
}

// Stops at a null before the given length, then makes one word of each character, so that the
// checks never look at half of a double-byte character.
std::u16string characters_before_terminator(const char* text, std::size_t length) {
  return CodePage().characters_of({text, strnlen(text, length)});
}

}  // namespace

// A return of 0 means that the checks passed, and a null text passes too.
std::uint16_t QEL_CHECK_STRING(std::uint16_t checks, const char* text, std::int16_t length) noexcept {
  return text ? first_failure(checks, characters_before_terminator(text, length_of(text, length))) : 0;
}

// Sorts a name into four results: "AB.N1" is ok, "QELA.N1" is system_name, "AB" is
// name_without_node, and "A.B.N1" is invalid_name because of its second dot. system_name is given
// only after the other rules hold, so it also marks a well-formed name.
Result QEL_VARN(const char* name) noexcept {
  if (!name) return rc::invalid_name;
  char text[RESNAME::size() + 1];
  QEL_NULL_TERM(text, name, RESNAME::size(), FieldForm::terminated);
  const char* const dot = QEL_CHR(text, '.', nullptr);
  if (!dot) return QEL_CHECK_STRING(one_word, text, -1) == 0 ? rc::name_without_node : rc::invalid_name;

  const std::string_view resource(text, dot), node = significant(dot + 1);
  // The resource part may hold no blank at all, whereas the node may be followed by blanks, which
  // significant leaves out of its size. An empty node fails the one_word check.
  const bool valid = !QEL_CHR(dot + 1, '.', nullptr) && resource.size() <= longest_name_part &&
                     node.size() <= longest_name_part && !resource.empty() &&
                     std::ranges::none_of(CodePage().characters_of(resource), is_blank) &&
                     QEL_CHECK_STRING(one_word, dot + 1, -1) == 0 &&
                     QEL_ALFA(dot + 1, 0, node.size()) == CharacterClass::letter;
  if (!valid) return rc::invalid_name;
  return resource.starts_with(system_prefix) ? rc::system_name : rc::ok;
}

// System names are split as well and then give ok. Both outputs are written only after the check
// succeeds, as fixed-width fields of the size of NodeName with no terminator added.
std::uint16_t _QEL_SPLIT_RSN(const char* name, char* resource, char* node) noexcept {
  if (!resource || !node) return rc::invalid_name;
  const Result checked = QEL_VARN(name);
  if (checked != rc::ok && checked != rc::system_name) return checked;
  const std::string_view whole = name_at(name);
  const NodeName resource_name(resource_part(whole)), node_name(node_part(whole));
  std::memcpy(resource, resource_name.data(), resource_name.size());
  std::memcpy(node, node_name.data(), node_name.size());
  return rc::ok;
}

// Returns 1 for a usable name and 0 otherwise, the reverse of QEL_CHECK_STRING.
std::uint16_t QEL_VAFN(const char* name, std::int16_t length) noexcept {
  const std::size_t size = name ? strnlen(name, length_of(name, length)) : 0;
  if (size == 0 || CodePage().class_at(name, size - 1) == CharacterClass::lead_byte) return 0;
  // Device names are compared with the beginning of the name, so "CONFIG" is refused because of
  // "CON". The size test keeps the comparison within the name.
  const bool reserved = std::ranges::any_of(device_names, [&](std::string_view device) {
    return size >= device.size() &&
           QEL_NCMP(name, 0, device.data(), 0, device.size(), Comparison::collation) == 0;
  });
  return !reserved && QEL_CHECK_STRING(one_word, name, length) == 0;
}

std::uint16_t QEL_VAMS(char* text, std::int16_t length) noexcept {
  const std::span<char> field(text, length_of(text, length));
  // Returns 1 below if the text holds a byte above 127. An empty field also leaves here, which
  // keeps field.back() from being reached without a byte.
  if (std::ranges::none_of(field, [](char byte) { return nls::byte_at(&byte) > INT8_MAX; })) return 0;
  if (CodePage().class_at(text, field.size() - 1) == CharacterClass::lead_byte) field.back() = ' ';
  return 1;
}

// A null target means that the text itself is changed, so it must be writable then. Source and
// target may overlap.
Result QEL_NULL_TERM(char* target, const char* text, std::int16_t length, FieldForm form) noexcept {
  if (form > FieldForm::blank_filled) return nls_rc::bad_argument;
  const std::size_t size = length_of(text, length);
  std::size_t used = strnlen(text, size);
  if (!target) target = const_cast<char*>(text);
  std::memmove(target, text, used);
  CodePage().make_whole({target, used});
  // Trailing blanks are dropped only if no null was found within the size. "AB" padded to 8 blanks
  // ends up with 2 used bytes, but blanks before a null are kept.
  if (used == size) used = significant({target, size}).size();

  if (form == FieldForm::terminated) {
    // When the text fills the whole size, the null goes to target[size], so the target needs one
    // byte more.
    target[used] = '\0';
  } else {
    std::fill(target + used, target + size, ' ');
    if (form == FieldForm::blank_filled_terminated) target[size] = '\0';
  }
  return rc::ok;
}

Result QEL_S2UP(char* text, std::int16_t length) noexcept {
  return text ? QEL_CMAP(text, length_of(text, length)) : nls_rc::bad_argument;
}

}  // namespace qel
