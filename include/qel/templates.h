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
  U16 reserved_0;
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

// The numbers of the node's system templates.
namespace system_template {
inline constexpr std::uint16_t directory_entry = 0;
inline constexpr std::uint16_t database_record = 1;
inline constexpr std::uint16_t sql_database_row = 2;
inline constexpr std::uint16_t sql_descriptor_header = 4;
inline constexpr std::uint16_t sql_descriptor_entry = 5;
inline constexpr std::uint16_t sql_communication_area = 6;
inline constexpr std::uint16_t sql_result_control = 7;
inline constexpr std::uint16_t group_expansion = 9;
inline constexpr std::uint16_t group_maintenance = 10;
inline constexpr std::uint16_t sql_status_request = 24;
inline constexpr std::uint16_t sql_header = 25;
inline constexpr std::uint16_t screen_header = 12;
inline constexpr std::uint16_t start_data = 13;
inline constexpr std::uint16_t queue_description = 14;
inline constexpr std::uint16_t table_description = 15;
inline constexpr std::uint16_t online_maintenance_request = 16;
inline constexpr std::uint16_t message_header = 26;
inline constexpr std::uint16_t keyed_queue_record = 27;
inline constexpr std::uint16_t keyed_queue_definition = 28;
inline constexpr std::uint16_t log_utility_request = 52;
inline constexpr std::uint16_t file_utility_request = 54;
inline constexpr std::uint16_t spool_utility_record = 55;
inline constexpr std::uint16_t trace_utility_request = 56;
inline constexpr std::uint16_t device_record = 58;
inline constexpr std::uint16_t line_record = 59;
inline constexpr std::uint16_t program_record = 60;
inline constexpr std::uint16_t program_definition = 61;
inline constexpr std::uint16_t message_queue_record = 62;
inline constexpr std::uint16_t plain_queue_record = 63;
inline constexpr std::uint16_t plain_queue_definition = 64;
inline constexpr std::uint16_t printer_record = 65;
inline constexpr std::uint16_t session_record = 66;
inline constexpr std::uint16_t alias_definition = 67;
inline constexpr std::uint16_t remote_definition = 68;
inline constexpr std::uint16_t network_name_record = 69;
inline constexpr std::uint16_t network_name_definition = 70;
inline constexpr std::uint16_t adapter_record = 71;
inline constexpr std::uint16_t adapter_definition = 72;
inline constexpr std::uint16_t group_definition = 73;
inline constexpr std::uint16_t node_segment = 74;
inline constexpr std::uint16_t directory_segment = 75;
inline constexpr std::uint16_t segment_34 = 76;
inline constexpr std::uint16_t trace_segment = 77;
inline constexpr std::uint16_t first_node_table = 78;
inline constexpr std::uint16_t second_node_table = 79;
inline constexpr std::uint16_t relay_segment = 80;
inline constexpr std::uint16_t operator_segment = 81;
inline constexpr std::uint16_t queue_segment = 82;
inline constexpr std::uint16_t segment_39 = 83;
inline constexpr std::uint16_t logger_segment = 84;
inline constexpr std::uint16_t netbios_segment = 85;
inline constexpr std::uint16_t control_block_command = 86;
inline constexpr std::uint16_t message_routing_area = 87;
inline constexpr std::uint16_t spool_request = 88;
inline constexpr std::uint16_t sql_status_count = 89;
inline constexpr std::uint16_t stop_value = 90;
inline constexpr std::uint16_t maintenance_request = 94;
inline constexpr std::uint16_t segment_42 = 95;
inline constexpr std::uint16_t network_management_segment = 96;
inline constexpr std::uint16_t ui_definition_record = 97;
inline constexpr std::uint16_t windowed_ui_segment = 98;
inline constexpr std::uint16_t list_request = 99;
inline constexpr std::uint16_t list_entry_head = 100;
inline constexpr std::uint16_t list_header = 101;
}  // namespace system_template

enum class Direction : std::uint16_t { decode = 0, encode = 1 };

