// National-language support (QELNLS): the node's country data, string functions that never cut a
// double-byte character, translation between code sets, and checks of names.
//
// Without a node the string functions work as in a single-byte code page. A double-byte character passed as
// one value has its lead byte in the high half. A negative length means "up to the terminator".
#pragma once

#include "qel/far.h"
#include "qel/nls_rc.h"
#include "qel/results.h"

namespace qel {

enum class DateOrder : std::uint16_t { month_day_year = 0, day_month_year = 1, year_month_day = 2 };

struct LeadByteRange {
  std::uint8_t first = 0, last = 0;
};

// Double-byte characters whose lead bytes and whose second bytes each lie between those of the two ends.
struct CodePointRange {
  std::uint8_t first_lead = 0, first_second = 0, last_lead = 0, last_second = 0;
};

struct CountryInformation {
  U16 country;
  U16 code_page;
  Field<DateOrder> date_order;
  Text<5> currency;
  Text<2> thousands_separator;
  Text<2> decimal_separator;
  Text<2> date_separator;
  Text<2> time_separator;
  U8 currency_format;
  U8 decimal_places;
  U8 twenty_four_hours;
  Bytes<4> reserved_22;
  Text<2> data_separator;
  Bytes<10> reserved_28;
};
QEL_ASSERT_SIZE(CountryInformation, 38);
QEL_ASSERT_OFFSET(CountryInformation, date_separator, 15);

// Built once when the node starts, and only read after that.
struct NlsSegment {
  static constexpr std::uint16_t not_valid = 0xA5A5;
  U16 size;
  CodePointRange upper_case[5];
  CodePointRange lower_case[5];
  CodePointRange digits[5];
  U16 prepared_code_pages[20];
  CountryInformation country_information;
  Text<20> screen_mode;
  LeadByteRange lead_bytes[10];
  LeadByteRange translation_lead_bytes[10];
  std::array<std::uint8_t, 256> collation{};
  std::array<std::uint8_t, 256> case_map{};
  U16 ae_tables_loaded;
  std::array<std::uint8_t, 256> pc_to_host{};
  std::array<std::uint8_t, 256> host_to_pc{};
  U16 conversion_tables_loaded;
  Far<std::uint8_t> conversion_tables[2];
  U32 conversion_table_sizes[2];
  Bytes<4> reserved_1244;
  U16 country;
  U16 pc_code_page;
  U16 host_code_page;
  U16 representation;
  Field<DateOrder> date_order;
  Text<2> date_separator;
  U8 twenty_four_hours;
  Text<2> time_separator;
  Bytes<9> reserved_1263;
  U8 double_byte;
  Bytes<5> reserved_1273;
  U16 code_page_in_effect;
  U16 exchange_code_set;
  Bytes<6> reserved_1282;
  Text<8> before_noon;
  Text<8> after_noon;
  U16 double_byte_asterisk;
  U16 double_byte_question_mark;
  Bytes<36> reserved_1308;
  U16 validity;
  Bytes<2> reserved_1346;
};
QEL_ASSERT_SIZE(NlsSegment, 1348);
QEL_ASSERT_OFFSET(NlsSegment, lead_bytes, 160);
QEL_ASSERT_OFFSET(NlsSegment, conversion_tables, 1228);
QEL_ASSERT_OFFSET(NlsSegment, country, 1248);
QEL_ASSERT_OFFSET(NlsSegment, double_byte, 1272);
QEL_ASSERT_OFFSET(NlsSegment, before_noon, 1288);
QEL_ASSERT_OFFSET(NlsSegment, validity, 1344);

struct CountryRecord {
  U16 country;
  U16 pc_code_page;
  U16 host_code_page;
  U16 representation;
  Field<DateOrder> date_order;
  Text<2> date_separator;
  U8 twenty_four_hours;
  Text<2> time_separator;
  U8 double_byte;
  Bytes<4> reserved_16;
  U16 code_page_in_effect;
  U16 exchange_code_set;
  Bytes<6> reserved_24;
  Text<8> before_noon;
  Text<8> after_noon;
};
QEL_ASSERT_SIZE(CountryRecord, 46);
QEL_ASSERT_OFFSET(CountryRecord, code_page_in_effect, 20);

enum class CharacterClass : std::uint16_t {
  no_text = 3,
  cut_off = 20,
  not_letter = 113,
  not_blank = 121,
  single_byte = 256,
  lead_byte = 258,
  second_byte = 259,
  letter = 272,
  double_byte_letter = 273,
  printable = 277,
  high = 278,
  control = 279,
  blank = 280,
  double_byte_blank = 281,
};

// What a copy had to replace by blanks.
enum class CopyStatus : std::uint16_t { whole = 0, cut_at_end = 20, split_at_start = 36 };
enum class SearchStatus : std::uint16_t { not_found = 0, single_byte = 1, double_byte = 3 };
enum class Comparison : std::uint16_t { bytes = 0, collation = 1 };
enum class SortOrder : std::uint16_t { ascending = 0, descending = 1 };
enum class TextLength : std::uint16_t { terminated = 0, given = 1 };
enum class FieldForm : std::uint16_t { terminated = 0, blank_filled_terminated = 1, blank_filled = 2 };
// What fills a field behind its translated part.
enum class FieldFill : std::uint16_t { as_source = 0, blanks = 1, zeros = 2, blanks_terminated = 3 };

// The checks of QEL_CHECK_STRING, which gives the first that fails.
namespace check {
inline constexpr std::uint16_t all_blank = 0x01;
inline constexpr std::uint16_t not_blank = 0x02;
inline constexpr std::uint16_t no_embedded_blank = 0x04;
inline constexpr std::uint16_t no_leading_blank = 0x08;
inline constexpr std::uint16_t one_dot_at_most = 0x10;
inline constexpr std::uint16_t upper_case_set = 0x20;
inline constexpr std::uint16_t lower_case_set = 0x40;
inline constexpr std::uint16_t mixed_case_set = 0x80;
}  // namespace check

using WideChar = char16_t;

// The room for the name of an NLS file that could not be read: the longest name and its zero.
inline constexpr std::size_t failed_file_size = 81;

extern "C" {

// With a file name builds the segment; without one moves it into core memory. `failed_file`, of
// `failed_file_size` bytes, gets the name of a file that could not be read.
Result QEL_INLS(const char* configuration_file, char* failed_file) noexcept;
Result QEL_GTNLSMEM(std::uint16_t kind, std::uint32_t size, void** block) noexcept;
Result QEL_FRNLSMEM(void* block) noexcept;
std::uint16_t QEL_COPY_NLSSEG(void* target, std::uint16_t size) noexcept;
Result QEL_GTSCR(char* target) noexcept;
Result QEL_STCP(std::uint16_t code_page) noexcept;
std::uint16_t QEL_GTCP() noexcept;
Result QEL_CTRY(CountryRecord* record) noexcept;
Result QEL_CLAT(std::uint8_t* target, std::uint16_t size) noexcept;
std::uint16_t QEL_GETDBCS_CODEPOINT(WideChar* asterisk_and_question_mark) noexcept;

CharacterClass QEL_TCHI(std::uint16_t byte) noexcept;
CharacterClass QEL_WHTI(const char* text, std::uint16_t position) noexcept;
CharacterClass QEL_WHAT(const char* text, std::uint16_t position, std::uint16_t limit) noexcept;
CharacterClass QEL_ALFA(const char* text, std::uint16_t position, std::uint16_t length) noexcept;
CharacterClass QEL_BLNK(const char* text, std::uint16_t position, std::uint16_t length) noexcept;
Result QEL_CMAP(char* text, std::uint16_t count) noexcept;
std::int16_t QEL_CLCP(std::uint16_t a, std::uint16_t b) noexcept;
Result QEL_SORT(void* table, std::uint16_t count, std::uint16_t key_length, std::uint16_t key_offset,
                std::uint16_t entry_size, SortOrder order) noexcept;

// Each status may be null.
char* QEL_NCPY(char* target, std::uint16_t target_offset, const char* source, std::uint16_t source_offset,
               std::uint16_t count, CopyStatus* status) noexcept;
char* QEL_MOVECHR(char* target, std::uint16_t target_offset, const char* source, std::uint16_t source_offset,
                  std::uint16_t count, CopyStatus* status) noexcept;
char* QEL_STRCPY(char* target, std::uint16_t target_offset, const char* source, std::uint16_t source_offset,
                 CopyStatus* status) noexcept;
char* QEL_NCAT(char* target, const char* source, std::uint16_t source_offset, std::uint16_t count,
               CopyStatus* status) noexcept;
char* QEL_STRCAT(char* target, const char* source, std::uint16_t source_offset, CopyStatus* status) noexcept;
char* QEL_BCVT(char* field, std::uint16_t length) noexcept;

std::int16_t QEL_NCMP(const char* a, std::uint16_t a_offset, const char* b, std::uint16_t b_offset,
                      std::uint16_t length, Comparison mode) noexcept;
std::int16_t QEL_CMP(const char* a, std::uint16_t a_offset, const char* b, std::uint16_t b_offset,
                     Comparison mode) noexcept;
std::int16_t QEL_CMPI(const char* a, const char* b) noexcept;
std::int16_t QEL_MICM(const char* a, const char* b, std::uint16_t length) noexcept;

std::uint16_t QEL_SPN(const char* text, const char* set) noexcept;
std::uint16_t QEL_CSPN(const char* text, const char* set) noexcept;
const char* QEL_CHR(const char* text, WideChar character, SearchStatus* status) noexcept;
const char* QEL_RCHR(const char* text, WideChar character, SearchStatus* status) noexcept;
const char* QEL_STR(const char* text, const char* wanted, SearchStatus* status) noexcept;
const char* QEL_PBRK(const char* text, const char* set, SearchStatus* status) noexcept;
const char* QEL_MCHR(const char* buffer, WideChar character, std::uint16_t count,
                     SearchStatus* status) noexcept;
char* QEL_TOK(char* text, const char* delimiters, char** saved) noexcept;

// Converts characters 0 to `last_index` and ends them with a zero: the target needs `last_index` + 2 places.
std::uint16_t QEL_MBSTOWC(WideChar* target, const char* source, std::uint16_t last_index) noexcept;
std::uint16_t QEL_WCSTOMBC(char* target, const WideChar* source, std::uint16_t count) noexcept;
std::uint16_t QEL_MBCNUM(const char* text, std::uint16_t byte_count) noexcept;
std::uint16_t QEL_MBCLEN(const char* text, std::uint16_t last_index) noexcept;
std::uint16_t QEL_WCSNUM(const WideChar* text, std::uint16_t byte_limit) noexcept;
WideChar* QEL_WCSCPY(WideChar* target, const WideChar* source) noexcept;
WideChar* QEL_WCSNCPY(WideChar* target, const WideChar* source, std::uint16_t count) noexcept;
WideChar* QEL_WCSCAT(WideChar* target, const WideChar* source) noexcept;
WideChar* QEL_WCSNCAT(WideChar* target, const WideChar* source, std::uint16_t count) noexcept;
// Both compare the low bytes first.
std::int16_t QEL_WCSCMP(const WideChar* a, const WideChar* b) noexcept;
std::int16_t QEL_WCSNCMP(const WideChar* a, const WideChar* b, std::uint16_t count) noexcept;
const WideChar* QEL_WCSCHR(const WideChar* text, WideChar character) noexcept;
const WideChar* QEL_WCSRCHR(const WideChar* text, WideChar character) noexcept;
std::uint16_t QEL_WCSSPN(const WideChar* text, const WideChar* set) noexcept;
std::uint16_t QEL_WCSCSPN(const WideChar* text, const WideChar* set) noexcept;
const WideChar* QEL_WCSWCS(const WideChar* text, const WideChar* wanted) noexcept;
const WideChar* QEL_WCSPBRK(const WideChar* text, const WideChar* set) noexcept;
std::uint16_t QEL_WCSLEN(const WideChar* text) noexcept;

Result QEL_XLAT_SOSI(std::uint16_t source_set, const char* source, std::uint16_t source_length,
                     std::uint16_t target_set, std::uint16_t target_size, char* target,
                     std::uint16_t* written, std::uint16_t* taken, TextLength mode) noexcept;
// Only counts: `length` becomes the length that the text will have after translation.
Result QEL_COUNT_XLATSTR(std::uint16_t source_set, const char* text, std::uint16_t target_set,
                         std::uint16_t* length, TextLength mode) noexcept;
Result QEL_XLAT(std::uint16_t source_page, const char* source, std::uint16_t length,
                std::uint16_t target_page, std::uint16_t target_size, char* target,
                std::uint16_t* written) noexcept;
Result QEL_XLAT_TBLNK(const char* source, char* target, std::uint16_t length, std::uint16_t source_set,
                      std::uint16_t target_set, FieldFill fill) noexcept;

// 0, rc::name_without_node, rc::system_name or rc::invalid_name. Blanks before the dot are not valid.
Result QEL_VARN(const char* name) noexcept;
// 1 for a usable file name.
std::uint16_t QEL_VAFN(const char* name, std::int16_t length) noexcept;
// 1 when the text has other characters than ASCII; a lead byte at its end becomes a blank.
std::uint16_t QEL_VAMS(char* text, std::int16_t length) noexcept;
std::uint16_t QEL_CHECK_STRING(std::uint16_t checks, const char* text, std::int16_t length) noexcept;
// Works in place when `target` is null. The terminated forms need `length` + 1 bytes.
Result QEL_NULL_TERM(char* target, const char* text, std::int16_t length, FieldForm form) noexcept;
Result QEL_S2UP(char* text, std::int16_t length) noexcept;

}  // extern "C"

}  // namespace qel
