/*
 * Turns the text of a parameter file into adapter sections, and completes and checks sets of pool
 * sizes. read_parameters draws tokens from a cursor that only moves forward, so each branch has to
 * note which delimiter ended its section, or skip to one, before the search for the next "#".
 * Problems go to the caller's tell function: a bad card or window drops the section, while a bad
 * pool entry keeps the adapter with default pools. Each set read without such an error then goes
 * through check_parameters, which tries it against the adapter's memory with an allocation of its
 * own.
 */
#include "transport/mapdevdr/parameters.h"

#include <optional>
#include <string>

#include "qel/map/text.h"
#include "transport/mapdevdr/adapter_memory.h"
#include "transport/mapdevdr/allocation.h"

namespace qel::map {

ParameterSet default_parameters() {
  ParameterSet set;
  for (std::size_t pool = 0; pool < pool_count; ++pool) set[pool] = pool_limits[pool].defaults;
  return set;
}

// The set is completed before anything is checked, so it is changed even when the result is an
// error.
Status check_parameters(ParameterSet& set) {
  for (std::size_t pool = 0; pool < pool_count; ++pool) {
    PoolSize& entry = set[pool];
    const PoolLimits& limits = pool_limits[pool];
    if (entry.count == default_marker) entry.count = limits.defaults.count;
    if (entry.size == default_marker) entry.size = limits.defaults.size;
    // An odd size is made even; 65,535 is the default's mark, so the sum stays within a word.
    if (entry.size % 2 != 0) entry.size = static_cast<std::uint16_t>(entry.size + 1);
  }
  // The ranges apply to the completed values: a d1 size of 199 has become 200 by now and passes.
  for (std::size_t pool = 0; pool < pool_count; ++pool) {
    const PoolSize& entry = set[pool];
    const PoolLimits& limits = pool_limits[pool];
    if (entry.count < limits.least_count || entry.count > limits.most_count)
      return Status::count_out_of_range;
    // The size of an empty pool does not matter, so t2 with count 0 and size 0 is accepted.
    if (entry.count != 0 && (entry.size < limits.least_size || entry.size > limits.most_size))
      return Status::size_out_of_range;
  }
  Allocation trial{control_page, first_pool_offset};
  for (const PoolSize& entry : set) {
    for (std::uint16_t i = 0; i < entry.count; ++i) {
      if (!trial.take(buffer_length(entry.size))) return Status::exceeds_memory;
    }
  }
  return Status::done;
}

namespace {

// The file a byte at a time, upper-case letters taken as lower case.
class Tokens {
 public:
  // Only a view is kept, so the file's bytes must outlive this object.
  explicit Tokens(std::string_view file) : file_(file) {}

  bool at_end() const { return next_ >= file_.size(); }

  // Past the next "#"; false when there is none.
  bool find_section() {
    while (!at_end()) {
      if (take() == '#') return true;
    }
    return false;
  }

  // The next token, empty at the end of the file.
  std::string token() {
    while (!at_end() && is_separator(peek())) ++next_;
    // Only blanks, tabs and line ends separate tokens. A ";" written directly after a size makes
    // "256;" one token, which number() refuses, so delimiters need a separator before them.
    std::string token;
    while (!at_end() && !is_separator(peek())) token += take();
    return token;
  }

  // Past the next ";" or "$": that character, or 0 at the end of the file.
  char skip_section() {
    while (!at_end()) {
      const char c = take();
      if (c == ';' || c == '$') return c;
    }
    return 0;
  }

