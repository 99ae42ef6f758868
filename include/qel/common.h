// The common library's helpers (VARUVARI): start parameters, paths, dates and the version check.
#pragma once

#include <string>
#include <vector>

#include "qel/far.h"
#include "qel/results.h"

namespace qel {

enum class ValueType : std::uint16_t { number = 0, text = 1, long_number = 2 };

// An entry of a keyword table, which ends with a null keyword.
struct StartKeyword {
  Far<const char> keyword;
  Field<ValueType> type;
  U16 size;  // of the value's area; for a text, with its terminator
  Far<void> value;
  U16 status;  // 0 when the value was stored, rc::keyword_absent, or what is wrong with it
};
QEL_ASSERT_SIZE(StartKeyword, 14);

// The parts of a file specification, each zero-ended.
struct FileNameParts {
  Text<65> directory;  // with its drive and its last separator
  Text<9> name;
  Text<4> extension;
};

extern "C" {
// Reads KEYWORD=value tokens, separated by blanks or commas. It fails only for an unclosed quote.
Result _START_PARM_PARSER(StartKeyword* keywords, const char* text, std::uint16_t length) noexcept;
Result _CHKVER(std::uint16_t level) noexcept;
// Exactly 8 characters each, in the country's form, without a terminator. A null or zero time is now.
Result _COTDTE(const std::uint32_t* seconds, std::int16_t zone, char* date, char* time) noexcept;

// The path needs room for the directory, a separator, 12 characters and a terminator.
Result DMAKEPATH(const char* directory, std::uint16_t directory_length, const char* name,
                 const char* extension, char* path, std::uint16_t mode, std::uint16_t* result) noexcept;
Result DPATHDONE(const char* path, std::uint16_t length, std::uint16_t* result) noexcept;
Result _FNCAT(const char* directory, std::uint16_t directory_length, const char* name, char* path) noexcept;
// rc::bad_argument when a part is too long.
Result _PARSEFN(const char* specification, FileNameParts* parts) noexcept;
}

// What DMAKEPATH composes, of blank-filled fields and at any length of directory.
std::string make_path(std::string_view directory, std::string_view name, std::string_view extension = {});

// The start parameters of a program. A value that is absent or not usable leaves its default.
//
//   StartParameters parameters(start.text);
//   const int retries = parameters.number("RETRY", 3);
class StartParameters {
 public:
  explicit StartParameters(std::string_view text);

  // rc::unclosed_quote, or 0.
  Result result() const { return result_; }
  // As a keyword table's status, for a value of any length.
  Result status(std::string_view keyword) const;
  std::string text(std::string_view keyword, std::string_view otherwise = {}) const;
  // The value's leading decimal number; 0 when it has none.
  std::int32_t number(std::string_view keyword, std::int32_t otherwise) const;

 private:
  const std::string* find(std::string_view keyword) const;

  std::vector<std::string> tokens_;
  Result result_ = rc::ok;
};

}  // namespace qel
