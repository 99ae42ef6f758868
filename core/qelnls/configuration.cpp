// Building the NLS segment from the configuration file.
#include <algorithm>
#include <cstdlib>

#include "core/qelnls/code_page.h"
#include "core/qelnls/code_sets.h"
#include "core/qelnls/conversion_tables.h"
#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "platform/national/national.h"
#include "qel/memory.h"
#include "qel/segments.h"

namespace qel {
namespace {

using namespace nls;

constexpr std::size_t longest_configuration = 3200;
// Fourteen characters behind "MODE " make 19, which with the terminator fill the Text<20>; the
// file name likewise leaves one byte for its terminator.
constexpr std::size_t longest_number = 4, longest_screen_mode = 14, longest_file_name = failed_file_size - 1;

// The names stand in capitals because the configuration text is upper-cased before it is searched.
constexpr std::pair<std::string_view, std::uint16_t> exchange_sets[] = {{"ZOR-EUCJP", euc_japanese},
                                                                        {"ZOR-EUCTW", euc_taiwanese},
                                                                        {"ZOR-EUCKR", euc_korean},
                                                                        {"ISO8859-1", latin1}};

struct DoubleByteCountry {
  std::uint16_t code;
  std::uint32_t table_sizes[2];
  CodePointRange upper_case, lower_case, digits;
  WideChar asterisk, question_mark;
};
// Lead and second byte of the first character, then of the last: 0x8260 to 0x8279 makes 26
// capitals, 0x824F to 0x8258 ten digits.
constexpr CodePointRange capitals{0x82, 0x60, 0x82, 0x79}, small{0x82, 0x81, 0x82, 0x9A},
    digits{0x82, 0x4F, 0x82, 0x58};
constexpr DoubleByteCountry double_byte_countries[] = {
    {japan, {japanese_table_size, 0}, capitals, small, digits, 0x8196, 0x8148},
    {korea,
     {24192, 60672},
     {0x81, 0xBF, 0x81, 0xD8},
     {0x81, 0xDF, 0x81, 0xF8},
     {0x81, 0xAE, 0x81, 0xBF},
     0x81A8,
     0x81BD},
    {china, {45312, 24576}, capitals, small, digits, 0x8249, 0x825E},
    {taiwan, {47616, 60672}, capitals, small, digits, 0x8196, 0x8148},
};

// Fills one segment from one configuration file. The steps share text_, the upper-cased
// configuration, and write straight into the segment, so a failure can leave it partly filled.
class Builder {
 public:
  Builder(NlsSegment& data, char* failed_file) : data_(data), failed_file_(failed_file) {}

  Result build(const char* file) {
    Result result = read_configuration(file);
    // Later steps need earlier ones: country and character data are fetched by the numbers that
    // read_keys stored. The first failure skips the rest, and its result is returned.
    for (const auto step : {&Builder::read_keys, &Builder::fetch_country, &Builder::fetch_characters,
                            &Builder::load_ae_tables, &Builder::set_up_double_byte}) {
      if (result == rc::ok) result = (this->*step)();
    }
    return result;
  }

 private:
  // The first occurrence of a key counts, wherever it stands.
  std::optional<std::string_view> value_of(std::string_view key) const {
    // A plain search: no line start or separator is needed before the key. The value runs to the
    // next blank, CR or LF, or to the end, and is a view into text_.
    const std::size_t found = text_.find(key);
    if (found == std::string::npos) return std::nullopt;
    const std::string_view rest = std::string_view(text_).substr(found + key.size());
    return rest.substr(0, rest.find_first_of(" \r\n"));
  }

  // Appends digits to what number already holds, so it must start at zero. Only the first four
  // characters are looked at: "1X" fails at the X, "12345" gives 1234, and an empty value passes
  // and leaves the number alone.
  Result number_of(std::string_view key, U16& number, Result absent, Result not_numeric) const {
    const auto value = value_of(key);
    if (!value) return absent;
    for (const char digit : value->substr(0, longest_number)) {
      if (digit < '0' || digit > '9') return not_numeric;
      number = number * 10 + (digit - '0');
    }
    return rc::ok;
  }

  Result fail_on(std::string_view file, Result result) const {
    // copy returns how many characters it took, which is just where the terminator goes; a longer
    // name is cut at longest_file_name.
    if (failed_file_) failed_file_[file.copy(failed_file_, longest_file_name)] = '\0';
    return result;
  }

