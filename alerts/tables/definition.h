// What an alert definition says, read from its record and checked: the work area from which the alert
// major vector is built.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include "alerts/tables/records.h"
#include "qel/results.h"

namespace qel::alerts {

inline constexpr std::size_t most_code_points = 10;
inline constexpr std::size_t most_references = 9;

// A subfield of detailed data that takes its data from a text entry of the request.
struct Reference {
  std::uint8_t key = 0;  // 0x82, or 0x83 with only the first byte
  std::array<std::uint8_t, 3> bytes{};
  std::uint16_t text_entry = 0;  // 1 to 9; 0 for 0x83
};

// Code points as 16-bit values, their four digits in writing order, and the references they announce.
struct CodePoints {
  std::vector<std::uint16_t> points;
  std::vector<Reference> references;
  bool empty() const { return points.empty(); }
};

struct Definition {
  std::uint8_t alert_type = 0;
  std::uint16_t description = 0;
  std::array<CodePoints, cause_field_count> causes;
  std::uint16_t alert_text_entry = 0;  // 0: none
  std::uint16_t hardware_entry = 0;    // 0: none
  std::vector<Reference> detailed_data;
  std::string identifier;

  const CodePoints& operator[](CauseField field) const { return causes[static_cast<std::size_t>(field)]; }
  bool any_cause_given() const {
    return !(*this)[CauseField::user_causes].empty() || !(*this)[CauseField::install_causes].empty() ||
           !(*this)[CauseField::failure_causes].empty();
  }
};

// A field that failed or a condition that does not hold: the result (malformed, required and empty, or
// inconsistent), the insert text that names the field, and the field's number on the definition screen.
struct Problem {
  Result result;
  std::uint16_t insert;
  std::uint16_t error_number;
};

// Reads the record's fields in their order and stops at the first that fails, which it gives. Each
// inconsistency that is not a failure goes to `warn`, and reading goes on.
std::optional<Problem> read_definition_record(const AlertDefinitionRecord& record, Definition& definition,
                                              const std::function<void(const Problem&)>& warn);

// The record check that the definition utility runs before it writes: also an inconsistency fails.
std::optional<Problem> check_definition_record(const AlertDefinitionRecord& record);

}  // namespace qel::alerts
