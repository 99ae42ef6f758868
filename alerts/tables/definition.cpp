/*
 * Turns a packed alert definition record into a Definition and reports the first field that fails.
 * A cursor over half-byte digits feeds the parsers for code points and references, and the reader
 * runs these field by field, attaching the insert and screen error number from the name tables.
 * Which cause and action fields are read depends on which causes were found before, so the order
 * of the steps matters. Inconsistencies are gathered on the way and handed out only after a
 * complete read. The stricter check reuses the same reader and turns the first of them into a
 * failure.
 */
#include "alerts/tables/definition.h"

#include <algorithm>

#include "alerts/tables/messages.h"

namespace qel::alerts {
namespace {

constexpr std::uint8_t data_reference = 0x82, index_reference = 0x83;
constexpr unsigned data_encoding = 0x11;

// How a field is named in messages and on the definition screen.
struct FieldName {
  std::uint16_t insert;
  std::uint16_t error_number;
};

// Indexed by the CauseField value, so the rows must keep the enumeration's order. The numbers
// agree with error_of(digit_field_of(field)): the first cause field gives 0 + 2 + 7 = 9.
constexpr std::array<FieldName, cause_field_count> cause_names{{
    {insert::probable_causes, 9},
    {insert::user_causes, 10},
    {insert::user_actions, 11},
    {insert::install_causes, 12},
    {insert::install_actions, 13},
    {insert::failure_causes, 14},
    {insert::failure_actions, 15},
    {insert::undetermined_actions, 16},
}};
constexpr FieldName alert_type_name{insert::alert_type, 7}, description_name{insert::description_code, 8},
    alert_text_name{insert::alert_text_entry, 17}, resource_type_name{insert::resource_type, 18},
    hardware_name{insert::hardware_entry, 19}, detailed_data_name{insert::detailed_data, 20};

constexpr std::array<std::uint8_t, 7> alert_types{0x01, 0x02, 0x03, 0x10, 0x11, 0x12, 0x14};

Problem malformed(FieldName name) { return {msg::malformed_field, name.insert, name.error_number}; }
Problem required(FieldName name) { return {msg::required_field_empty, name.insert, name.error_number}; }
Problem inconsistent(FieldName name) {
  return {msg::inconsistent_definition, name.insert, name.error_number};
}

// The digits of a field, at most as many as it can hold.
class FieldDigits {
 public:
  // The count comes from the record and may exceed the field, so it is cut to most_field_digits; a
  // count of 255 then reads no digit behind the array. Only a reference is kept, so the field must
  // outlive this object.
  explicit FieldDigits(const CodePointField& field)
      : field_(field), count_(std::min<std::size_t>(field.digit_count, most_field_digits)) {}

  bool done() const { return at_ >= count_; }
  // Joins the next digits with the first as the highest: 7, 8, 5, 6 give 0x7856. If fewer than
  // `count` are left, it gives nothing and the position does not move.
  std::optional<unsigned> take(std::size_t count) {
    if (at_ + count > count_) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 4 | nibble_at(field_.digits.bytes, at_++);
    return value;
  }