  Result read_configuration(const char* name) {
    const auto file = platform::File::open(name, platform::OpenMode::read);
    if (!file) return rc::no_nls_configuration;
    std::string text(longest_configuration, '\0');
    const auto length = file.read_at(0, std::as_writable_bytes(std::span(text)));
    if (!length) return fail_on(name, rc::nls_read_failed);
    // The buffer starts as zeros, so c_str() ends the text behind the last byte read, or earlier
    // at a zero in the file. Upper-casing lets keys be written in either case.
    text_ = platform::upper_case(text.c_str());
    return rc::ok;
  }

  Result read_keys() {
    if (const Result bad = number_of("COUNTRY=", data_.country, rc::country_absent, rc::country_not_numeric))
      return bad;
    if (const Result bad =
            number_of("PCCODE=", data_.pc_code_page, rc::pc_code_absent, rc::pc_code_not_numeric)) {
      return bad;
    }
    // Without a known XCODE the exchange set stays the PC code page, so this has to come before
    // the loop.
    data_.code_page_in_effect = data_.exchange_code_set = data_.pc_code_page;
    for (const auto& [name, number] : exchange_sets) {
      if (value_of("XCODE=").value_or("").starts_with(name)) data_.exchange_code_set = number;
    }
    if (const std::string_view mode = value_of("SCRMODE=").value_or(""); !mode.empty()) {
      data_.screen_mode = Text<20>::terminated("MODE " + std::string(mode.substr(0, longest_screen_mode)));
    }
    return number_of("HOSTCODE=", data_.host_code_page, rc::host_code_absent, rc::host_code_not_numeric);
  }

  Result fetch_country() {
    const auto information = platform::country_information(data_.country, data_.pc_code_page);
    if (!information || !platform::set_process_code_page(data_.pc_code_page))
      return rc::no_country_information;
    data_.country_information = *information;
    data_.date_order = information->date_order;
    data_.date_separator = information->date_separator;
    data_.twenty_four_hours = information->twenty_four_hours;
    data_.time_separator = information->time_separator;
    data_.before_noon = Text<8>::terminated(platform::before_noon_text);
    data_.after_noon = Text<8>::terminated(platform::after_noon_text);
    std::ranges::copy(platform::prepared_code_pages(), data_.prepared_code_pages);
    return rc::ok;
  }

  Result fetch_characters() {
    const auto weights = platform::collation_weights(data_.pc_code_page);
    if (!weights) return rc::no_collation_table;
    data_.collation = *weights;
    const auto case_map = platform::case_map(data_.pc_code_page);
    if (!case_map) return rc::no_case_map;
    data_.case_map = *case_map;
    return rc::ok;
  }

  // Leaves `content` empty when the key names no file.
  Result read_table_file(std::string_view key, Result missing, std::optional<std::string>& content) {
    const std::string_view name = value_of(key).value_or("");
    if (name.empty()) return rc::ok;
    const char* const search_path = std::getenv("PATH");
    const auto path = platform::file_exists(name)
                          ? std::string(name)
                          : platform::search_path(search_path ? search_path : "", name);
    if (!path) return fail_on(name, missing);
    // Kept so that a caller can name the file that was really read, path and all, when its content
    // turns out too short.
    table_file_ = *path;
    content = platform::read_whole_file(table_file_);
    return content ? rc::ok : fail_on(table_file_, rc::nls_read_failed);
  }

  Result load_ae_tables() {
    std::optional<std::string> content;
    // Without an AETBL value there is neither a failure nor content; that returns ok and leaves
    // ae_tables_loaded unset.
    if (const Result failure = read_table_file("AETBL=", rc::no_ae_table_file, content); failure || !content)
      return failure;
    const std::size_t half = data_.pc_to_host.size();
    // PC to host comes first, host to PC second: two halves of 256 bytes make 512, so 511 are too
    // few, and bytes behind the 512th are ignored.
    if (content->size() < 2 * half) return fail_on(table_file_, rc::ae_table_too_short);
    std::copy_n(content->begin(), half, data_.pc_to_host.begin());
    std::copy_n(content->begin() + half, half, data_.host_to_pc.begin());
    data_.ae_tables_loaded = 1;
    return rc::ok;
  }

  Result set_up_double_byte() {
    const auto ranges = platform::lead_byte_ranges(data_.pc_code_page);
    // No lead bytes means a single-byte page; a DBCSCNVTBL key then goes unread.
    if (ranges.empty()) return rc::ok;
    std::ranges::copy(ranges, data_.lead_bytes);
    std::ranges::copy(ranges, data_.translation_lead_bytes);
    data_.double_byte = 1;
    const auto* country =
        std::ranges::find(double_byte_countries, data_.country.get(), &DoubleByteCountry::code);
    // A country without an entry keeps its lead bytes but gets no letter ranges and no conversion
    // tables.
    if (country == std::end(double_byte_countries)) return rc::ok;
    data_.upper_case[0] = country->upper_case;
    data_.lower_case[0] = country->lower_case;
    data_.digits[0] = country->digits;
    data_.double_byte_asterisk = country->asterisk;
    data_.double_byte_question_mark = country->question_mark;
    return load_conversion_tables(*country);
  }

