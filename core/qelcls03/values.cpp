#include "core/qelcls03/values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "qel/memory.h"
#include "qel/nls.h"

namespace qel {
namespace codec {
namespace {

using enum DataType;

// One side of a conversion.
struct Side {
  std::size_t width;
  bool high_byte_first;

  std::uint64_t read(const std::byte* bytes) const {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value = value << 8 | std::to_integer<unsigned>(bytes[high_byte_first ? i : width - 1 - i]);
    }
    return value;
  }
  void write(std::byte* bytes, std::uint64_t value) const {
    for (std::size_t i = 0; i < width; ++i, value >>= 8)
      bytes[high_byte_first ? width - 1 - i : i] = std::byte(value);
  }
  std::uint64_t cut(std::uint64_t value, bool is_signed) const {
    const unsigned spare = 64 - 8 * width;
    return is_signed ? static_cast<std::int64_t>(value << spare) >> spare : value << spare >> spare;
  }
};

std::uint64_t reversed_bits(std::uint64_t value, std::size_t bytes) {
  std::uint64_t reversed = 0;
  for (std::size_t bit = 0; bit < 8 * bytes; ++bit, value >>= 1) reversed = reversed << 1 | (value & 1);
  return reversed;
}

// Hexadecimal floats hold magnitudes from 16^-65 up to, but not including, 16^63.
constexpr double least_hexadecimal = 0x1p-260, hexadecimal_limit = 0x1p252;
constexpr int hexadecimal_excess = 64;
constexpr unsigned exponent_bits = 0x7F;

double value_of(std::uint64_t bits, std::size_t width) {
  return width == sizeof(float) ? std::bit_cast<float>(static_cast<std::uint32_t>(bits))
                                : std::bit_cast<double>(bits);
}

bool fits_hexadecimal(double value) {
  return std::abs(value) >= least_hexadecimal && std::abs(value) < hexadecimal_limit;
}

// Both directions drop the bits that do not fit.
std::optional<std::uint64_t> hexadecimal_to_binary(std::uint64_t bits, std::size_t width) {
  const int fraction_bits = 8 * static_cast<int>(width - 1);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << fraction_bits) - 1);
  if (fraction == 0) return std::nullopt;
  const int surplus = std::max<int>(static_cast<int>(std::bit_width(fraction)) - DBL_MANT_DIG, 0);
  const int exponent = static_cast<int>(bits >> fraction_bits & exponent_bits) - hexadecimal_excess;
  double value = std::ldexp(static_cast<double>(fraction >> surplus), 4 * exponent - fraction_bits + surplus);
  if (width == sizeof(float) && (value < FLT_MIN || value > FLT_MAX)) return std::nullopt;
  if (bits >> (8 * width - 1) != 0) value = -value;
  return width == sizeof(float) ? std::bit_cast<std::uint32_t>(static_cast<float>(value))
                                : std::bit_cast<std::uint64_t>(value);
}

std::optional<std::uint64_t> binary_to_hexadecimal(std::uint64_t bits, std::size_t width) {
  const double value = value_of(bits, width);
  if (!fits_hexadecimal(value) || (width == sizeof(float) && std::abs(value) < FLT_MIN)) return std::nullopt;
  const int fraction_bits = 8 * static_cast<int>(width - 1);
  const int exponent = (std::ilogb(value) >> 2) + 1;
  const auto fraction = static_cast<std::uint64_t>(std::ldexp(std::abs(value), fraction_bits - 4 * exponent));
  const std::uint64_t head = (value < 0 ? exponent_bits + 1 : 0) | (exponent + hexadecimal_excess);
  return head << fraction_bits | fraction;
}

