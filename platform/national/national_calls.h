// The platform's calls for national data: code pages, countries and the lead bytes of double-byte pages.
#pragma once

#include <cstdint>

#include "qel/fields.h"
#include "qel/nls.h"
#include "qel/results.h"

namespace qel {

// A country and a code page; 0 stands for the process's own.
struct CountryCode {
  U16 country;
  U16 code_page;
};
QEL_ASSERT_SIZE(CountryCode, 4);

extern "C" {
// The process code page first, then the prepared ones, as many as `size` bytes take; `length` is the
// number of bytes given.
Result DosGetCp(std::uint16_t size, std::uint16_t* code_pages, std::uint16_t* length) noexcept;
Result DosGetCtryInfo(std::uint16_t size, const CountryCode* code, CountryInformation* information,
                      std::uint16_t* length) noexcept;
// Pairs of first and last lead byte, ended by two zero bytes; only the end for a single-byte page.
Result DosGetDBCSEv(std::uint16_t size, const CountryCode* code, std::uint8_t* ranges) noexcept;
Result DosSetProcCp(std::uint16_t code_page, std::uint16_t reserved) noexcept;
}

}  // namespace qel
