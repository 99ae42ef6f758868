#include <gmock/gmock.h>

#include <random>

#include "qel/memory.h"
#include "qel/nls.h"
#include "qel/record_template.h"
#include "tests/bare_node/bare_node.h"

namespace qel {
namespace {

using enum DataType;
using namespace std::string_literals;

template <class T>
std::string raw(T value) {
  return std::string(as_text(bytes_of(value)));
}

struct Converted {
  Result result;
  std::string bytes;
};

class Codec : public testing::Test {
 protected:
  Codec() {
    std::filesystem::copy(platform::installation_directory() + "/share/qel/files", node_.data());
    EXPECT_EQ(QEL_INLS("QELNLS.CFG", nullptr), rc::ok);
    EXPECT_EQ(QEL_INLS(nullptr, nullptr), rc::ok);
  }

  // The source lies in a core block of just its size, as a message's data do.
  static Converted convert(Direction direction, TemplateOptions options, std::uint16_t representation,
                           std::string_view source, std::uint32_t room = 500) {
    RepresentationSelector selector{0, representation, representation};
    options.selector = &selector;
    const auto from = allocate<char>(source.size()), to = allocate<char>(room + 8);
    source.copy(from.get(), source.size());
    const Result result = direction == Direction::encode ? QEL_ENCODE2(&options, from.get(), to.get(), room)
                                                         : QEL_DECODE2(&options, from.get(), to.get(), room);
    EXPECT_EQ(std::string(to.get() + room, 8), std::string(8, '\0'));
    return {result, std::string(to.get(), std::min<std::uint32_t>(options.produced, room))};
  }

