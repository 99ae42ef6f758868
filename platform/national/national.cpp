/*
 * Serves national conventions and character maps from fixed tables, and uses iconv to find where
 * each code page keeps its accented letters. The list of prepared pages is the gate: the country
 * lookup, both byte maps and the setter refuse a page that is not in it. Collation weights and
 * case map are built by one template, which differs only in the function that maps a Latin-1
 * letter. The one state that changes is the process code page; the rest is computed anew on each
 * call.
 */
#include "platform/national/national.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <numeric>

namespace qel::platform {
namespace {

// The order matters at the front: the first entry is also the initial process code page.
constexpr std::uint16_t code_pages[] = {437, 850, 932, 942, 934, 944, 938, 948};
std::atomic<std::uint16_t> own_code_page = code_pages[0];

// The separators are picked by position, so each string needs exactly five characters in the order
// given. For country 49, ".,.:;" yields thousands '.', decimal ',', date '.', time ':' and data
// ';'.
struct Country {
  std::uint16_t code;
  DateOrder date_order;
  const char* currency;
  const char* separators;  // thousands, decimal, date, time, data
  bool twenty_four_hours;
};
constexpr Country countries[] = {
    {1, DateOrder::month_day_year, "$", ",.-:,", false},
    {2, DateOrder::year_month_day, "$", " ,-:;", true},
    {3, DateOrder::day_month_year, "$", ",./:,", false},
    {31, DateOrder::day_month_year, "EUR", ".,-:;", true},
    {32, DateOrder::day_month_year, "EUR", ".,/:;", true},
    {33, DateOrder::day_month_year, "EUR", " ,/:;", true},
    {34, DateOrder::day_month_year, "EUR", ".,/:;", true},
    {39, DateOrder::day_month_year, "EUR", ".,/.;", true},
    {41, DateOrder::day_month_year, "Fr", "'..:;", true},
    {44, DateOrder::day_month_year, "GBP", ",./:,", true},
    {45, DateOrder::day_month_year, "kr", ".,-.;", true},
    {46, DateOrder::year_month_day, "kr", ".,-.;", true},
    {47, DateOrder::day_month_year, "kr", ".,..;", true},
    {49, DateOrder::day_month_year, "EUR", ".,.:;", true},
    {55, DateOrder::day_month_year, "R$", ".,/:;", true},
    {61, DateOrder::day_month_year, "$", ",./:,", false},
    {81, DateOrder::year_month_day, "\\", ",.-:,", true},
    {82, DateOrder::year_month_day, "\\", ",..:,", true},
    {86, DateOrder::year_month_day, "\\", ",..:,", true},
    {88, DateOrder::year_month_day, "NT$", ",./:,", true},
    {351, DateOrder::day_month_year, "EUR", ".,-:;", true},
    {358, DateOrder::day_month_year, "EUR", " ,..;", true},
};

bool is_prepared(std::uint16_t code_page) { return std::ranges::count(code_pages, code_page) != 0; }

// The letters of Latin-1 from 0xC0 on, without their accents; a blank where there is no letter.
constexpr std::string_view unaccented = "AAAAAAACEEEEIIIIDNOOOOO OUUUUYTSAAAAAAACEEEEIIIIDNOOOOO OUUUUYTY";
// Small letters stop at 0xFE because 0xFF has no capital in Latin-1: 0xFF - 0x20 would give 0xDF,
// which is the sharp s.
constexpr unsigned first_accented = 0xC0, first_small_accented = 0xE0, last_with_capital = 0xFE;
constexpr unsigned case_distance = 'a' - 'A';

// Starts as the identity, so digits, signs and bytes from 0x80 on stand for themselves until
// letter_map changes them.
ByteMap ascii_upper_case() {
  ByteMap map;
  std::iota(map.begin(), map.end(), 0);
  for (unsigned letter = 'a'; letter <= 'z'; ++letter) map[letter] = letter - case_distance;
  return map;
}

// The ASCII case map, with `mapped(latin1)` for each accented letter of a single-byte code page.
template <class Mapping>
std::optional<ByteMap> letter_map(std::uint16_t code_page, Mapping mapped) {
  if (!is_prepared(code_page)) return std::nullopt;
  ByteMap map = ascii_upper_case();
  // In a double-byte page a high byte can be half of a character, so only the ASCII letters are
  // mapped.
  if (!lead_byte_ranges(code_page).empty()) return map;
  const Converter to_page("LATIN1", character_set_of(code_page));
  const auto in_page = [&](unsigned latin1) { return to_page(std::string(1, static_cast<char>(latin1))); };
  // Probes the converter with a letter that must convert. Without this, a character set unknown to
  // iconv would make the loop skip each letter and pass off a plain ASCII map as the answer.
  if (!in_page('A')) return std::nullopt;
  for (unsigned latin1 = first_accented; latin1 < map.size(); ++latin1) {
    const auto own = in_page(latin1);
    const char base = unaccented[latin1 - first_accented];
    // A letter that the page lacks has no byte to fill in. The map is indexed by the page's byte,
    // not the Latin-1 one: in page 437 the small e acute, Latin-1 0xE9, is 0x82, so the case map
    // sets entry 0x82 to 0x90, its capital. The small a grave at 0x85 has no capital there and
    // becomes 'A'.
    if (!own || base == ' ') continue;
    // A capital that the page lacks loses its accent.
    map[static_cast<std::uint8_t>(own->front())] =
        in_page(mapped(latin1)).value_or(std::string(1, base)).front();
  }
  return map;
}

}  // namespace

std::span<const std::uint16_t> prepared_code_pages() { return code_pages; }

std::optional<CountryInformation> country_information(std::uint16_t country, std::uint16_t code_page) {
  // Raising 0 to 1 before the search also means that the result reports country 1, not the 0 that
  // was asked for.
  const auto* found = std::ranges::find(countries, std::max<std::uint16_t>(country, 1), &Country::code);
  if (found == std::end(countries) || !is_prepared(code_page)) return std::nullopt;
  const auto separator = [found](int index) { return Text<2>::terminated({found->separators + index, 1}); };
  return CountryInformation{.country = found->code,
                            .code_page = code_page,
                            .date_order = found->date_order,
                            .currency = Text<5>::terminated(found->currency),
                            .thousands_separator = separator(0),
                            .decimal_separator = separator(1),
                            .date_separator = separator(2),
                            .time_separator = separator(3),
                            .decimal_places = 2,
                            .twenty_four_hours = found->twenty_four_hours,
                            .data_separator = separator(4)};
}

// The index into the table cannot go below zero, because letter_map passes only values from 0xC0
// on. Both cases of e acute thus weigh as 'E'.
std::optional<ByteMap> collation_weights(std::uint16_t code_page) {
  return letter_map(code_page,
                    [](unsigned latin1) -> unsigned { return unaccented[latin1 - first_accented]; });
}

// Capitals, the sharp s and 0xFF map to themselves, which leaves their bytes unchanged.
std::optional<ByteMap> case_map(std::uint16_t code_page) {
  return letter_map(code_page, [](unsigned latin1) {
    return latin1 >= first_small_accented && latin1 <= last_with_capital ? latin1 - case_distance : latin1;
  });
}

// Both ends of a range are included. The arrays are static because the returned span only points
// at them. The gap in the Japanese ranges, 0xA0 to 0xDF, holds bytes that are characters by
// themselves.
std::span<const LeadByteRange> lead_byte_ranges(std::uint16_t code_page) {
  static constexpr LeadByteRange japanese[] = {{0x81, 0x9F}, {0xE0, 0xFC}};
  static constexpr LeadByteRange korean[] = {{0x81, 0xBF}};
  static constexpr LeadByteRange chinese[] = {{0x81, 0xFC}};
  if (code_page == 932 || code_page == 942) return japanese;
  if (code_page == 934 || code_page == 944) return korean;
  if (code_page == 938 || code_page == 948) return chinese;
  return {};
}

bool set_process_code_page(std::uint16_t code_page) {
  if (is_prepared(code_page)) own_code_page = code_page;
  return is_prepared(code_page);
}

std::uint16_t process_code_page() { return own_code_page; }

// Pads to three digits: 437 gives "CP437", and 37 would give "CP037".
std::string character_set_of(std::uint16_t code_page) {
  return (code_page < 100 ? "CP0" : "CP") + std::to_string(code_page);
}

// iconv_open takes the target first and the source second, the reverse of this constructor.
Converter::Converter(const std::string& from, const std::string& to)
    : handle_(iconv_open(to.c_str(), from.c_str())) {
  // iconv reports failure as -1; storing null instead lets the destructor and the conversion test
  // for one value.
  if (reinterpret_cast<std::intptr_t>(handle_) == -1) handle_ = nullptr;
}

Converter::~Converter() {
  if (handle_) iconv_close(handle_);
}

// Although const, this changes the shift state inside the handle, so two threads must not use one
// Converter at the same time.
std::optional<std::string> Converter::operator()(std::string_view text) const {
  if (!handle_) return std::nullopt;
  constexpr std::size_t widest_character = 4;
  // The extra character leaves room for the closing shift sequence, and gives even an empty text a
  // buffer. If the result did not fit, iconv would fail and nothing would be returned.
  std::string converted((text.size() + 1) * widest_character, '\0');
  char* input = const_cast<char*>(text.data());
  char* output = converted.data();
  std::size_t input_left = text.size(), output_left = converted.size();
  // Returns to the initial shift state, which an earlier conversion that failed halfway may have
  // left.
  iconv(handle_, nullptr, nullptr, nullptr, nullptr);
  // A positive result counts characters that were replaced irreversibly, so anything but 0 is
  // refused, not just -1.
  if (iconv(handle_, &input, &input_left, &output, &output_left) != 0) return std::nullopt;
  // Writes the sequence that ends a stateful encoding; it must precede the resize, which relies on
  // the final output_left.
  iconv(handle_, nullptr, nullptr, &output, &output_left);
  converted.resize(converted.size() - output_left);
  return converted;
}

}  // namespace qel::platform
