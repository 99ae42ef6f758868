#include "api/qeldbr00/values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "api/qelcls04/layout.h"
#include "platform/files/paths.h"

namespace qel::sql::server {
namespace {

std::string_view without_trailing_blanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view chars(ByteView bytes) { return as_text(bytes); }

template <class Number>
Number number_at(ByteView bytes) {
  Number number{};
  std::memcpy(&number, bytes.data(), std::min(sizeof number, bytes.size()));
  return number;
}

// A packed decimal as exact decimal text; nothing for a digit above 9.
std::optional<std::string> decimal_text(ByteView bytes, std::uint16_t length) {
  const std::uint8_t scale = length >> 8;
  std::string digits;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    digits += static_cast<char>('0' + (byte >> 4));
    if (i + 1 < bytes.size()) digits += static_cast<char>('0' + (byte & 0x0F));
  }
  for (char digit : digits) {
    if (digit > '9') return std::nullopt;
  }
  const auto sign = static_cast<std::uint8_t>(bytes.back()) & 0x0F;
  const bool negative = sign == 0x0B || sign == 0x0D;
  if (scale > digits.size()) digits.insert(0, scale - digits.size(), '0');
  std::string text = negative ? "-" : "";
  const std::size_t whole = digits.size() - scale;
  std::string integral = digits.substr(0, whole);
  integral.erase(0, std::min(integral.find_first_not_of('0'), integral.size()));
  text += integral.empty() ? "0" : integral;
  if (scale != 0) text += "." + digits.substr(whole);
  return text;
}

int bind_text(sqlite3_stmt* statement, int index, std::string_view text, bool as_bytes) {
  // Without an address SQLite would bind NULL in place of an empty value.
  if (text.empty()) text = std::string_view("", 0);
  return as_bytes
             ? sqlite3_bind_blob64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT)
             : sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

struct Declared {
  std::string_view word;
  std::uint16_t type;
  std::uint16_t length;  // 0: from the declaration's figures
  std::uint16_t subtype = 0;
};

constexpr Declared declared_types[] = {
    {"VARCHAR", type::varchar, 0},      {"CHARACTER", type::fixed_char, 0}, {"CHAR", type::fixed_char, 0},
    {"TEXT", type::varchar, 254},       {"SMALLINT", type::smallint, 2},    {"INTEGER", type::integer, 4},
    {"INT", type::integer, 4},          {"FLOAT", type::floating, 8},       {"REAL", type::floating, 8},
    {"DOUBLE", type::floating, 8},      {"DECIMAL", type::decimal, 0},      {"NUMERIC", type::decimal, 0},
    {"TIMESTAMP", type::timestamp, 26}, {"DATE", type::date, 10},           {"TIME", type::time, 8},
    {"BLOB", type::varchar, 254, 1},
};

std::vector<unsigned> figures_of(std::string_view declared) {
  std::vector<unsigned> figures;
  const std::size_t open = declared.find('(');
  if (open == std::string_view::npos) return figures;
  const char* at = declared.data() + open + 1;
  const char* end = declared.data() + declared.size();
  while (at < end) {
    while (at < end && (*at == ' ' || *at == ',')) ++at;
    unsigned figure = 0;
    const auto [next, error] = std::from_chars(at, end, figure);
    if (error != std::errc{}) break;
    figures.push_back(figure);
    at = next;
  }
  return figures;
}

std::optional<Column> from_declaration(std::string_view declared) {
  const std::string upper = platform::upper_case(declared);
  const std::string_view word = std::string_view(upper).substr(0, upper.find_first_of(" ("));
  for (const Declared& known : declared_types) {
    if (word != known.word) continue;
    Column column{.type = static_cast<std::uint16_t>(known.type + type::nullable),
                  .length = known.length,
                  .subtype = known.subtype};
    if (known.length != 0) return column;
    const std::vector<unsigned> figures = figures_of(upper);
    if (known.type == type::decimal) {
      const unsigned precision = figures.empty() ? 15 : figures[0],
                     scale = figures.size() > 1 ? figures[1] : 0;
      if (precision < 1 || precision > 31 || scale > precision) return std::nullopt;
      column.length = static_cast<std::uint16_t>(precision | scale << 8);
    } else {
      const unsigned length = figures.empty() ? 1 : figures[0];
      if (length < 1 || length > 254) return std::nullopt;
      column.length = static_cast<std::uint16_t>(length);
    }
    return column;
  }
  return std::nullopt;
}

// A decimal text of the column's precision and scale, packed; false when it does not fit.
bool pack_decimal(std::string_view text, std::uint16_t length, std::byte* target) {
  const unsigned precision = length & 0xFF, scale = length >> 8;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  std::string whole(text.substr(0, point));
  std::string fraction(point == std::string_view::npos ? std::string_view{} : text.substr(point + 1));
  for (char c : whole + fraction) {
    if (c < '0' || c > '9') return false;
  }
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  while (fraction.size() > scale && fraction.back() == '0') fraction.pop_back();
  if (fraction.size() > scale || whole.size() > precision - scale) return false;
  fraction.append(scale - fraction.size(), '0');
  const std::size_t bytes = decimal_bytes(static_cast<std::uint16_t>(length));
  std::string digits = whole + fraction;
  digits.insert(0, bytes * 2 - 1 - digits.size(), '0');
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned high = static_cast<unsigned>(digits[2 * i] - '0');
    const unsigned low =
        i + 1 < bytes ? static_cast<unsigned>(digits[2 * i + 1] - '0') : (negative ? 0xD : 0xC);
    target[i] = static_cast<std::byte>(high << 4 | low);
  }
  return true;
}

