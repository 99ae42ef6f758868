/*
 * Cuts a start text such as A=1,B='x y' into tokens and looks keywords up in them without regard
 * to case. The constructor does the cutting and records an unclosed quote as the result. status()
 * tells how a keyword was given, and text() and number() fall back to the caller's default unless
 * it reports rc::ok. _START_PARM_PARSER fills a table of typed areas through store().
 */
#include <algorithm>
#include <cstdlib>

#include "platform/files/paths.h"
#include "qel/common.h"

namespace qel {
namespace {

constexpr std::size_t most_tokens = 20;
constexpr std::string_view separators = " ,";
constexpr std::string_view token_ends = " ,'\"";

Result store(const StartKeyword& entry, const StartParameters& parameters) {
  const char* const keyword = entry.keyword;
  // An absent or empty keyword returns here, before the area is touched, so a default placed there
  // by the caller survives.
  if (const Result status = parameters.status(keyword)) return status;
  const ByteSpan area(static_cast<std::byte*>(entry.value.get()), entry.size.get());
  if (entry.type == ValueType::text) {
    const std::string text = parameters.text(keyword);
    // Zeroed first, with the last byte kept out of the copy, so that the text ends in a zero. An
    // area of 4 bytes has room for ABC; ABCD gives rc::value_too_long.
    std::ranges::fill(area, std::byte{});
    if (!area.empty()) copy_bytes(area.first(area.size() - 1), text_bytes(text));
    return text.size() < area.size() ? rc::ok : rc::value_too_long;
  }
  if (entry.type != ValueType::number && entry.type != ValueType::long_number) return rc::unknown_body_kind;
  const std::size_t width = entry.type == ValueType::number ? sizeof(I16) : sizeof(I32);
  if (area.size() < width) return rc::value_too_long;
  copy_bytes(area.first(width), bytes_of(I32(parameters.number(keyword, 0))));
  return rc::ok;
}

}  // namespace

StartParameters::StartParameters(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  while (tokens_.size() < most_tokens) {
    // The minimum covers text made of separators alone, where the search returns npos.
    text.remove_prefix(std::min(text.find_first_not_of(separators), text.size()));
    if (text.empty()) return;
    std::string& token = tokens_.emplace_back(text.substr(0, text.find_first_of(token_ends)));
    text.remove_prefix(token.size());
    // A token stops at a separator or at a quote. For B='x y' it is first B= and then gains x y,
    // blanks included. Only the same kind of quote closes it, and what follows directly starts a
    // new token.
    if (text.empty() || separators.find(text.front()) != std::string_view::npos) continue;
    const std::size_t closing = text.find(text.front(), 1);
    if (closing == std::string_view::npos) {
      result_ = rc::unclosed_quote;
      return;
    }
    token += text.substr(1, closing - 1);
    text.remove_prefix(closing + 1);
  }
}

const std::string* StartParameters::find(std::string_view keyword) const {
  // Compares up to the equals sign, or the whole token without one. The first of several equal
  // keywords wins.
  const auto found = std::ranges::find_if(tokens_, [keyword](std::string_view token) {
    return platform::equal_ignoring_case(token.substr(0, token.find('=')), keyword);
  });
  return found != tokens_.end() ? &*found : nullptr;
}

Result StartParameters::status(std::string_view keyword) const {
  const std::string* token = find(keyword);
  if (!token) return rc::keyword_absent;
  // For keyword B, the token B has size 1 and lacks the equals sign, B= has size 2 and an empty
  // value, and B=x is rc::ok.
  if (token->size() == keyword.size()) return rc::keyword_without_equals;
  return token->size() == keyword.size() + 1 ? rc::empty_value : rc::ok;
}

std::string StartParameters::text(std::string_view keyword, std::string_view otherwise) const {
  return status(keyword) == rc::ok ? find(keyword)->substr(keyword.size() + 1) : std::string(otherwise);
}

std::int32_t StartParameters::number(std::string_view keyword, std::int32_t otherwise) const {
  if (status(keyword) != rc::ok) return otherwise;
  // Digits are read up to the first other character, so 12x gives 12 and x gives 0. Reading in 64
  // bits first lets 4294967295 through as -1, the same 32 bits.
  return static_cast<std::int32_t>(std::strtoll(text(keyword).c_str(), nullptr, 10));
}

Result _START_PARM_PARSER(StartKeyword* keywords, const char* text, std::uint16_t length) noexcept {
  const StartParameters parameters({text, length});
  if (parameters.result() != rc::ok) return parameters.result();
  // A row with a null keyword ends the table. Each row before it gets its own status, so one bad
  // value does not stop the others.
  for (StartKeyword* entry = keywords; entry->keyword; ++entry) entry->status = store(*entry, parameters);
  return rc::ok;
}

}  // namespace qel
