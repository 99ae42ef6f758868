/*
 * Offers the national data as C calls that check the caller's pointers, ask the platform
 * functions, and copy the answer into the caller's buffer. Calls that take a CountryCode fall back
 * on the process code page, so DosSetProcCp influences what they answer later. An exception, such
 * as a failed allocation, would end the program, since the calls are noexcept.
 */
#include "platform/national/national_calls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/national/national.h"
#include "qel/dos_rc.h"

namespace qel {
namespace {

std::uint16_t code_page_of(const CountryCode* code) {
  return code && code->code_page != 0 ? code->code_page.get() : platform::process_code_page();
}

}  // namespace

extern "C" {

Result DosGetCp(std::uint16_t size, std::uint16_t* code_pages, std::uint16_t* length) noexcept {
  if (!code_pages || !length || size < sizeof(std::uint16_t)) return dos_rc::invalid_parameter;
  // The process page is listed again among the prepared ones, so eight prepared pages make nine
  // entries.
  std::vector<std::uint16_t> pages{platform::process_code_page()};
  for (const std::uint16_t prepared : platform::prepared_code_pages()) pages.push_back(prepared);
  // Rounds down to whole entries: a size of 7 gives three pages and a length of 6.
  const std::size_t count = std::min<std::size_t>(pages.size(), size / sizeof(std::uint16_t));
  std::memcpy(code_pages, pages.data(), count * sizeof(std::uint16_t));
  *length = static_cast<std::uint16_t>(count * sizeof(std::uint16_t));
  return rc::ok;
}

Result DosGetCtryInfo(std::uint16_t size, const CountryCode* code, CountryInformation* information,
                      std::uint16_t* length) noexcept {
  if (!information || !length) return dos_rc::invalid_parameter;
  const std::optional<CountryInformation> found =
      platform::country_information(code ? code->country.get() : 0, code_page_of(code));
  // An unknown country also ends here, since the lookup does not tell the two cases apart.
  if (!found) return dos_rc::invalid_code_page;
  // A short buffer gets the beginning of the structure and still rc::ok; the caller must look at
  // the length.
  const std::size_t given = std::min<std::size_t>(size, sizeof *found);
  std::memcpy(information, &*found, given);
  *length = static_cast<std::uint16_t>(given);
  return rc::ok;
}

Result DosGetDBCSEv(std::uint16_t size, const CountryCode* code, std::uint8_t* ranges) noexcept {
  if (!ranges) return dos_rc::invalid_parameter;
  std::vector<std::uint8_t> bytes;
  for (const LeadByteRange& range : platform::lead_byte_ranges(code_page_of(code))) {
    bytes.push_back(range.first);
    bytes.push_back(range.last);
  }
  bytes.insert(bytes.end(), {0, 0});
  // Nothing is cut short here, because a reader finds the end by the zero pair. Page 932 needs six
  // bytes: 81 9F E0 FC 00 00.
  if (bytes.size() > size) return dos_rc::buffer_overflow;
  std::memcpy(ranges, bytes.data(), bytes.size());
  return rc::ok;
}

Result DosSetProcCp(std::uint16_t code_page, std::uint16_t) noexcept {
  return platform::set_process_code_page(code_page) ? rc::ok : dos_rc::invalid_code_page;
}

}  // extern "C"

}  // namespace qel