std::optional<std::uint64_t> convert_float(Direction direction, Representation form, std::uint64_t bits,
                                           std::size_t width) {
  if (bits == 0) return bits;
  if (form.hexadecimal_floats()) {
    return direction == Direction::encode ? hexadecimal_to_binary(bits, width)
                                          : binary_to_hexadecimal(bits, width);
  }
  // What is sent must be a value that every node can hold.
  const double magnitude = std::abs(value_of(bits, width));
  bool fits = true;
  if (direction == Direction::encode && form.exchange_forms()) {
    fits = magnitude == 0 ||
           (width == sizeof(float) ? magnitude >= FLT_MIN && magnitude <= FLT_MAX
                                   : magnitude >= least_hexadecimal && magnitude <= hexadecimal_limit);
  } else if (direction == Direction::encode && !form.high_byte_first() && width == sizeof(double)) {
    fits = fits_hexadecimal(magnitude);
  }
  return fits ? std::optional(bits) : std::nullopt;
}

void convert_packed_sign(Direction direction, Representation form, char& last) {
  constexpr int minus = 0xB, host_minus = 0xD, plus = 0xF, other_plus = 0xA;
  const int sign = last & 0x0F;
  const bool encoding = direction == Direction::encode;
  const bool negative = sign == minus || (encoding && sign == host_minus);
  int converted = negative ? minus : plus;
  if (form.wide_pointers())
    converted = encoding ? (negative ? minus : other_plus) : (negative ? host_minus : plus);
  last = static_cast<char>((last & 0xF0) | converted);
}

void convert_zones(Direction direction, Representation form, std::string& digits) {
  constexpr int transfer_zone = 0x30, host_zone = 0xF0, sign_zone = 0xA0;
  const auto rezone = [](char& digit, int zone) { digit = static_cast<char>(zone | (digit & 0x0F)); };
  for (char& digit : digits) rezone(digit, direction == Direction::encode ? transfer_zone : host_zone);
  if (direction == Direction::encode && form.wide_pointers()) rezone(digits.back(), sign_zone);
}

Result translate(Direction direction, Representation form, DataType type, std::size_t room,
                 std::string& text) {
  CountryRecord country;
  if (const Result failure = QEL_CTRY(&country)) return failure;
  std::uint16_t from = form.host_forms() ? country.host_code_page : country.exchange_code_set,
                to = country.pc_code_page;
  if (direction == Direction::decode) std::swap(from, to);
  const bool strictly = direction == Direction::decode && (type == characters || type == double_byte_field);

  Result result = rc::ok;
  if (type == characters) {
    result = QEL_XLAT_TBLNK(text.data(), text.data(), text.size(), from, to, FieldFill::as_source);
  } else {
    std::string translated(std::min<std::size_t>(room, UINT16_MAX), '\0');
    std::uint16_t written = 0;
    result = QEL_XLAT_SOSI(from, text.data(), text.size(), to, translated.size(), translated.data(), &written,
                           nullptr, TextLength::given);
    if (type != double_byte_field || direction == Direction::decode) translated.resize(written);
    text = std::move(translated);
  }
  if (result == rc::translation_too_long || (result != rc::ok && strictly)) return rc::translation_failed;
  const bool is_string = type == string || type == string_field;
  return result == rc::ok && is_string && !text.ends_with('\0') ? rc::string_not_ended : result;
}

}  // namespace

Result convert_item(Direction direction, Representation form, DataType type, std::size_t internal_width,
                    const std::byte* source, std::byte* target) {
  const std::size_t width = transfer_width(type);
  if (type == long_and_word) {
    convert_item(direction, form, u32, sizeof(U32), source, target);
    return convert_item(direction, form, u16, sizeof(U16), source + sizeof(U32), target + sizeof(U32));
  }
  // Only an integer fills a field that is wider than its transfer form.
  Side from{is_integer(type) ? internal_width : std::min(internal_width, width),
            form.high_byte_first() && !(type == opaque32 && form.wide_pointers())};
  Side to{width, false};
  if (direction == Direction::decode) std::swap(from, to);

  std::optional<std::uint64_t> value = type == cleared16 || type == cleared32 ? 0 : from.read(source);
  if (is_integer(type)) {
    const bool is_signed = type == i8 || type == i16 || type == i32;
    value = from.cut(*value, is_signed);
    if (to.cut(*value, is_signed) != *value) value.reset();
  } else if (type == short_float || type == long_float) {
    value = convert_float(direction, form, *value, width);
  } else if ((type == bits16 || type == bits32) && form.bits_reversed()) {
    value = reversed_bits(*value, width);
  }
  if (!value) return rc::value_does_not_fit;
  to.write(target, *value);
  return rc::ok;
}