// A real as the database writes it, to 15 significant digits, without an exponent: a value with more
// fraction digits than its column's scale is then refused, not rounded.
std::string decimal_text_of(double value) {
  if (!std::isfinite(value)) return "?";
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.14e", value);
  std::string_view text(scientific);
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::string digits = std::string(text.substr(0, 1)) + std::string(text.substr(2, 14));
  std::string_view power = text.substr(text.find('e') + 1);
  if (power.front() == '+') power.remove_prefix(1);
  int exponent = 0;
  std::from_chars(power.data(), power.data() + power.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int whole = exponent + 1;  // digits before the point
  std::string fixed = negative ? "-" : "";
  if (whole <= 0) {
    fixed += "0." + std::string(static_cast<std::size_t>(-whole), '0') + digits;
  } else if (static_cast<std::size_t>(whole) >= digits.size()) {
    fixed += digits + std::string(static_cast<std::size_t>(whole) - digits.size(), '0');
  } else {
    fixed += digits.substr(0, static_cast<std::size_t>(whole)) + "." +
             digits.substr(static_cast<std::size_t>(whole));
  }
  return fixed;
}

// A whole text, all of it a number of that kind.
template <class Number>
std::optional<Number> number_in(std::string_view text) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

std::string_view text_of(sqlite3_stmt* statement, int index) {
  // An empty value has no bytes at all, not even an address.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
  return bytes ? std::string_view(bytes, sqlite3_column_bytes(statement, index)) : std::string_view("");
}

// SQLite keeps what does not convert as it came, so a number column may hold text or bytes.
std::optional<std::int64_t> whole_number(sqlite3_stmt* statement, int index) {
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement, index);
    case SQLITE_FLOAT: {
      const double real = sqlite3_column_double(statement, index);
      if (real != std::floor(real) || std::abs(real) > 1e15) return std::nullopt;
      return static_cast<std::int64_t>(real);
    }
    case SQLITE_TEXT:
      return number_in<std::int64_t>(text_of(statement, index));
    default:
      return std::nullopt;
  }
}

