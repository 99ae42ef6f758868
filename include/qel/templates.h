// Templates, which describe a record field by field, and the codec of QELCLS03 that converts a record
// between a node's internal form and the transfer form.
#pragma once

#include "qel/far.h"
#include "qel/results.h"

namespace qel {

enum class DataType : std::uint16_t {
  characters = 1,
  u16 = 2,
  i16 = 3,
  u32 = 4,
  i32 = 5,
  short_float = 6,
  long_float = 7,
  octets = 8,
  packed_decimal = 9,
  i8 = 10,
  u8 = 11,
  bits16 = 12,
  string = 13,
  group = 14,
  long_and_word = 15,
  bits32 = 16,
  filler = 17,
  cleared16 = 18,
  cleared32 = 19,
  string_field = 20,
  unconverted = 21,
  double_byte_field = 22,
  raw_packed_decimal = 23,
  double_byte_text = 24,
  zoned_decimal = 25,
  opaque32 = 26,
  end = 30,
};

struct TemplateElement {
  U16 repeat;
  Field<DataType> type;
  U16 width;
};
QEL_ASSERT_SIZE(TemplateElement, 6);

struct RepresentationSelector {
  U16 reserved;
  U16 encoding;
  U16 decoding;
};

// Steers one conversion. It is also the work area of a request parameter block.
struct TemplateOptions {
  Far<const TemplateElement> elements;
  U32 consumed;
  U32 produced;
  U16 received_in_transfer_form;  // set by QEL_RECEIVE
  U16 aligned;
  U16 descriptors;
  U16 header_words[3];
  Far<TemplateOptions> second;  // describes a request's key, or its answer
  Far<RepresentationSelector> selector;
};
QEL_ASSERT_SIZE(TemplateOptions, 32);
QEL_ASSERT_OFFSET(TemplateOptions, aligned, 14);
QEL_ASSERT_OFFSET(TemplateOptions, second, 24);

// An entry of the system template table; its elements follow.
struct SystemTemplate {
  U32 internal_size;
  U32 transfer_size;
  Bytes<2> reserved_8;

  const TemplateElement* elements() const { return reinterpret_cast<const TemplateElement*>(this + 1); }
};
QEL_ASSERT_SIZE(SystemTemplate, 10);

enum class Direction : std::uint16_t { decode = 0, encode = 1 };

extern "C" {
// `length` bounds the target; 0 means no check.
Result QEL_ENCODE(TemplateOptions* options, const void* source, void* target, std::uint32_t length) noexcept;
Result QEL_DECODE(TemplateOptions* options, void* source, void* target, std::uint32_t length) noexcept;
Result QEL_GSTP(std::uint16_t number, const SystemTemplate** entry) noexcept;
}

}  // namespace qel
