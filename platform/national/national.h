// The platform's national data: conventions by country, and character data by PC code page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qel/nls.h"

namespace qel::platform {

using ByteMap = std::array<std::uint8_t, 256>;

// All code pages that the platform knows count as prepared; the first is that of a new process.
std::span<const std::uint16_t> prepared_code_pages();

// Nothing for a country or a code page that is not known. Country 0 stands for country 1.
std::optional<CountryInformation> country_information(std::uint16_t country, std::uint16_t code_page);

// Letters weigh as their upper-case form without accent.
std::optional<ByteMap> collation_weights(std::uint16_t code_page);
std::optional<ByteMap> case_map(std::uint16_t code_page);
// Empty for a single-byte code page.
std::span<const LeadByteRange> lead_byte_ranges(std::uint16_t code_page);

inline constexpr std::string_view before_noon_text = "AM";
inline constexpr std::string_view after_noon_text = "PM";

// Only recorded: Linux has no code page of a process. False for one that is not prepared.
bool set_process_code_page(std::uint16_t code_page);
std::uint16_t process_code_page();

// Converts between two of iconv's character sets.
class Converter {
 public:
  Converter(const std::string& from, const std::string& to);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Nothing when the text has a character that the target lacks, or a set is not known.
  std::optional<std::string> operator()(std::string_view text) const;

 private:
  void* handle_;
};

// iconv's name for a code page.
std::string character_set_of(std::uint16_t code_page);

}  // namespace qel::platform
