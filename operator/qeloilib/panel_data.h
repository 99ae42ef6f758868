// The data definition in force, with the values of its fields and the display text of its numbers.
#pragma once

#include <optional>
#include <vector>

#include "operator/definitions/records.h"
#include "qel/record_template.h"
#include "qel/screen.h"

namespace qel::oi {

struct FieldEntry : definitions::FieldDescription {
  std::size_t length() const { return std::size_t{element_length} * element_count; }
  bool has_display_text() const { return display_width() != 0; }

  std::size_t display_offset = 0;
  bool is_index = false;
};

// A display text that is no number, or too large a one.
struct FieldError {
  const FieldEntry* field;
  std::size_t element;
  std::optional<std::size_t> invalid_position;
};

// The digits of `value`, and none for 0.
std::string LTODISP(std::uint32_t value, unsigned radix);

// Fields are bound to the two buffers by address: whoever resizes or replaces them binds them again.
struct PanelData {
  // False when the field does not lie within the data, or is a number of a size that does not exist.
  bool add(const definitions::FieldDescription& description);
  // A new buffer has blanks in its character fields. It is never shorter than the definition.
  void resize(std::size_t size);

  // The field of that name, or null.
  FieldEntry* OIF801(const Text<8>& field_name);
  // The control word in "%FLAGS", or null.
  Flags<PanelFlag>* control_word();

  // Writes the display text of every number.
  void ITODISP();
  // Reads them back, up to the first that is in error.
  std::optional<FieldError> read_numbers();
  // What the operator can change, to be compared before and after a read.
  std::string editable_text() const;

  // Nothing when a field is of an unknown type.
  std::optional<Template> layout() const;

  Text<8> name = "";
  std::size_t length = 0;
  std::vector<FieldEntry> fields;
  std::vector<char> values;
  std::vector<char> display;
};

}  // namespace qel::oi
