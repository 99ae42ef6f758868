// The message service: texts by number, with %1 to %9 replaced by inserts.
//
// A message file is a text file with a line "NUMBER TEXT" per message. It is looked for by its system path
// and then, by its name alone, among the installed ones; so texts can be fetched without a node too.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/messages/message_files.h"
#include "qel/dos_rc.h"
#include "qel/results.h"

namespace qel {

extern "C" {
// The text is not zero-ended. One that does not fit is cut, and the result says so.
Result DosGetMessage(const char* const* inserts, std::uint16_t insert_count, char* buffer,
                     std::uint16_t buffer_size, std::uint16_t number, const char* file,
                     std::uint16_t* length) noexcept;
}

namespace platform {

// An insert that is not given is printed empty.
std::optional<std::string> message_text(std::string_view file, std::uint16_t number,
                                        std::span<const std::string> inserts = {});
std::string_view without_head(std::string_view text);

// For a person: "VOM0173: The destination is not known." Never empty.
std::string result_text(Result result, std::span<const std::string> inserts = {});

}  // namespace platform
}  // namespace qel
