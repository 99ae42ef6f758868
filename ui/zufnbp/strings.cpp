/*
 * Walks zero-terminated texts whose characters may take two bytes, with a table of lead-byte
 * ranges deciding where a character begins. Copying, comparing without case, finding and stepping
 * all ask the table before they treat a byte as a character. The variants that take a country
 * build a table from the system's national calls and pass it on to the variant that takes a table.
 * No function here checks the size of a target buffer or accepts a null text, so both are up to
 * the caller.
 */
#include "ui/zufnbp/strings.h"

#include <array>
#include <cstring>
#include <tuple>

#include "platform/national/national_calls.h"

namespace qel::notebook {
namespace {

constexpr std::uint16_t fallback_code_page = 850;

}  // namespace

bool LeadByteTable::is_lead(char byte) const {
  // Where char is signed, 0x81 would be -127 and lie below every range, so the byte is compared
  // unsigned.
  const auto value = static_cast<std::uint8_t>(byte);
  for (const auto& [first, last] : ranges) {
    if (first == 0 && last == 0) break;
    if (value >= first && value <= last) return true;
  }
  return false;
}

LeadByteTable LeadByteTable::of_country(std::uint16_t country) {
  LeadByteTable table;
  table.country = country;
  std::uint16_t code_pages[1] = {};
  std::uint16_t length = 0;
  // The length comes back in bytes, and the entry is used only when at least one whole code page
  // was written.
  if (DosGetCp(sizeof code_pages, code_pages, &length) == 0 && length >= sizeof code_pages[0]) {
    table.code_page = code_pages[0];
  } else {
    CountryCode code{country, 0};
    CountryInformation information{};
    std::uint16_t given = 0;
    table.code_page = DosGetCtryInfo(sizeof information, &code, &information, &given) == 0
                          ? static_cast<std::uint16_t>(information.code_page)
                          : fallback_code_page;
  }
  const CountryCode code{country, table.code_page};
  // The system call fills plain bytes, two for each pair: 8 pairs make 16 bytes.
  std::array<std::uint8_t, 2 * std::tuple_size_v<decltype(table.ranges)>> ranges{};
  if (DosGetDBCSEv(static_cast<std::uint16_t>(ranges.size()), &code, ranges.data()) == 0) {
    // The last pair stays zero: the table always ends.
    for (std::size_t pair = 0; pair + 1 < table.ranges.size(); ++pair) {
      table.ranges[pair] = {ranges[2 * pair], ranges[2 * pair + 1]};
      if (ranges[2 * pair] == 0 && ranges[2 * pair + 1] == 0) break;
    }
  }
  return table;
}

const LeadByteTable& notebook_table() {
  // Built on the first call and kept until the program ends, so the reference may be held.
  static const LeadByteTable table;
  return table;
}

// The 1 is for the ending zero: the target needs one byte more than the text's length, and the two
// must not overlap.
void copy_text(char* to, const char* from) { std::memcpy(to, from, std::strlen(from) + 1); }

void copy_text_at_most(const LeadByteTable& table, char* to, const char* from, std::size_t most) {
  // When `most` bytes are written before the end is met, no zero follows them: "ab" with 2 leaves
  // a and b alone.
  for (std::size_t written = 0; written < most; ++written) {
    if (table.is_lead(from[written]) && written + 1 == most) {
      to[written] = ' ';
      return;
    }
    to[written] = from[written];
    if (from[written] == '\0') return;
  }
}

int compare_texts(const LeadByteTable& table, const char* first, const char* second) {
  for (;; ++first, ++second) {
    // Should the second text end after its lead byte, its zero differs from the trail byte and the
    // function returns there, so neither pointer runs past its end.
    if (table.is_lead(*first) && *first == *second && first[1] != '\0') {
      // A lead byte and its trail byte compare as they are.
      ++first;
      ++second;
      if (*first != *second) return static_cast<std::uint8_t>(*first) - static_cast<std::uint8_t>(*second);
      continue;
    }
    const auto one = static_cast<std::uint8_t>(upper_case(*first));
    const auto other = static_cast<std::uint8_t>(upper_case(*second));
    // The zero is tested after the difference, so a shorter text comes first: "ab" against "abc"
    // gives 0 - 'C', which is -67.
    if (one != other || one == 0) return one - other;
  }
}

int compare_texts_exactly(const char* first, const char* second) {
  for (;; ++first, ++second) {
    const auto one = static_cast<std::uint8_t>(*first);
    const auto other = static_cast<std::uint8_t>(*second);
    if (one != other || one == 0) return one - other;
  }
}

const char* find_character(const LeadByteTable& table, const char* text, char wanted) {
  for (const char* at = text;; ++at) {
    // Tested before the end, so that a wanted zero finds the end and does not give null.
    if (*at == wanted) return at;
    if (*at == '\0') return nullptr;
    if (table.is_lead(*at)) {
      // A lead byte that the end follows ends the search.
      if (at[1] == '\0') return wanted == '\0' ? at + 1 : nullptr;
      ++at;
    }
  }
}

const char* next_character(const LeadByteTable& table, const char* at) {
  // At the end of a text this still steps one byte on, so a caller's loop has to test for the zero
  // first.
  return table.is_lead(*at) && at[1] != '\0' ? at + 2 : at + 1;
}

std::size_t text_length(const char* text) { return std::strlen(text); }

void fill_bytes(char* to, std::size_t count, char value) { std::memset(to, value, count); }

char upper_case(char byte) { return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte; }

void copy_text_at_most(std::uint16_t country, char* to, const char* from, std::size_t most) {
  // The table is built anew on each call, with its system calls; a loop over a long text does
  // better to build one table and use the other variant.
  copy_text_at_most(LeadByteTable::of_country(country), to, from, most);
}

int compare_texts(std::uint16_t country, const char* first, const char* second) {
  return compare_texts(LeadByteTable::of_country(country), first, second);
}

const char* find_character(std::uint16_t country, const char* text, char wanted) {
  return find_character(LeadByteTable::of_country(country), text, wanted);
}

const char* next_character(std::uint16_t country, const char* at) {
  return next_character(LeadByteTable::of_country(country), at);
}

}  // namespace qel::notebook