  // What a short file does not fill stays zero.
  Result load_conversion_tables(const DoubleByteCountry& country) {
    std::optional<std::string> content;
    const Result failure = read_table_file("DBCSCNVTBL=", rc::no_conversion_table_file, content);
    if (failure || !content) return failure;
    ByteView rest = text_bytes(*content);
    for (int i = 0; i < 2 && country.table_sizes[i] != 0; ++i) {
      void* table = nullptr;
      if (QEL_GTNLSMEM(0, country.table_sizes[i], &table) != rc::ok) return rc::no_memory_for_tables;
      // The tables lie one behind the other in the file: for Korea the first takes bytes 0 to
      // 24191 and the second goes on at 24192.
      rest = rest.subspan(copy_bytes({static_cast<std::byte*>(table), country.table_sizes[i]}, rest));
      data_.conversion_tables[i] = static_cast<std::uint8_t*>(table);
      data_.conversion_table_sizes[i] = country.table_sizes[i];
    }
    data_.conversion_tables_loaded = 1;
    return rc::ok;
  }

  NlsSegment& data_;
  char* failed_file_;
  std::string text_;
  std::string table_file_;
};

// False, with nothing changed, when core memory is full.
template <class T>
bool move_to_core(Far<T>& block, std::size_t size) {
  // An empty block, such as Japan's second table, or one already in core memory counts as done, so
  // sharing may be repeated.
  if (!block || in_core_memory(block)) return true;
  T* const shared = allocate<T>(size).release();
  if (!shared) return false;
  std::memcpy(static_cast<void*>(shared), block, size);
  give_to_node(shared);
  // The block is still the private copy here; it has to be freed before the pointer moves on to
  // the shared one.
  QEL_FRNLSMEM(block);
  block = shared;
  return true;
}

Result share_segment(SharedDataSegment& shared) {
  if (!shared.nls || !move_to_core(shared.nls, sizeof(NlsSegment))) return rc::no_nls_memory;
  // The segment goes first, so that the new table addresses are written into its shared copy.
  for (int i = 0; i < 2; ++i) {
    if (!move_to_core(shared.nls->conversion_tables[i], shared.nls->conversion_table_sizes[i])) {
      return rc::no_memory_for_tables;
    }
  }
  return rc::ok;
}

}  // namespace

// Works in two calls: one with a file name builds the segment in private memory, and one with null
// then moves it and its tables to core memory. A segment whose build failed stays in place, marked
// as not valid, and is shared all the same.
Result QEL_INLS(const char* configuration_file, char* failed_file) noexcept {
  SharedDataSegment* shared = shared_data();
  if (!shared) return rc::core_not_running;
  if (!configuration_file) return share_segment(*shared);

  void* block = nullptr;
  if (QEL_GTNLSMEM(0, sizeof(NlsSegment), &block) != rc::ok) return rc::no_nls_memory;
  NlsSegment& data = *new (block) NlsSegment{.size = sizeof(NlsSegment)};
  shared->nls = &data;
  const Result result = Builder(data, failed_file).build(configuration_file);
  if (result != rc::ok) data.validity = NlsSegment::not_valid;
  return result;
}

// The block comes zeroed, which load_conversion_tables relies on when the file is short.
Result QEL_GTNLSMEM(std::uint16_t, std::uint32_t size, void** block) noexcept {
  *block = std::calloc(1, size & UINT16_MAX);
  return *block ? rc::ok : rc::no_private_memory;
}

Result QEL_FRNLSMEM(void* block) noexcept {
  std::free(block);
  return rc::ok;
}

// Copies nothing and returns 0 when the target cannot take the whole segment.
std::uint16_t QEL_COPY_NLSSEG(void* target, std::uint16_t size) noexcept {
  return size < sizeof(NlsSegment) ? 0
                                   : copy_bytes({static_cast<std::byte*>(target), size}, bytes_of(segment()));
}

Result QEL_GTSCR(char* target) noexcept {
  if (target) segment().screen_mode.view().copy(target, Text<20>::size());
  return rc::ok;
}

Result QEL_STCP(std::uint16_t code_page) noexcept {
  return platform::set_process_code_page(code_page) ? rc::ok : nls_rc::code_page_not_prepared;
}

}  // namespace qel