// The conversions of single items in our own representation: the encoding and the decoding function, the
// type in the transfer form and the internal width.
// clang-format off
#define QEL_ITEM_CONVERSIONS(PAIR) \
  PAIR(ICB_TB, TB_ICB, i8, 1) \
  PAIR(ICS_TB, TB_ICS, i8, 2) \
  PAIR(ICUB_TUB, TUB_ICUB, u8, 1) \
  PAIR(ICUS_TUB, TUB_ICUS, u8, 2) \
  PAIR(ICS_TS, TS_ICS, i16, 2) \
  PAIR(ICL_TS, TS_ICL, i16, 4) \
  PAIR(ICB_TS, TS_ICB, i16, 1) \
  PAIR(ICUS_TUS, TUS_ICUS, u16, 2) \
  PAIR(ICUL_TUS, TUS_ICUL, u16, 4) \
  PAIR(ICUB_TUS, TUS_ICUB, u16, 1) \
  PAIR(ICPB_TPB, TPB_ICPB, bits16, 2) \
  PAIR(ICL_TL, TL_ICL, i32, 4) \
  PAIR(ICS_TL, TL_ICS, i32, 2) \
  PAIR(ICUL_TUL, TUL_ICUL, u32, 4) \
  PAIR(ICUS_TUL, TUL_ICUS, u32, 2) \
  PAIR(ICPL_TPL, TPL_ICPL, bits32, 4) \
  PAIR(ICBT_TBT, TBT_ICBT, long_and_word, 6) \
  PAIR(ICSF_TSF, TSF_ICSF, short_float, 4) \
  PAIR(ICLF_TLF, TLF_ICLF, long_float, 8)
// clang-format on

extern "C" {

Result QEL_VT(const TemplateElement* elements) noexcept;
Result QEL_INIT_TEMPLATE(TemplateElement* elements) noexcept;
// Appends `source` as a nested group. `needed` and `old_end` may be null.
Result QEL_CONCAT_TEMPLATE(TemplateElement* target, const TemplateElement* source, std::uint16_t capacity,
                           std::uint16_t* needed, TemplateElement** old_end) noexcept;
Result QEL_RECREATE_TEMPLATE(void* stream, TemplateElement* elements, std::uint32_t capacity,
                             std::uint32_t* needed) noexcept;
Result QEL_ISTA() noexcept;
Result QEL_GSTP(std::uint16_t number, const SystemTemplate** entry) noexcept;

// `length` bounds the target; 0 means no check. A source in a core block is never read beyond that block.
// Decoding turns the letters of a descriptor stream into type codes, in place. The second forms work in the
// representation that the options' selector names; the first clear the selector.
Result QEL_ENCODE(TemplateOptions* options, const void* source, void* target, std::uint32_t length) noexcept;
Result QEL_ENCODE2(TemplateOptions* options, const void* source, void* target, std::uint32_t length) noexcept;
Result QEL_DECODE(TemplateOptions* options, void* source, void* target, std::uint32_t length) noexcept;
Result QEL_DECODE2(TemplateOptions* options, void* source, void* target, std::uint32_t length) noexcept;
// Leaves the size of the conversion's target in `produced`.
Result QEL_GET_TBUF_SIZE(TemplateOptions* options, Direction direction, const void* transfer_data,
                         std::uint8_t* alignment) noexcept;
Result QEL_GET_TBUF_SIZE2(TemplateOptions* options, Direction direction, const void* transfer_data,
                          std::uint8_t* alignment) noexcept;

#define QEL_DECLARE_CONVERSIONS(encoder, decoder, type, width) \
  Result encoder(const void* source, void* target) noexcept;   \
  Result decoder(const void* source, void* target) noexcept;
QEL_ITEM_CONVERSIONS(QEL_DECLARE_CONVERSIONS)
#undef QEL_DECLARE_CONVERSIONS

Result ICO_TO(const void* source, void* target, std::uint16_t count) noexcept;
Result TO_ICO(const void* source, void* target, std::uint16_t count) noexcept;
using FieldConversion = Result(const void* source, void* target, std::uint16_t count, std::uint16_t* produced,
                               std::uint16_t source_set, std::uint16_t target_set) noexcept;
FieldConversion ICC_TC, TC_ICC;
using StringConversion = Result(const void* source, void* target, std::uint16_t count,
                                std::uint16_t* consumed, std::uint16_t* produced, std::uint16_t source_set,
                                std::uint16_t target_set) noexcept;
StringConversion ICNS_TNS, TNS_ICNS;

void SWAP2(const void* source, void* target) noexcept;
void SWAP4(const void* source, void* target) noexcept;
void SWAP8(const void* source, void* target) noexcept;

}  // extern "C"

}  // namespace qel
