/*
 * Builds the bytes of a generic alert from a request and its definition: a header, subvectors in a
 * fixed order, and the hierarchy last. Builder collects the pieces and remembers the first
 * failure, after which it takes no more and build_alert returns a result code without bytes. The
 * total length and the alert ID are written into places held free for them, once everything else
 * is there. The ID is a checksum over parts of the definition alone, so requests under one
 * definition share it.
 */
#include "alerts/qelnmr00/alert_vector.h"

#include <array>
#include <cstdio>

#include "alerts/tables/messages.h"
#include "qel/nls.h"

namespace qel::alerts {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// The limit is the buffer less the part kept free: 512 bytes for the host, 1024 for a workstation.
constexpr std::size_t host_buffer = 1536, workstation_buffer = 2048, kept_free = 1024;
constexpr std::size_t longest_piece = 255;
// This is 255 less the 18 bytes of frame, so the longest text just fills a subvector whose length
// is one byte.
constexpr std::size_t longest_message_text = 237;
// Two bytes for the subvector's length and key, 6 for the code page subfield, 5 and 3 for the next
// two subfields, and 2 in front of the text. Changing the subfields around the message in
// build_alert changes this number.
constexpr std::size_t text_message_frame = 18;

constexpr std::string_view own_program_number = "7302845", own_version = "010200";
constexpr std::uint8_t own_classification = 4;
constexpr std::size_t common_name_length = 30;

void append(Bytes8& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
// Words go into the vector low byte first; the alert ID's input has them high byte first and
// therefore does not use this.
void append_word(Bytes8& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}
// The field's own characters, whatever they are.
template <std::size_t N>
std::string_view raw(const Text<N>& text) {
  return text.raw();
}

std::string five_digits(unsigned number) {
  // The remainder keeps the result at exactly five digits, on which the fixed subfield lengths of
  // the callers rely: 42 gives 00042 and 123456 gives 23456.
  char text[8];
  std::snprintf(text, sizeof text, "%5.5u", number % 100000);
  return text;
}

// A piece whose first byte is its own length.
Bytes8 framed(std::uint8_t key, const Bytes8& content) {
  // The length counts itself and the key, so 3 bytes of content give 5. From 254 bytes on it
  // wraps, 256 becoming 0, so callers must test the size of the piece and not this byte.
  Bytes8 piece{static_cast<std::uint8_t>((content.size() + 2) & 0xFF), key};
  piece.insert(piece.end(), content.begin(), content.end());
  return piece;
}

std::string_view entry_text(const AlertRequest& request, std::size_t entry) {
  // Entries count from 1. Entry 0 and those beyond the last give an empty text.
  if (entry < 1 || entry > most_inserts) return {};
  const AlertText& text = request.texts[entry - 1];
  // The offset is brought within the area first, so the subtraction below cannot wrap. An entry
  // that runs over the end is cut there, and one that starts beyond it is empty.
  const std::size_t offset = std::min<std::size_t>(text.offset, request.text_area.size());
  return request.text_area.raw().substr(
      offset, std::min<std::size_t>(text.length, request.text_area.size() - offset));
}

// Holds a reference to the inputs, which must outlive it. After a failure the bytes collected so
// far are of no use and must not be taken.
class Builder {
 public:
  Builder(const VectorInputs& inputs)
      : inputs_(inputs), limit_((inputs.workstation_flag ? workstation_buffer : host_buffer) - kept_free) {}

  bool failed() const { return failed_; }
  // The piece that broke the limit is still in the bytes, so they can be longer than the limit;
  // without the test the difference would wrap to a huge room.
  std::size_t room() const { return bytes_.size() < limit_ ? limit_ - bytes_.size() : 0; }

  // Appends a piece and checks the capacity; a piece whose length does not fit in its length byte fails too.
  bool add(const Bytes8& piece) {
    if (failed_) return false;
    bytes_.insert(bytes_.end(), piece.begin(), piece.end());
    if (piece.size() > longest_piece || bytes_.size() > limit_) fail();
    return !failed_;
  }

  // A piece that cannot be written at all, such as one longer than its length byte can say.
  void fail() {
    // Only the first failure is logged, however many pieces fail afterwards.
    if (failed_) return;
    inputs_.log(msg::vector_too_long, LogClass::error);
    failed_ = true;
  }

  Bytes8 take() { return std::move(bytes_); }

 private:
  const VectorInputs& inputs_;
  std::size_t limit_;
  Bytes8 bytes_;
  bool failed_ = false;
};

// A reference with the index key is three bytes long and has no text. Others have five bytes in
// front of their text, so 10 characters give a length of 15. A text over 250 characters makes the
// length byte wrap, which callers detect by the subfield's size.
Bytes8 reference_subfield(const Reference& reference, const AlertRequest& request) {
  constexpr std::uint8_t index_key = 0x83;
  if (reference.key == index_key) return {3, index_key, reference.bytes[0]};
  const std::string_view data = entry_text(request, reference.text_entry);
  Bytes8 subfield{static_cast<std::uint8_t>((5 + data.size()) & 0xFF), reference.key, reference.bytes[0],
                  reference.bytes[1], reference.bytes[2]};
  append(subfield, data);
  return subfield;
}

Bytes8 code_point_subfield(std::uint8_t key, const CodePoints& points) {
  Bytes8 content;
  for (const std::uint16_t point : points.points) append_word(content, point);
  return framed(key, content);
}

// A cause subvector as its subfields; too long a subfield makes the whole too long.
std::optional<Bytes8> cause_subvector(std::uint8_t key, const CodePoints* causes, const CodePoints& actions,
                                      const AlertRequest& request) {
  constexpr std::uint8_t causes_key = 0x01, actions_key = 0x81;
  Bytes8 content;
  // Adds the subfield even when it is too long and only reports that; the caller then drops the
  // whole content.
  const auto add = [&](const Bytes8& subfield) {
    content.insert(content.end(), subfield.begin(), subfield.end());
    return subfield.size() <= longest_piece;
  };
  bool fits = true;
  // Null causes mean a subvector of actions alone, as for an undetermined cause.
  if (causes) {
    fits &= add(code_point_subfield(causes_key, *causes));
    for (const Reference& reference : causes->references) fits &= add(reference_subfield(reference, request));
  }
  fits &= add(code_point_subfield(actions_key, actions));
  for (const Reference& reference : actions.references) fits &= add(reference_subfield(reference, request));
  if (!fits) return std::nullopt;
  // Only the subfields have been measured up to here. The subvector's own length is tested when
  // Builder::add takes it.
  return framed(key, content);
}

// A hardware product identifier from the separated fields of a text entry, or nothing when it is unusable.
std::optional<Bytes8> hardware_identifier(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The text's first character is its separator, and it can be a character of two bytes. A lead
  // byte that stands alone is taken as one byte.
  const bool lead = QEL_TCHI(static_cast<unsigned char>(text[0])) == CharacterClass::lead_byte;
  const std::string_view separator = text.substr(0, lead && text.size() > 1 ? 2 : 1);
  text.remove_prefix(separator.size());
  constexpr std::size_t most_fields = 7;
  std::array<std::string_view, most_fields> fields{};
  std::size_t count = 0;
  // "/PUMP/3/1234/567/7654321/AB/2" gives name PUMP, kind 3, machine 1234, model 567, serial
  // 7654321, plant AB and level 2. An eighth field makes the text unusable, but a separator at the
  // very end adds no field. Fields that are not given stay empty.
  while (!text.empty()) {
    if (count == most_fields) return std::nullopt;
    const std::size_t end = text.find(separator);
    fields[count++] = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + separator.size());
  }
  for (std::size_t index = 0; index < most_fields; ++index) {
    std::string_view& field = fields[index];
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    // Once the outer blanks are gone, only the name may still contain blanks.
    if (index > 0 && field.find(' ') != std::string_view::npos) return std::nullopt;
  }
  const auto& [name, kind, machine, model, serial, plant, level] = fields;
  const bool usable = !name.empty() && name.size() <= 15 && kind.size() == 1 && machine.size() == 4 &&
                      (model.empty() || model.size() == 3) && serial.size() == 7 && plant.size() == 2 &&
                      level.size() <= 8;
  if (!usable) return std::nullopt;

  constexpr std::uint8_t product_identifier = 0x11, hardware_key = 0x00, with_model = 0x11,
                         without_model = 0x10, name_key = 0x0E, level_key = 0x0B;
  // A kind that is not a digit is accepted and written as 0.
  Bytes8 content{static_cast<std::uint8_t>(kind[0] >= '0' && kind[0] <= '9' ? kind[0] - '0' : 0)};
  Bytes8 hardware{model.empty() ? without_model : with_model};
  append(hardware, machine);
  append(hardware, model);
  // The plant goes before the serial, the reverse of their order in the text.
  append(hardware, plant);
  append(hardware, serial);
  const Bytes8 hardware_subfield = framed(hardware_key, hardware);
  content.insert(content.end(), hardware_subfield.begin(), hardware_subfield.end());
  Bytes8 named;
  append(named, name);
  const Bytes8 name_subfield = framed(name_key, named);
  content.insert(content.end(), name_subfield.begin(), name_subfield.end());
  if (!level.empty()) {
    Bytes8 levelled;
    append(levelled, level);
    const Bytes8 level_subfield = framed(level_key, levelled);
    content.insert(content.end(), level_subfield.begin(), level_subfield.end());
  }
  return framed(product_identifier, content);
}

}  // namespace