std::optional<double> real_number(sqlite3_stmt* statement, int index) {
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER: {
      const std::int64_t whole = sqlite3_column_int64(statement, index);
      const auto real = static_cast<double>(whole);
      if (real >= 0x1p63 || static_cast<std::int64_t>(real) != whole) return std::nullopt;
      return real;
    }
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, index);
    case SQLITE_TEXT:
      return number_in<double>(text_of(statement, index));
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string bind(sqlite3_stmt* statement, int index, const HostValue& value) {
  if (value.null) return sqlite3_bind_null(statement, index) == SQLITE_OK ? "" : "a NULL cannot be bound";
  const ByteView bytes = value.bytes;
  const bool as_bytes = value.subtype == static_cast<std::uint16_t>(Subtype::bytes);
  int status = SQLITE_OK;
  switch (type::base(value.type)) {
    case type::date:
    case type::time:
    case type::timestamp:
    case type::fixed_char:
      status = bind_text(statement, index, without_trailing_blanks(chars(bytes)), as_bytes);
      break;
    case type::varchar:
    case type::long_varchar: {
      const auto length = number_at<std::uint16_t>(bytes);
      if (length > value.length) return "a varying value is longer than its variable";
      status = bind_text(statement, index, chars(bytes.subspan(2, length)), as_bytes);
      break;
    }
    case type::short_string: {
      const auto length = static_cast<std::uint8_t>(bytes[0]);
      if (length > value.length) return "a string is longer than its variable";
      status = bind_text(statement, index, chars(bytes.subspan(1, length)), as_bytes);
      break;
    }
    case type::terminated_char: {
      const std::string_view text = chars(bytes);
      status = bind_text(statement, index, text.substr(0, text.find('\0')), false);
      break;
    }
    case type::vargraphic:
    case type::long_vargraphic: {
      const auto length = number_at<std::uint16_t>(bytes);
      if (length > value.length) return "a varying graphic value is longer than its variable";
      status = bind_text(statement, index, chars(bytes.subspan(2, 2u * length)), true);
      break;
    }
    case type::fixed_graphic:
      status = bind_text(statement, index, chars(bytes), true);
      break;
    case type::floating:
      status = sqlite3_bind_double(statement, index,
                                   value.length == 4 ? number_at<float>(bytes) : number_at<double>(bytes));
      break;
    case type::decimal: {
      const auto text = decimal_text(bytes, value.length);
      if (!text) return "a packed decimal holds a digit above 9";
      status =
          sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case type::integer:
      status = sqlite3_bind_int64(statement, index, number_at<std::int32_t>(bytes));
      break;
    case type::smallint:
      status = sqlite3_bind_int64(statement, index, number_at<std::int16_t>(bytes));
      break;
    default:
      return "the type of a host variable is not known";
  }
  return status == SQLITE_OK ? "" : sqlite3_errstr(status);
}

Column describe_column(sqlite3_stmt* statement, int index) {
  Column column;
  if (const char* declared = sqlite3_column_decltype(statement, index)) {
    if (auto known = from_declaration(declared)) column = *known;
  }
  if (column.type == 0) {
    switch (sqlite3_column_type(statement, index)) {
      case SQLITE_INTEGER:
        column = {.type = type::integer + type::nullable, .length = 4};
        break;
      case SQLITE_FLOAT:
        column = {.type = type::floating + type::nullable, .length = 8};
        break;
      case SQLITE_BLOB:
        column = {.type = type::varchar + type::nullable, .length = 254, .subtype = 1};
        break;
      default:
        column = {.type = type::varchar + type::nullable, .length = 254};
        break;
    }
  }
  if (const char* name = sqlite3_column_name(statement, index)) column.name = name;
  return column;
}

std::string put_value(sqlite3_stmt* statement, int index, const Column& column, std::byte* target) {
  switch (type::base(column.type)) {
    case type::fixed_char:
    case type::date:
    case type::time:
    case type::timestamp: {
      const std::string_view text = text_of(statement, index);
      if (text.size() > column.length) return "a value is longer than its column";
      std::memset(target, ' ', column.length);
      std::memcpy(target, text.data(), text.size());
      return "";
    }
    case type::varchar: {
      const std::string_view text = text_of(statement, index);
      if (text.size() > column.length) return "a value is longer than its column";
      const auto length = static_cast<std::uint16_t>(text.size());
      std::memcpy(target, &length, 2);
      std::memcpy(target + 2, text.data(), text.size());
      return "";
    }
    case type::integer:
    case type::smallint: {
      const std::optional<std::int64_t> number = whole_number(statement, index);
      if (!number) return "a value is not a whole number";
      if (type::base(column.type) == type::smallint) {
        if (*number < INT16_MIN || *number > INT16_MAX) return "a number is out of its column's range";
        const auto small = static_cast<std::int16_t>(*number);
        std::memcpy(target, &small, 2);
      } else {
        if (*number < INT32_MIN || *number > INT32_MAX) return "a number is out of its column's range";
        const auto whole = static_cast<std::int32_t>(*number);
        std::memcpy(target, &whole, 4);
      }
      return "";
    }
    case type::floating: {
      const std::optional<double> real = real_number(statement, index);
      if (!real) return "a value is not a number that its column can hold";
      std::memcpy(target, &*real, 8);
      return "";
    }
    case type::decimal: {
      std::string text;
      switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
          text = std::to_string(sqlite3_column_int64(statement, index));
          break;
        case SQLITE_FLOAT:
          text = decimal_text_of(sqlite3_column_double(statement, index));
          break;
        default:
          text = std::string(text_of(statement, index));
          break;
      }
      if (!pack_decimal(text, column.length, target)) return "a number does not fit its decimal column";
      return "";
    }
    default:
      return "a column's type cannot be sent";
  }
}

}  // namespace qel::sql::server
