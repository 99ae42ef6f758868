#include "distribution/support/clm_messages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "qel/nls.h"

namespace qel::distribution {
namespace {

struct TextField {
  std::uint16_t offset;
  std::uint16_t length;
};

// What each code's normalisation touches. `least` is the length below which the message is not one of its
// kind; `length` is written into the length field when it is not 0.
struct Normalisation {
  std::string_view code;
  std::uint16_t least;
  std::uint16_t length;
  std::vector<TextField> fields;
  const Template* layout;
};

template <class Record>
const Template* layout_of() {
  return &template_of<Record>();
}

// A block's template covers its header and the first data byte, as its smallest form does.
const Template& block_template() {
  static const Template layout = Template().add<BlockHeader>().add(DataType::characters, 1);
  return layout;
}

const std::vector<Normalisation>& normalisations() {
  static const std::vector<Normalisation> table = {
      {code::table,
       sizeof(TableRequest),
       sizeof(TableRequest),
       {{14, 18}, {32, 8}, {40, 36}, {76, 84}, {160, 9}, {169, 9}, {178, 18}, {196, 8}, {204, 18}},
       layout_of<TableRequest>()},
      {code::move,
       sizeof(MoveRequest),
       sizeof(MoveRequest),
       {{14, 18}, {32, 8}, {40, 84}, {124, 4}, {128, 8}, {136, 8}},
       layout_of<MoveRequest>()},
      {code::verify,
       sizeof(VerifyRequest),
       sizeof(VerifyRequest),
       {{14, 18}, {32, 36}, {68, 8}, {76, 9}, {85, 4}, {89, 8}, {97, 8}, {105, 4}, {109, 8}, {117, 8}},
       layout_of<VerifyRequest>()},
      {code::file_request,
       sizeof(FileRequest),
       sizeof(FileRequest),
       {{14, 18}, {32, 18}, {50, 84}, {134, 84}},
       layout_of<FileRequest>()},
      {code::file_transfer,
       sizeof(TransferRequest),
       sizeof(TransferRequest),
       {{10, 84}, {96, 18}},
       layout_of<TransferRequest>()},
      {code::file_delete,
       sizeof(TransferRequest),
       sizeof(TransferRequest),
       {{10, 84}, {96, 18}},
       layout_of<TransferRequest>()},
      // Its length is not set, as it is not in the length table, but it is no shorter than the others.
      {code::member_request, sizeof(TransferRequest), 0, {{10, 84}}, layout_of<TransferRequest>()},
      {code::member_block, sizeof(BlockHeader), 0, {{10, 84}}, &block_template()},
      {code::file_block, sizeof(BlockHeader), 0, {{10, 84}}, &block_template()},
      {code::delete_answer, sizeof(BlockHeader), 0, {{10, 84}}, &block_template()},
  };
  return table;
}

bool same_code(std::string_view a, const Code& b) {
  return std::ranges::equal(a, b.raw(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

const Normalisation* normalisation_of(const Code& code) {
  for (const Normalisation& entry : normalisations()) {
    if (same_code(entry.code, code)) return &entry;
  }
  return nullptr;
}

// Ends the field on a whole character, then turns the zero bytes at its end into blanks.
void make_blank_filled(char* field, std::uint16_t length) {
  QEL_BCVT(field, length);
  for (std::uint16_t i = length; i > 0 && field[i - 1] == '\0'; --i) field[i - 1] = ' ';
}

template <std::size_t N>
void end_with_blank(Text<N>& field) {
  field[N - 1] = ' ';
}

}  // namespace

void end_text_fields(TableRecord& record) {
  end_with_blank(record.head);
  end_with_blank(record.node);
  end_with_blank(record.server);
  end_with_blank(record.file);
  end_with_blank(record.notify);
}

void end_text_fields(MoveRequest& request) {
  end_with_blank(request.header.reply_to);
  end_with_blank(request.file);
}

void end_text_fields(FileRequest& request) {
  end_with_blank(request.header.reply_to);
  end_with_blank(request.server);
  end_with_blank(request.source);
  end_with_blank(request.target);
}

void end_text_fields(TransferRequest& request) {
  end_text_fields(request.header);
  end_with_blank(request.answer_to);
}

void end_text_fields(TransferHeader& header) { end_with_blank(header.file); }

std::optional<std::size_t> length_of(const Code& code) {
  const Normalisation* entry = normalisation_of(code);
  if (!entry || entry->length == 0) return std::nullopt;
  return entry->length;
}

const Template* template_for(const Code& code) {
  const Normalisation* entry = normalisation_of(code);
  return entry ? entry->layout : nullptr;
}

bool CLM_NORMALIZE(ByteSpan message) {
  if (message.size() < sizeof(TransferHeader)) return false;
  const Code& code = *reinterpret_cast<const Code*>(message.data());
  const Normalisation* entry = normalisation_of(code);
  // Any other code is taken as a transfer message, whose file field alone is text.
  static const Normalisation other{"", sizeof(TransferHeader), 0, {{10, 84}}, nullptr};
  if (!entry) entry = &other;
  if (message.size() < entry->least) return false;
  char* bytes = reinterpret_cast<char*>(message.data());
  if (entry->length != 0) *reinterpret_cast<U16*>(bytes + offsetof(RequestHeader, length)) = entry->length;
  for (const TextField& field : entry->fields) make_blank_filled(bytes + field.offset, field.length);
  return true;
}

}  // namespace qel::distribution
