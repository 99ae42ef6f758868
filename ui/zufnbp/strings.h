// The notebook library's small string functions: zero-terminated texts whose characters take one byte, or
// two when the first is a lead byte of the table's ranges. The notebook's own table has no ranges, so its
// texts go byte by byte; the variants with a country build the table of that country first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qel::notebook {

struct LeadByteTable {
  std::uint16_t country = 0;
  std::uint16_t code_page = 0;
  // Pairs of first and last lead byte, ended by a zero pair.
  std::array<std::pair<std::uint8_t, std::uint8_t>, 8> ranges{};

  bool is_lead(char byte) const;
  // The table of a country (0 the process's own): the code page from DosGetCp, else from the country's
  // information, else 850; the ranges from DosGetDBCSEv, none when it fails.
  static LeadByteTable of_country(std::uint16_t country);
};

// The notebook's own table.
const LeadByteTable& notebook_table();

void copy_text(char* to, const char* from);
// Copies until the end is copied or `most` bytes are written; a lead byte that would be the last byte
// written becomes a blank, and the copy stops there.
void copy_text_at_most(const LeadByteTable& table, char* to, const char* from, std::size_t most);
// Without regard to the case of a to z; a lead byte and its trail byte compare exactly. First minus second
// at the first difference, 0 when equal.
int compare_texts(const LeadByteTable& table, const char* first, const char* second);
int compare_texts_exactly(const char* first, const char* second);
// The first `wanted` that is a character of its own (no trail byte); 0 finds the end; nothing when absent.
const char* find_character(const LeadByteTable& table, const char* text, char wanted);
// Where the character after the one at `at` begins.
const char* next_character(const LeadByteTable& table, const char* at);
std::size_t text_length(const char* text);
void fill_bytes(char* to, std::size_t count, char value);
char upper_case(char byte);

// The same for a country.
void copy_text_at_most(std::uint16_t country, char* to, const char* from, std::size_t most);
int compare_texts(std::uint16_t country, const char* first, const char* second);
const char* find_character(std::uint16_t country, const char* text, char wanted);
const char* next_character(std::uint16_t country, const char* at);

}  // namespace qel::notebook