 private:
  const CodePointField& field_;
  std::size_t count_;
  std::size_t at_ = 0;
};

// Checks the two digits separately, which allows sixteen values: 0x91 passes with 9 and 1, while
// 0x31 fails on its 3.
bool valid_set_index(unsigned index) {
  constexpr std::array<unsigned, 4> firsts{0, 2, 5, 9}, seconds{0, 1, 9, 0xA};
  return std::ranges::count(firsts, index >> 4) > 0 && std::ranges::count(seconds, index & 0xF) > 0;
}

// Seven digits: set index, data identifier, encoding, text entry.
std::optional<Reference> data_reference_from(FieldDigits& digits) {
  const auto set_index = digits.take(2), data_id = digits.take(2), encoding = digits.take(2),
             entry = digits.take(1);
  if (!entry || !valid_set_index(*set_index) || *encoding != data_encoding || *entry < 1 || *entry > 9)
    return std::nullopt;
  // The digits 9A01114 become the bytes 9A, 01, 11 and text entry 4.
  return Reference{data_reference,
                   {static_cast<std::uint8_t>(*set_index), static_cast<std::uint8_t>(*data_id),
                    static_cast<std::uint8_t>(*encoding)},
                   static_cast<std::uint16_t>(*entry)};
}

std::optional<Reference> index_reference_from(FieldDigits& digits) {
  const auto set_index = digits.take(2);
  if (!set_index || !valid_set_index(*set_index)) return std::nullopt;
  return Reference{index_reference, {static_cast<std::uint8_t>(*set_index), 0, 0}, 0};
}

// The references that a code point's third digit announces.
struct Announced {
  std::size_t data_references = 0;
  bool index_reference = false;
};
// For 0x12A0 the third digit is A, so one data reference follows; for 0x45E0 it is E, so one index
// reference of two digits follows.
Announced announced_by(unsigned third_digit) {
  switch (third_digit) {
    case 0xA:
    case 0xB:
      return {1, false};
    case 0xC:
      return {2, false};
    case 0xD:
      return {3, false};
    case 0xE:
      return {0, true};
    default:
      return {};
  }
}

// False stands for both a reference that could not be read and a tenth one in the same list; the
// callers give up the whole field on either.
bool add_reference(std::vector<Reference>& references, std::optional<Reference> reference) {
  if (!reference || references.size() >= most_references) return false;
  references.push_back(*reference);
  return true;
}

// References stand directly behind the code point that announces them, so both are read in one
// pass: after 12A0 the next seven digits are a reference and not a new code point. A count of 0
// gives empty lists, not a failure, and the caller decides whether the field may be empty.
std::optional<CodePoints> code_points_of(const CodePointField& field) {
  CodePoints read;
  FieldDigits digits(field);
  while (!digits.done()) {
    const auto point = digits.take(4);
    if (!point || read.points.size() >= most_code_points) return std::nullopt;
    read.points.push_back(static_cast<std::uint16_t>(*point));
    // Shifting out the last digit leaves the third lowest: 0x12A0 becomes 0x12A, masked to 0xA.
    const Announced announced = announced_by(*point >> 4 & 0xF);
    for (std::size_t i = 0; i < announced.data_references; ++i) {
      if (!add_reference(read.references, data_reference_from(digits))) return std::nullopt;
    }
    if (announced.index_reference && !add_reference(read.references, index_reference_from(digits)))
      return std::nullopt;
  }
  return read;
}

std::optional<std::vector<Reference>> references_of(const CodePointField& field) {
  std::vector<Reference> read;
  FieldDigits digits(field);
  while (!digits.done()) {
    if (!add_reference(read, data_reference_from(digits))) return std::nullopt;
  }
  return read;
}

// The high half of an entry byte: 1 to 9, or 0 when the byte is 0.
std::optional<std::uint16_t> entry_of(std::uint8_t byte) {
  if (byte == 0) return 0;
  const unsigned entry = byte >> 4;
  if (entry < 1 || entry > 9) return std::nullopt;
  return static_cast<std::uint16_t>(entry);
}

}  // namespace

std::optional<Problem> read_definition_record(const AlertDefinitionRecord& record, Definition& definition,
                                              const std::function<void(const Problem&)>& warn) {
  // Earlier contents are dropped first. After a failure the definition holds just the fields read
  // up to then.
  definition = {};
  definition.identifier = std::string(record.key.identifier.raw());
  // Cuts the identifier at its first null character, if it has one; padding blanks stay, as in
  // "DEF1  ".
  definition.identifier.resize(definition.identifier.find('\0') == std::string::npos
                                   ? definition.identifier.size()
                                   : definition.identifier.find('\0'));

  definition.alert_type = record.alert_type;
  if (std::ranges::count(alert_types, definition.alert_type) == 0) return malformed(alert_type_name);
  // The first byte is the high one whatever the host's byte order: 34 12 gives 0x3412.
  definition.description =
      static_cast<std::uint16_t>(std::to_integer<unsigned>(record.description.bytes[0]) << 8 |
                                 std::to_integer<unsigned>(record.description.bytes[1]));
  if (definition.description == 0) return required(description_name);

  const auto field = [&](CauseField which) -> const CodePointField& {
    return record.causes[static_cast<std::size_t>(which)];
  };
  const auto name = [](CauseField which) { return cause_names[static_cast<std::size_t>(which)]; };
  const auto take = [&](CauseField which) -> std::optional<Problem> {
    auto read = code_points_of(field(which));
    if (!read) return malformed(name(which));
    definition.causes[static_cast<std::size_t>(which)] = std::move(*read);
    return std::nullopt;
  };

  if (auto problem = take(CauseField::probable_causes)) return problem;
  if (definition[CauseField::probable_causes].empty()) return required(name(CauseField::probable_causes));

  // Each kind of cause with its actions, which it requires.
  constexpr std::array<std::pair<CauseField, CauseField>, 3> pairs{{
      {CauseField::user_causes, CauseField::user_actions},
      {CauseField::install_causes, CauseField::install_actions},
      {CauseField::failure_causes, CauseField::failure_actions},
  }};
  // Held back until all fields have been read, so a record that fails produces no warnings.
  std::vector<Problem> warnings;
  for (const auto& [causes, actions] : pairs) {
    if (auto problem = take(causes)) return problem;
    // Without causes the actions are not parsed: even malformed digits there give only a warning,
    // and the definition's actions stay empty.
    if (definition[causes].empty()) {
      if (field(actions).digit_count != 0) warnings.push_back(inconsistent(name(actions)));
      continue;
    }
    if (auto problem = take(actions)) return problem;
    if (definition[actions].empty()) return required(name(actions));
  }

  const CauseField undetermined = CauseField::undetermined_actions;
  // Relies on the loop above having filled the causes. Undetermined actions are required only if
  // no user, install or failure cause was found; next to one they are left unread and give a
  // warning.
  if (!definition.any_cause_given()) {
    if (auto problem = take(undetermined)) return problem;
    if (definition[undetermined].empty()) return required(name(undetermined));
  } else if (field(undetermined).digit_count != 0) {
    warnings.push_back(inconsistent(name(undetermined)));
  }

  const auto alert_text = entry_of(record.alert_text_entry);
  if (!alert_text) return malformed(alert_text_name);
  definition.alert_text_entry = *alert_text;
  const auto hardware = entry_of(record.hardware_entry);
  if (!hardware) return malformed(hardware_name);
  definition.hardware_entry = *hardware;

  auto detailed = references_of(record.detailed_data);
  if (!detailed) return malformed(detailed_data_name);
  definition.detailed_data = std::move(*detailed);

  // The resource type is not copied into the definition; it is looked at only for this condition.
  if (record.resource_type != 0 && record.alert_text_entry == 0)
    warnings.push_back(inconsistent(resource_type_name));
  for (const Problem& warning : warnings) warn(warning);
  return std::nullopt;
}

// A failure outranks an inconsistency even if the latter concerns an earlier field, since warnings
// arrive only after a read without failure.
std::optional<Problem> check_definition_record(const AlertDefinitionRecord& record) {
  std::optional<Problem> first_inconsistency;
  Definition ignored;
  if (auto problem = read_definition_record(record, ignored, [&](const Problem& warning) {
        if (!first_inconsistency) first_inconsistency = warning;
      })) {
    return problem;
  }
  return first_inconsistency;
}

}  // namespace qel::alerts
