// The reversible scrambling of a short field, such as the second name of a statement, for the wire.
#include <algorithm>
#include <cstring>

#include "qel/sql.h"
#include "qel/templates.h"

namespace qel::sql {
namespace {

constexpr std::uint16_t longest_field = 21;

Result convert(bool encode, const void* source, void* target, std::uint16_t length) {
  const TemplateElement elements[] = {
      {1, DataType::group, 1}, {length, DataType::characters, 1}, {0, DataType::end, 0}};
  TemplateOptions options{};
  options.elements = elements;
  return encode ? QEL_ENCODE(&options, source, target, longest_field)
                : QEL_DECODE(&options, const_cast<void*>(source), target, length);
}

// Complementing every byte and exchanging neighbours is its own inverse.
void scramble(std::uint8_t* bytes, std::uint16_t length) {
  for (std::uint16_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
  for (std::uint16_t i = 0; i < length / 2; ++i) std::swap(bytes[2 * i], bytes[2 * i + 1]);
}

}  // namespace

extern "C" Result QEL_DENCRYPT(const void* input, std::uint16_t length, void* output,
                               std::uint16_t direction) noexcept {
  if (!input || !output) return rc::bad_argument;
  length = std::min(length, longest_field);
  std::uint8_t buffer[longest_field] = {};
  if (direction == 0) {
    convert(true, input, buffer, length);
  } else {
    std::memcpy(buffer, input, length);
  }
  scramble(buffer, length);
  if (direction == 0) {
    std::memcpy(output, buffer, length);
    return rc::ok;
  }
  return convert(false, buffer, output, length);
}

}  // namespace qel::sql
