// Country data, and the classes, case and order of characters.
#include <algorithm>
#include <numeric>
#include <vector>

#include "core/qelnls/code_page.h"
#include "qel/segments.h"

namespace qel {

using nls::byte_at;
using nls::CodePage;

namespace {

constexpr NlsSegment plain_ascii() {
  NlsSegment plain;
  for (unsigned byte = 0; byte < plain.case_map.size(); ++byte) {
    plain.collation[byte] = plain.case_map[byte] = byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
  }
  plain.validity = NlsSegment::not_valid;
  return plain;
}

bool is_listed(std::span<const CodePointRange> ranges, std::uint8_t lead, std::uint8_t second) {
  return std::ranges::any_of(ranges, [&](const CodePointRange& range) {
    return range.first_lead != 0 && lead >= range.first_lead && lead <= range.last_lead &&
           second >= range.first_second && second <= range.last_second;
  });
}

}  // namespace

const NlsSegment& nls::segment() noexcept {
  static const NlsSegment fallback = plain_ascii();
  const SharedDataSegment* shared = shared_data();
  return shared && shared->nls ? *shared->nls : fallback;
}

std::u16string CodePage::characters_of(std::string_view field) const {
  std::u16string characters;
  for (std::size_t i = 0; i < field.size(); i += is_double(characters.back()) ? 2 : 1) {
    characters += i + 1 < field.size() ? character_at(&field[i]) : byte_at(&field[i]);
  }
  return characters;
}

void CodePage::make_whole(std::span<char> field) const {
  for (std::size_t i = 0; double_byte() && i < field.size(); ++i) {
    if (!is_lead(field[i])) continue;
    if (i + 1 == field.size()) {
      field[i] = ' ';
    } else if (character_at(&field[i++]) == double_byte_blank) {
      field[i - 1] = field[i] = ' ';
    }
  }
}

void CodePage::to_upper(std::span<char> text) const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_lead(text[i])) {
      ++i;
    } else {
      text[i] = static_cast<char>(data_.case_map[byte_at(&text[i])]);
    }
  }
}

std::uint16_t QEL_GTCP() noexcept {
  const NlsSegment& data = nls::segment();
  return data.validity == 0 ? data.code_page_in_effect.get() : nls_rc::not_loaded;
}

Result QEL_CTRY(CountryRecord* record) noexcept {
  const NlsSegment& data = nls::segment();
  if (data.validity != 0) return nls_rc::not_loaded;
  *record = {data.country,        data.pc_code_page,   data.host_code_page,      data.representation,
             data.date_order,     data.date_separator, data.twenty_four_hours,   data.time_separator,
             data.double_byte,    record->reserved_16, data.code_page_in_effect, data.exchange_code_set,
             record->reserved_24, data.before_noon,    data.after_noon};
  return rc::ok;
}

Result QEL_CLAT(std::uint8_t* target, std::uint16_t size) noexcept {
  const NlsSegment& data = nls::segment();
  if (!target || data.validity != 0) return nls_rc::bad_argument;
  std::copy_n(data.collation.begin(), std::min<std::size_t>(size, data.collation.size()), target);
  return rc::ok;
}

std::uint16_t QEL_GETDBCS_CODEPOINT(WideChar* asterisk_and_question_mark) noexcept {
  const NlsSegment& data = nls::segment();
  if (data.validity != 0) return nls_rc::not_loaded;
  asterisk_and_question_mark[0] = data.double_byte_asterisk;
  asterisk_and_question_mark[1] = data.double_byte_question_mark;
  return data.double_byte != 0;
}

CharacterClass QEL_TCHI(std::uint16_t byte) noexcept {
  return CodePage().is_lead(static_cast<std::uint8_t>(byte)) ? CharacterClass::lead_byte
                                                             : CharacterClass::single_byte;
}

CharacterClass QEL_WHTI(const char* text, std::uint16_t position) noexcept {
  return CodePage().class_at(text, position);
}

CharacterClass QEL_WHAT(const char* text, std::uint16_t position, std::uint16_t limit) noexcept {
  if (!text) return CharacterClass::no_text;
  const CharacterClass found = CodePage().class_at(text, position);
  if (found == CharacterClass::second_byte) return found;
  if (found != CharacterClass::single_byte)
    return position >= limit ? CharacterClass::cut_off : CharacterClass::lead_byte;
  const std::uint8_t byte = byte_at(text, position);
  return byte < ' '        ? CharacterClass::control
         : byte > INT8_MAX ? CharacterClass::high
                           : CharacterClass::printable;
}

CharacterClass QEL_ALFA(const char* text, std::uint16_t position, std::uint16_t length) noexcept {
  const CodePage page;
  const CharacterClass found = page.class_at(text, position);
  const std::uint8_t byte = byte_at(text, position);
  if (found == CharacterClass::single_byte &&
      ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'))) {
    return CharacterClass::letter;
  }
  const bool letter = found == CharacterClass::lead_byte && position + 1 < length &&
                      (is_listed(page.data().upper_case, byte, byte_at(text, position + 1)) ||
                       is_listed(page.data().lower_case, byte, byte_at(text, position + 1)));
  return letter ? CharacterClass::double_byte_letter : CharacterClass::not_letter;
}

CharacterClass QEL_BLNK(const char* text, std::uint16_t position, std::uint16_t length) noexcept {
  const CodePage page;
  const CharacterClass found = page.class_at(text, position);
  if (found == CharacterClass::single_byte && text[position] == ' ') return CharacterClass::blank;
  const bool blank = found == CharacterClass::lead_byte && position + 1 < length &&
                     page.character_at(text + position) == nls::double_byte_blank;
  return blank ? CharacterClass::double_byte_blank : CharacterClass::not_blank;
}

Result QEL_CMAP(char* text, std::uint16_t count) noexcept {
  if (!text) return nls_rc::bad_argument;
  CodePage().to_upper({text, count});
  return rc::ok;
}

std::int16_t QEL_CLCP(std::uint16_t a, std::uint16_t b) noexcept {
  const auto& weights = nls::segment().collation;
  return nls::sign_of(weights[a & UINT8_MAX] - weights[b & UINT8_MAX]);
}

Result QEL_SORT(void* table, std::uint16_t count, std::uint16_t key_length, std::uint16_t key_offset,
                std::uint16_t entry_size, SortOrder order) noexcept {
  if (!table || order > SortOrder::descending || key_offset + key_length > entry_size)
    return nls_rc::bad_argument;
  auto* const bytes = static_cast<std::uint8_t*>(table);
  const std::vector<std::uint8_t> unsorted(bytes, bytes + std::size_t{count} * entry_size);
  const auto key = [&](std::size_t index) {
    return std::span(unsorted).subspan(index * entry_size + key_offset, key_length);
  };
  const auto weight = [&weights = nls::segment().collation](std::uint8_t byte) { return weights[byte]; };

  std::vector<std::size_t> places(count);
  std::iota(places.begin(), places.end(), 0);
  std::ranges::stable_sort(places, [&](std::size_t a, std::size_t b) {
    if (order == SortOrder::descending) std::swap(a, b);
    return std::ranges::lexicographical_compare(key(a), key(b), {}, weight, weight);
  });
  for (std::size_t i = 0; i < count; ++i) {
    std::copy_n(unsorted.begin() + places[i] * entry_size, entry_size, bytes + i * entry_size);
  }
  return rc::ok;
}

}  // namespace qel