std::uint32_t alert_id_crc32(std::size_t length, const std::uint8_t* bytes) {
  constexpr std::uint32_t polynomial = 0x04C1'1DB7;
  // The register's change for each value of its top nibble, and for each value of a nibble shifted in.
  std::array<std::uint32_t, 16> high{};
  // Entry 1 starts as 0x10000000. Three shifts bring its bit to the top, and the fourth pushes it
  // out and leaves the polynomial, so high[1] is 0x04C11DB7.
  for (std::uint32_t nibble = 0; nibble < 16; ++nibble) {
    std::uint32_t value = nibble << 28;
    for (int bit = 0; bit < 4; ++bit) value = value & 0x8000'0000 ? value << 1 ^ polynomial : value << 1;
    high[nibble] = value;
  }
  std::uint32_t crc = 0xFFFF'FFFF;
  for (std::size_t index = 0; index < length; ++index) {
    crc ^= static_cast<std::uint32_t>(bytes[index]) << 24;
    // Each step uses up the top four bits of the register, so two steps take in one byte, its high
    // half first.
    crc = crc << 4 ^ high[crc >> 28];
    crc = crc << 4 ^ high[crc >> 28];
  }
  // The register starts as all ones and is inverted at the end, so an input of no bytes gives 0.
  return ~crc;
}