  test::BareNode node_;
};

TEST_F(Codec, EveryTypeConvertsBothWaysInItsRepresentations) {
  struct Case {
    std::uint16_t form;
    TemplateElement element;
    std::string internal, transfer;
  };
  const Case cases[] = {
      {0, {2, u32, 2}, "\1\2\3\4", "\1\2\0\0\3\4\0\0"s},
      {0, {1, i16, 1}, "\x80", "\x80\xFF"},
      {0, {1, i8, 2}, "\x80\xFF", "\x80"},
      {0, {10, string, 1}, "ab\0"s, "ab\0"s},
      {0, {5, string_field, 1}, "ab\0\0\0"s, "ab\0"s},
      {0, {2, filler, 1}, "\0\0"s, ""},
      {4, {1, long_and_word, 0}, "123456\0\0"s, "123456"},
      {1, {1, u32, 4}, "\1\2\3\4", "\4\3\2\1"},
      {1, {1, u16, 4}, "\0\0\0\5"s, "\5\0"s},
      {1, {1, i32, 2}, "\xFF\xFE", "\xFE\xFF\xFF\xFF"},
      {1, {1, u8, 1}, "\xFE", "\xFE"},
      {1, {2, short_float, 4}, "\x41\x10\0\0\xC1\x28\0\0"s, raw(1.0F) + raw(-2.5F)},
      {1, {1, long_float, 8}, "\x3F\x80\0\0\0\0\0\0"s, raw(0.03125)},
      {1, {1, bits16, 0}, "\0\1"s, "\0\x80"s},
      {1, {4, characters, 1}, "\xC1\xF1@@", "A1  "},
      {1, {9, string, 1}, "\xC1\0"s, "A\0"s},
      {1, {2, double_byte_field, 1}, "\xC1\xC2", "AB"},
      {1, {2, double_byte_text, 1}, "\xC1\xC2", "AB"},
      {1, {3, zoned_decimal, 1}, "\xF1\xF2\xF3", "123"},
      {1, {1, cleared16, 0}, std::string(8, '\0'), "\0\0"s},
      {2, {3, packed_decimal, 0}, "\x12\x3D", "\x12\x3B"},
      {2, {1, packed_decimal, 0}, "\x1F", "\x1A"},
      {2, {1, raw_packed_decimal, 0}, "\x1D", "\x1D"},
      {2, {1, opaque32, 0}, "1234" + std::string(12, '\0'), "1234"},
      {2, {1, cleared32, 0}, "\0\0"s, "\0\0\0\0"s},
      {2, {1, bits32, 4}, "\0\0\0\1"s, "\1\0\0\0"s},
      {3, {1, bits32, 4}, "\0\0\0\1"s, "\0\0\0\x80"s},
      {5, {1, short_float, 4}, "\x3F\x80\0\0"s, raw(1.0F)},
      {5, {3, octets, 1}, "abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.element.type.get()) << " in " << c.form);
    const Template layout = Template().add(c.element.type, c.element.repeat, c.element.width);
    const Converted encoded = convert(Direction::encode, layout.options(), c.form, c.internal);
    EXPECT_EQ(encoded.result, rc::ok);
    EXPECT_EQ(encoded.bytes, c.transfer);
    EXPECT_EQ(convert(Direction::decode, layout.options(), c.form, c.transfer).bytes, c.internal);
    const Converted described = convert(Direction::encode, layout.options(true), c.form, c.internal);
    EXPECT_EQ(convert(Direction::decode, layout.options(true), c.form, described.bytes).bytes, c.internal);
  }
  const Template single = Template().add(short_float, 1, 4);
  EXPECT_EQ(convert(Direction::decode, single.options(), 1, raw(0.1F)).bytes, "\x40\x19\x99\x99");
}

TEST_F(Codec, ValuesThatDoNotFitAreRefused) {
  struct Case {
    Direction direction;
    std::uint16_t form;
    TemplateElement element;
    std::string source;
    Result expected = rc::value_does_not_fit;
  };
  constexpr Direction encode = Direction::encode, decode = Direction::decode;
  const Case cases[] = {
      {encode, 0, {1, i16, 4}, raw(32768)},
      {decode, 0, {1, u16, 1}, "\0\1"s},
      {encode, 0, {1, long_float, 8}, raw(1.0E80)},
      {encode, 0, {1, long_float, 8}, raw(-0.0)},
      {encode, 1, {1, short_float, 4}, "\x41\0\0\0"s},
      {encode, 1, {1, short_float, 4}, "\x7F\x10\0\0"s},
      {decode, 1, {1, short_float, 4}, raw(-0.0F)},
      {decode, 1, {1, long_float, 8}, raw(1.0E76)},
      {encode, 3, {1, short_float, 4}, "\0\0\0\1"s},
      {encode, 0, {4, string, 1}, "abcd", rc::string_not_ended},
      {encode, 0, {1, characters, 2}, "ab", rc::bad_width},
      {encode, 0, {4, packed_decimal, 0}, "ab", rc::bad_decimal},
      {decode, 0, {1, DataType(28), 1}, "a", rc::unknown_data_type},
      {decode, 0, {1, u32, 4}, "abc", rc::bad_stream},
  };
  for (const Case& c : cases) {
    const Template layout = Template().add(c.element.type, c.element.repeat, c.element.width);
    EXPECT_EQ(convert(c.direction, layout.options(), c.form, c.source).result, c.expected) << &c - cases;
  }
}

TEST_F(Codec, SizesAlignmentAndShortBuffers) {
  const Template layout = Template().add(u16, 3, 4).add(characters, 5);
  TemplateOptions options = layout.options(true);
  ASSERT_EQ(QEL_GET_TBUF_SIZE(&options, Direction::encode, nullptr, nullptr), rc::ok);
  EXPECT_EQ(options.produced, 23U);
  options = layout.options();
  options.aligned = 1;
  ASSERT_EQ(QEL_GET_TBUF_SIZE(&options, Direction::decode, nullptr, nullptr), rc::ok);
  EXPECT_EQ(options.produced, 18U);
  EXPECT_EQ(options.consumed, 11U);

  alignas(2) char record[20]{}, transfer[11]{1, 0, 2};
  EXPECT_EQ(QEL_ENCODE(&options, record + 1, transfer, 0), rc::record_misaligned);
  EXPECT_EQ(QEL_ENCODE(&options, record, transfer, 10), rc::output_too_small);
  EXPECT_EQ(QEL_DECODE(&options, transfer, record, 7), rc::output_too_small);
  EXPECT_EQ(options.produced, 18U);
  EXPECT_EQ(std::string(record, 8), "\1\0\0\0\0\0\0\0"s);

  const Template field = Template().add(string_field, 400);
  const std::string stream = convert(Direction::encode, field.options(true), 0, std::string(400, '\0')).bytes;
  EXPECT_EQ(convert(Direction::decode, {.descriptors = 1}, 0, stream, 10).result, rc::output_too_small);
}

TEST_F(Codec, StreamIsMatchedAgainstTheTemplate) {
  const Template sent = Template().add(u16, 2, 2).add(u8, 1);
  const std::string stream = convert(Direction::encode, sent.options(true), 0, "abcde").bytes;
  const std::pair<Template, Result> cases[] = {
      {Template().add(i16, 2, 2).add(u8, 1), rc::type_mismatch},
      {Template().add(u16, 3, 2).add(u8, 1), rc::count_mismatch},
      {Template().add(u16, 2, 2), rc::width_mismatch},
      {Template().add(octets, 4).add(filler, 3).add(u8, 1), rc::ok},
      {Template().add(unconverted, 0, 1).add(u16, 2, 2).add(u8, 1), rc::ok},
  };
  for (const auto& [layout, expected] : cases) {
    EXPECT_EQ(convert(Direction::decode, layout.options(true), 1, stream).result, expected);
  }
  EXPECT_EQ(convert(Direction::decode, cases[4].first.options(true), 1, stream).bytes, "abcde");
}

TEST_F(Codec, DamagedStreamsEndInAResult) {
  const Template layout = Template()
                              .add(Template().add(string, 6).add(Template().add(i32, 1, 4), 2), 2)
                              .add(packed_decimal, 3, 1);
  const std::string good =
      convert(Direction::encode, layout.options(true), 0, "ab\0AAAABBBBc\0CCCCDDDD\x12\x3F"s).bytes;
  std::mt19937 random(1);
  for (int round = 0; round < 5000; ++round) {
    std::string damaged = good;
    for (int i = 0; i < 2; ++i) damaged[random() % damaged.size()] = static_cast<char>(random());
    TemplateOptions options = round % 2 ? layout.options(true) : TemplateOptions{.descriptors = 1};
    options.aligned = round % 3 == 0;
    convert(Direction::decode, options, round % 6, damaged, 40);
  }
  std::string deep;
  for (std::uint16_t inner = 20'000; inner > 0; --inner) deep += "Q\1\0"s + raw(inner);
  EXPECT_EQ(convert(Direction::decode, {.descriptors = 1}, 0, deep + "T\0\0^"s).result, rc::bad_width);
}

TEST(Templates, AreJoinedAndDerivedFromRecords) {
  TemplateElement joined[6];
  std::uint16_t needed = 0;
  const Template part = Template().add(u16, 2, 2);
  QEL_INIT_TEMPLATE(joined);
  EXPECT_EQ(QEL_VT(joined), rc::bad_width);
  EXPECT_EQ(QEL_CONCAT_TEMPLATE(joined, part.elements().data(), 24, &needed, nullptr),
            rc::reply_buffer_too_small);
  EXPECT_EQ(QEL_CONCAT_TEMPLATE(joined, part.elements().data(), needed, nullptr, nullptr), rc::ok);
  EXPECT_EQ(as_text(bytes_of(joined)).substr(0, 24),
            as_text(std::as_bytes(Template().add(part, 1).elements())));

  struct Inner {
    I16 numbers[2];
    char letter;
  };
  struct Record {
    Text<3> name;
    Inner inner;
    Far<char> pointer;
    Bytes<5> rest;
  };
  const Template expected = Template()
                                .add(characters, 3)
                                .add(i16, 1, 2)
                                .add(i16, 1, 2)
                                .add(characters, 1)
                                .add(cleared32, 1, 4)
                                .add(octets, 5);
  EXPECT_EQ(as_text(std::as_bytes(template_of<Record>().elements())),
            as_text(std::as_bytes(expected.elements())));

  std::int16_t narrow = 7;
  const std::int32_t wide = -32769;
  EXPECT_EQ(ICL_TS(&wide, &narrow), rc::value_does_not_fit);
  EXPECT_EQ(narrow, 7);
}

}  // namespace
}  // namespace qel