 private:
  static bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  char peek() const { return lower(file_[next_]); }
  char take() { return lower(file_[next_++]); }
  static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  std::string_view file_;
  std::size_t next_ = 0;
};

// A number that fits a word; nothing for any other token.
std::optional<std::uint16_t> number(std::string_view token, unsigned base) {
  if (token.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : token) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Tested after each digit, so the value before the test is at most 65,535 * 16 + 15 and cannot
    // overflow 32 bits; 65535 passes and 65536 does not.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool is_end(std::string_view token) { return token == ";" || token == "$"; }

std::optional<Pool> pool_named(std::string_view name) {
  static constexpr std::string_view names[pool_count] = {"d1", "d2", "t1", "t2", "t3"};
  for (std::size_t pool = 0; pool < pool_count; ++pool) {
    if (names[pool] == name) return static_cast<Pool>(pool);
  }
  return std::nullopt;
}

}  // namespace

std::vector<AdapterSection> read_parameters(std::string_view file, const Tell& tell) {
  std::vector<AdapterSection> adapters;
  Tokens tokens(file);
  if (!tokens.find_section()) {
    tell(text::delimiter_not_found, 0);
    return adapters;
  }
  for (std::uint16_t index = 0;; ++index) {
    // The adapter table has no room for more.
    if (index == most_adapters) break;
    // Holds what ended the section: ";" or "$", or 0 when the file ran out first.
    char end = 0;
    const auto skip = [&] { end = tokens.skip_section(); };
    const std::string card_token = tokens.token();
    const std::optional<std::uint16_t> card = card_token.size() <= 2 ? number(card_token, 10) : std::nullopt;
    if (is_end(card_token)) {
      tell(text::invalid_card_number, 0);
      // The delimiter has already been read as the card token; skipping from here would run
      // through the following section.
      end = card_token[0];
    } else if (!card || *card >= most_adapters) {
      tell(text::invalid_card_number, 0);
      skip();
    } else {
      const std::string high = tokens.token(), segment = tokens.token();
      const std::optional<std::uint16_t> high_digit = high.size() == 1 ? number(high, 16) : std::nullopt;
      const std::optional<std::uint16_t> segment_value =
          segment.size() == 4 ? number(segment, 16) : std::nullopt;
      // The segment must be a multiple of 0x200 paragraphs, which is 8 KiB: d000 and d200 pass,
      // d100 does not.
      if (!high_digit || !segment_value || (*segment_value & 0x1FF) != 0) {
        tell(text::invalid_window_segment, *card);
        if (is_end(segment)) {
          end = segment[0];
        } else if (is_end(high)) {
          end = high[0];
        } else {
          skip();
        }
      } else {
        // High digit 0 and segment d000 give the address 0xD0000. The reference stays valid for
        // the whole section, since nothing is added to the vector until the next one.
        AdapterSection& adapter = adapters.emplace_back(AdapterSection{
            index, *card,
            (static_cast<std::uint32_t>(*high_digit) << 20) + (std::uint32_t{*segment_value} << 4),
            default_parameters()});
        // One bad entry sends all five pools back to the defaults, including those already read
        // correctly.
        const auto fall_back = [&](std::uint16_t message) {
          tell(message, index);
          tell(text::defaults_used, index);
          adapter.pending = default_parameters();
        };
        bool failed = false;
        for (;;) {
          const std::string name = tokens.token();
          // The end of the file also ends the entries; the adapter is kept, and the absent
          // delimiter is told further down.
          if (name.empty() || is_end(name)) {
            end = name.empty() ? 0 : name[0];
            break;
          }
          // A wrong token ends the section's entries; one that ends the section ends it.
          const auto refuse = [&](std::uint16_t message, const std::string& token) {
            fall_back(message);
            failed = true;
            if (is_end(token)) {
              end = token[0];
            } else {
              skip();
            }
          };
          const std::optional<Pool> pool = pool_named(name);
          if (!pool) {
            refuse(text::invalid_buffer_pool, name);
            break;
          }
          const std::string count_token = tokens.token();
          const std::optional<std::uint16_t> count = number(count_token, 10);
          if (!count) {
            refuse(text::invalid_buffer_count, count_token);
            break;
          }
          const std::string size_token = tokens.token();
          const std::optional<std::uint16_t> size = number(size_token, 10);
          if (!size) {
            refuse(text::invalid_buffer_size, size_token);
            break;
          }
          // Pools that are not named keep their defaults, and a pool named twice keeps its last
          // entry. A value of 65535 gets through number() and is replaced by the default in
          // check_parameters.
          adapter.pending[static_cast<std::size_t>(*pool)] = {*count, *size};
        }
        if (!failed) {
          switch (check_parameters(adapter.pending)) {
            case Status::count_out_of_range:
              fall_back(text::invalid_buffer_count);
              break;
            case Status::size_out_of_range:
              fall_back(text::invalid_buffer_size);
              break;
            case Status::exceeds_memory:
              fall_back(text::exceeds_memory);
              break;
            default:
              break;
          }
        }
      }
    }
    // Whatever follows "$" is not read. After ";" another section may follow, and if there is no
    // further "#" the reading ends without a message.
    if (end == '$') break;
    if (end == 0) {
      tell(text::delimiter_not_found, 0);
      break;
    }
    if (!tokens.find_section()) break;
  }
  return adapters;
}

}  // namespace qel::map