bool is_copied(Representation form, DataType type) {
  return !form.high_byte_first() || type == octets || type == raw_packed_decimal ||
         (is_decimal(type) && !form.host_forms());
}

Result convert_field(Direction direction, Representation form, DataType type, ByteView source,
                     std::size_t room, std::string& converted) {
  converted = as_text(source);
  if (source.empty() || is_copied(form, type)) return rc::ok;
  if (type == packed_decimal) {
    convert_packed_sign(direction, form, converted.back());
  } else if (type == zoned_decimal) {
    convert_zones(direction, form, converted);
  } else {
    return translate(direction, form, type, room, converted);
  }
  return rc::ok;
}

}  // namespace codec

namespace {

Result convert_own(Direction direction, DataType type, std::size_t width, const void* source, void* target) {
  return codec::convert_item(direction, codec::Representation(), type, width,
                             static_cast<const std::byte*>(source), static_cast<std::byte*>(target));
}

template <std::size_t width>
void swap_bytes(const void* source, void* target) {
  std::memmove(target, source, width);
  std::reverse(static_cast<char*>(target), static_cast<char*>(target) + width);
}

}  // namespace

#define QEL_DEFINE_CONVERSIONS(encoder, decoder, type, width)                     \
  Result encoder(const void* source, void* target) noexcept {                     \
    return convert_own(Direction::encode, DataType::type, width, source, target); \
  }                                                                               \
  Result decoder(const void* source, void* target) noexcept {                     \
    return convert_own(Direction::decode, DataType::type, width, source, target); \
  }
QEL_ITEM_CONVERSIONS(QEL_DEFINE_CONVERSIONS)

Result ICO_TO(const void* source, void* target, std::uint16_t count) noexcept {
  QEL_MOVDATA(target, source, count);
  return rc::ok;
}

Result TO_ICO(const void* source, void* target, std::uint16_t count) noexcept {
  return ICO_TO(source, target, count);
}

Result ICC_TC(const void* source, void* target, std::uint16_t count, std::uint16_t* produced, std::uint16_t,
              std::uint16_t) noexcept {
  *produced = count;
  return ICO_TO(source, target, count);
}

Result TC_ICC(const void* source, void* target, std::uint16_t count, std::uint16_t* produced,
              std::uint16_t source_set, std::uint16_t target_set) noexcept {
  return ICC_TC(source, target, count, produced, source_set, target_set);
}

Result ICNS_TNS(const void* source, void* target, std::uint16_t count, std::uint16_t* consumed,
                std::uint16_t* produced, std::uint16_t, std::uint16_t) noexcept {
  const std::size_t length = strnlen(static_cast<const char*>(source), count);
  *consumed = *produced = std::min<std::size_t>(length + 1, count);
  ICO_TO(source, target, *produced);
  return length == count && count != 0 ? rc::string_not_ended : rc::ok;
}

Result TNS_ICNS(const void* source, void* target, std::uint16_t count, std::uint16_t* consumed,
                std::uint16_t* produced, std::uint16_t source_set, std::uint16_t target_set) noexcept {
  return ICNS_TNS(source, target, count, consumed, produced, source_set, target_set);
}

void SWAP2(const void* source, void* target) noexcept { swap_bytes<2>(source, target); }
void SWAP4(const void* source, void* target) noexcept { swap_bytes<4>(source, target); }
void SWAP8(const void* source, void* target) noexcept { swap_bytes<8>(source, target); }

}  // namespace qel
