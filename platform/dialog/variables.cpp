/*
 * Turns the bytes of the application's variables into wide text for the screen, and typed text
 * back into bytes. Character variables pass through converters for the code page, while integers
 * are copied in and out of up to four bytes. Storing reports no failure: text that cannot be
 * converted becomes blanks or 0, so a caller who needs to know asks fits first. The functions that
 * take a name look it up and then do the same work on element 0.
 */
#include "platform/dialog/variables.h"

#include <algorithm>

#include "platform/dialog/formats/source.h"
#include "platform/national/national.h"

namespace qel::dialog {
namespace {

constexpr wchar_t unprintable = L'.';

// Bytes beyond those given stay 0, which makes a short integer right on a little-endian machine:
// 34 12 gives 0x1234.
std::uint32_t integer_in(std::string_view bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
  return value;
}

// Copies the low bytes of value, so the length of an integer variable must not exceed 4.
void store_integer(const Variable& variable, int element, std::uint32_t value) {
  std::memcpy(variable.data + element * variable.length, &value, variable.length);
}

void store_bytes(const Variable& variable, int element, std::string bytes) {
  // Fills up with blanks or cuts off, so the whole element is overwritten and nothing of a longer
  // old text remains.
  bytes.resize(variable.length, ' ');
  bytes.copy(variable.data + element * variable.length, bytes.size());
}

// Blanks are passed over. Nothing for other characters, or for a number that the variable cannot hold.
std::optional<std::uint32_t> typed_integer(const Variable& variable, std::wstring_view text) {
  std::uint64_t value = 0;
  for (const wchar_t character : text) {
    if (character == L' ') continue;
    if (character < L'0' || character > L'9') return std::nullopt;
    value = value * 10 + (character - L'0');
    // Checked after each digit, so the 64 bits cannot overflow. With 2 bytes, 65535 passes, and
    // 65536 shifted by 16 leaves 1 and is refused. Empty text gives 0.
    if (value >> (8 * variable.length) != 0) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::wstring_view without_trailing_blanks(std::wstring_view text) {
  // For text of blanks alone the search gives npos, and adding 1 wraps to 0, an empty result.
  return text.substr(0, text.find_last_not_of(L' ') + 1);
}

struct Variables::Converters {
  explicit Converters(std::uint16_t page)
      : code_page(page),
        to_wide(platform::character_set_of(page), "UTF-32LE"),
        from_wide("UTF-32LE", platform::character_set_of(page)) {}

  std::uint16_t code_page;
  platform::Converter to_wide;
  platform::Converter from_wide;
};

Variables::Variables(std::optional<std::uint16_t> code_page) : code_page_(code_page) {}
Variables::~Variables() = default;

const Variables::Converters& Variables::converters() const {
  // Without a fixed code page the process's current one counts. It may change between calls, so
  // the kept converters are compared with it each time.
  const std::uint16_t page = code_page_.value_or(platform::process_code_page());
  if (!converters_ || converters_->code_page != page) converters_ = std::make_unique<Converters>(page);
  return *converters_;
}

std::wstring Variables::decode(std::string_view bytes) const {
  std::wstring text;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    wchar_t character = static_cast<unsigned char>(bytes[at]);
    if (character >= 0x80) {
      // One byte is tried first, then two for a double-byte character; the second byte is skipped
      // only if the pair converts. What fails both ways becomes a dot, and decoding resumes at the
      // next byte.
      std::optional<std::string> wide = converters().to_wide(bytes.substr(at, 1));
      if (!wide && (wide = converters().to_wide(bytes.substr(at, 2)))) ++at;
      character = wide ? static_cast<wchar_t>(integer_in(*wide)) : unprintable;
    }
    // Zero bytes count as blanks, so storage that was never filled shows as empty. Other control
    // characters must not reach the terminal.
    text += character == 0 ? L' ' : is_control(character) ? unprintable : character;
  }
  return text;
}

std::optional<std::string> Variables::encode(std::wstring_view text) const {
  // The wide characters are passed as their raw bytes, which have to be UTF-32LE as the converter
  // expects.
  return converters().from_wide(as_text(std::as_bytes(std::span(text))));
}

const Variable* Variables::find(const std::string& name) const {
  const auto found = variables_.find(name);
  return found == variables_.end() ? nullptr : &found->second;
}

std::wstring Variables::text(const Variable& variable, int element) const {
  if (variable.integer) return std::to_wstring(integer_in(variable.bytes(element)));
  return std::wstring(without_trailing_blanks(decode(variable.bytes(element))));
}

bool Variables::fits(const Variable& variable, std::wstring_view text) const {
  if (variable.integer) return typed_integer(variable, text).has_value();
  // Trailing blanks take no room, and the length is counted in bytes, so a double-byte character
  // needs two.
  const std::optional<std::string> bytes = encode(without_trailing_blanks(text));
  return bytes && std::ssize(*bytes) <= variable.length;
}

void Variables::store(const Variable& variable, int element, std::wstring_view text) const {
  if (variable.integer) return store_integer(variable, element, typed_integer(variable, text).value_or(0));
  store_bytes(variable, element, encode(text).value_or(""));
}

std::wstring Variables::text(const std::string& name) const {
  const Variable* variable = find(name);
  return variable ? text(*variable, 0) : std::wstring();
}

std::string Variables::word(const std::string& name) const {
  const Variable* variable = find(name);
  return variable ? std::string(significant(variable->bytes(0))) : std::string();
}

int Variables::number(const std::string& name) const {
  const Variable* variable = find(name);
  // Keeps the low 16 bits, even of a longer integer.
  return variable ? static_cast<std::uint16_t>(integer_in(variable->bytes(0))) : 0;
}

void Variables::store(const std::string& name, std::string_view bytes) const {
  if (const Variable* variable = find(name)) store_bytes(*variable, 0, std::string(bytes));
}

void Variables::store(const std::string& name, int number) const {
  const Variable* variable = find(name);
  // A character variable of that name is left as it is.
  if (variable && variable->integer) store_integer(*variable, 0, number);
}

}  // namespace qel::dialog