std::vector<std::uint8_t> alert_id_input(const Definition& definition) {
  Bytes8 input{definition.alert_type};
  const auto high_first = [&](std::uint16_t value) {
    input.push_back(static_cast<std::uint8_t>(value >> 8));
    input.push_back(static_cast<std::uint8_t>(value & 0xFF));
  };
  high_first(definition.description);
  const std::array<CauseField, 4> causes{CauseField::probable_causes, CauseField::user_causes,
                                         CauseField::install_causes, CauseField::failure_causes};
  for (std::size_t index = 0; index < causes.size(); ++index) {
    // The separator is written even beside an empty group, so the same code point under another
    // kind of cause gives another ID. With no causes at all the input is 9 bytes: type,
    // description and three separators.
    if (index > 0) input.insert(input.end(), {0xFF, 0xFF});
    for (const std::uint16_t point : definition[causes[index]].points) high_first(point);
  }
  return input;
}

BuiltVector build_alert(const VectorInputs& inputs) {
  const AlertRequest& request = inputs.request;
  const Definition& definition = inputs.definition;
  Builder vector(inputs);

  // The flags, the type, the description and room for the alert ID.
  Bytes8 generic{0, 0, definition.alert_type};
  append_word(generic, definition.description);
  // Once framed, these four bytes begin at offset 7: length, key, two flags, the type and two
  // bytes of description come before them. The ID is written there at the end.
  generic.insert(generic.end(), 4, 0);
  // Holds the place of the header, whose first two bytes receive the total length when it is
  // known.
  vector.add(Bytes8(vector_header_length, 0));
  vector.add(framed(vector_key::generic_alert, generic));

  const AlertMoment& moment = request.moment;
  vector.add({10, vector_key::date_time, 8, 0x10, moment.years_since_1900, moment.month, moment.day,
              moment.hour, moment.minute, moment.second});

  // This program's product set identifier, subfield by subfield.
  constexpr std::uint8_t product_identifier = 0x11, number_key = 0x08, name_key = 0x06, level_key = 0x04;
  // These lengths are fixed before the parts exist: 52 is 3 bytes here, 9 for the number, 32 for
  // the name and 8 for the version, and 55 adds the subvector's first three. A part of another
  // size would make both wrong.
  Bytes8 own{55, vector_key::product_set, 0, 52, product_identifier, own_classification, 9, number_key};
  append(own, own_program_number);
  vector.add(own);
  Bytes8 own_name{32, name_key};
  append(own_name, inputs.product_name.substr(0, common_name_length));
  // A short name is filled with zeros to the promised 32 bytes. The sender's name below has its
  // real length instead.
  own_name.resize(32, 0);
  vector.add(own_name);
  Bytes8 own_level{8, level_key};
  append(own_level, own_version);
  vector.add(own_level);

  // The sender's.
  const std::size_t name_length = std::min<std::size_t>(request.common_name_length, common_name_length);
  Bytes8 software{product_identifier, request.product_class, 9, number_key};
  append(software, raw(request.program_number));
  software.push_back(static_cast<std::uint8_t>(name_length + 2));
  software.push_back(name_key);
  append(software, raw(request.common_name).substr(0, name_length));
  software.insert(software.end(), {8, level_key});
  append(software, raw(request.version));
  // The length goes in front last, when the rest can be measured; the one added is for the length
  // byte itself.
  software.insert(software.begin(), static_cast<std::uint8_t>(software.size() + 1));
  std::optional<Bytes8> hardware;
  if (definition.hardware_entry != 0) {
    hardware = hardware_identifier(entry_text(request, definition.hardware_entry));
    // An unusable hardware text costs only a warning, and the alert goes out with the software
    // identifier alone.
    if (!hardware) inputs.log(msg::hardware_text_unusable, LogClass::warning);
  }
  const std::size_t identifiers = software.size() + (hardware ? hardware->size() : 0);
  // The subvector is added in parts, each short enough for Builder::add, so their sum has to be
  // tested here.
  if (3 + identifiers > longest_piece) vector.fail();
  vector.add({static_cast<std::uint8_t>((3 + identifiers) & 0xFF), vector_key::product_set, 0});
  vector.add(software);
  if (hardware) vector.add(*hardware);

  // Causes and actions.
  if (!definition[CauseField::probable_causes].empty())
    vector.add(code_point_subfield(vector_key::probable_causes, definition[CauseField::probable_causes]));
  const std::array<std::tuple<std::uint8_t, CauseField, CauseField>, 3> kinds{{
      {vector_key::user_causes, CauseField::user_causes, CauseField::user_actions},
      {vector_key::install_causes, CauseField::install_causes, CauseField::install_actions},
      {vector_key::failure_causes, CauseField::failure_causes, CauseField::failure_actions},
  }};
  const auto add_subvector = [&](const std::optional<Bytes8>& subvector) {
    if (subvector) {
      vector.add(*subvector);
    } else {
      vector.fail();
    }
  };
  for (const auto& [key, causes, actions] : kinds) {
    // A kind without causes is left out together with its actions.
    if (definition[causes].empty()) continue;
    add_subvector(cause_subvector(key, &definition[causes], definition[actions], request));
  }
  if (!definition.any_cause_given() && !definition[CauseField::undetermined_actions].empty()) {
    add_subvector(cause_subvector(vector_key::cause_undetermined, nullptr,
                                  definition[CauseField::undetermined_actions], request));
  }

  // Two subfields: the first is the 7 bytes up to 0x20, and the second has length 10 because it
  // counts the five digits appended next.
  Bytes8 detailed{7, 0x01, 0, 0, 0x11, 0, 0x20, 10, 0x82, 0, 0x22, 0x11};
  append(detailed, five_digits(request.alert_number));
  if (request.second_number != 0) {
    detailed.insert(detailed.end(), {10, 0x82, 0, 0x08, 0x11});
    append(detailed, five_digits(request.second_number));
  }
  bool references_fit = true;
  for (const Reference& reference : definition.detailed_data) {
    const Bytes8 subfield = reference_subfield(reference, request);
    references_fit &= subfield.size() <= longest_piece;
    detailed.insert(detailed.end(), subfield.begin(), subfield.end());
  }
  add_subvector(references_fit ? std::optional(framed(vector_key::detailed_data, detailed)) : std::nullopt);

  // The text message, in what room is left before the hierarchy.
  if (!vector.failed() && inputs.text) {
    // The frame and the hierarchy are set aside before the text gets its limit, so a long text
    // cannot push the hierarchy out. The comparison also keeps the subtraction from wrapping.
    const std::size_t room = vector.room();
    const std::size_t limit =
        room > text_message_frame + hierarchy_length
            ? std::min(longest_message_text, room - text_message_frame - hierarchy_length)
            : 0;
    const std::string third = definition.alert_text_entry != 0
                                  ? std::string(entry_text(request, definition.alert_text_entry))
                                  : std::string(request.names[0].view());
    std::optional<TextMessage> message;
    if (limit > 0) message = inputs.text({request.names[2].str(), request.names[1].str(), third}, limit);
    // No message, or an empty one, just leaves the subvector out; the alert does not fail for it.
    if (message && !message->text.empty()) {
      Bytes8 text{6, 0x02, 0, 0};
      append_word(text, message->code_page);
      text.insert(text.end(), {5, 0x12, 0, 0, 0, 3, 0x21, 0x11});
      text.push_back(static_cast<std::uint8_t>(message->text.size() + 2));
      text.push_back(0x30);
      append(text, message->text);
      vector.add(framed(vector_key::text_message, text));
    }
  }

  Bytes8 hierarchy{27, vector_key::hierarchy, 25, 0x10, 0, 9};
  hierarchy.insert(hierarchy.end(), 8, 0);
  hierarchy.insert(hierarchy.end(), {0x40, 0, 9});
  std::string second = inputs.hierarchy_name.substr(0, 8);
  // The name is cut or filled with blanks to exactly eight characters, since the lengths 27 and 25
  // above are fixed.
  second.resize(8, ' ');
  append(hierarchy, second);
  hierarchy.insert(hierarchy.end(), {0x40, 0x18});
  vector.add(hierarchy);

  BuiltVector built;
  if (vector.failed()) {
    built.result = msg::vector_too_long;
    return built;
  }
  built.bytes = vector.take();
  // The ID is worked out only for a vector that was built, and goes in high byte first.
  const Bytes8 id_input = alert_id_input(definition);
  const std::uint32_t id = alert_id_crc32(id_input.size(), id_input.data());
  for (std::size_t byte = 0; byte < 4; ++byte)
    built.bytes[generic_alert_offset + 7 + byte] = static_cast<std::uint8_t>(id >> (24 - 8 * byte));
  // The total goes in low byte first: 300 bytes give 0x2C and 0x01.
  built.bytes[0] = static_cast<std::uint8_t>(built.bytes.size() & 0xFF);
  built.bytes[1] = static_cast<std::uint8_t>(built.bytes.size() >> 8);
  return built;
}

}  // namespace qel::alerts
