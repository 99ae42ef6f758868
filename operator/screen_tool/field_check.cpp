/*
 * Decides whether a field drawn on a panel can stand for a given variable. misfit compares the two
 * in steps, array form first, then buttons, then width, and returns at the first mismatch with a
 * phrase that lacks its subject, or an empty string when they fit. session_variable looks up the %
 * names in a fixed table, whose entries have the same form as the fields of a data block, so
 * misfit needs no case of its own for them.
 */
#include "operator/screen_tool/field_check.h"

namespace qel::screens {

using definitions::FieldDescription;
using dialog::Control;

namespace {

FieldDescription text(std::string_view name, std::uint16_t length, std::uint16_t count = 1) {
  // An array gets its own name as vertical index, because misfit asks only whether that is blank.
  return {.name = name,
          .element_length = length,
          .element_count = count,
          .vertical_index = count > 1 ? name : ""};
}

FieldDescription word(std::string_view name) {
  return {.name = name, .type = 'I', .element_length = 2, .element_count = 1};
}

const FieldDescription session_variables[] = {text("%WINDOW", 80),
                                              text("%DATE", 8),
                                              text("%TIME", 8),
                                              text("%NODE", 8),
                                              text("%VIEW", 8),
                                              text("%COMMAND", 66),
                                              text("%TITLE", 62),
                                              text("%MESSAGE", 80),
                                              text("%KEYS", 80),
                                              text("%ERROR", 100),
                                              text("%USERID", 17),
                                              text("%CPSWRD", 6),
                                              text("%NPSWRD1", 6),
                                              text("%NPSWRD2", 6),
                                              text("%VCB", 17),
                                              text("%TEXT", 80, 16),
                                              text("%FKEYDES", 36, 20),
                                              word("%AAB"),
                                              word("%MENU"),
                                              word("%CNF"),
                                              word("%PEND"),
                                              text("%ENDNODE", 1)};

}  // namespace

// The pointer leads into the static table and stays good while the program runs; an unknown name
// gives nullptr.
const FieldDescription* session_variable(std::string_view name) {
  const auto found = std::ranges::find(session_variables, definitions::Name(name), &FieldDescription::name);
  return found == std::end(session_variables) ? nullptr : found;
}

std::string misfit(const dialog::PanelField& field, const FieldDescription& variable) {
  const bool array = !variable.vertical_index.blank();
  if (field.list != array)
    return array ? "is an array, so it needs \"rows\"" : "is not an array with index words";
  if (field.rows > variable.element_count) return "has fewer elements than the field has rows";
  if (field.control == Control::radio || field.control == Control::check) {
    if (variable.radix != ' ') return "must have no radix, since it is behind a button";
    // A text must hold the button's value in full, while an integer takes any check box but a
    // radio button only with a number as its value.
    const bool fits = variable.is_text()
                          ? field.radio_value.size() <= variable.element_length
                          : field.control == Control::check || dialog::to_number(field.radio_value);
    return fits ? "" : "cannot hold the button's value";
  }
  if (variable.is_integer() && variable.radix == ' ') return "";
  const int width = variable.is_text() ? variable.element_length.get() : variable.display_width();
  const int drawn = field.width * field.lines;
  // An exact fit passes, such as 40 columns on 2 lines for a text of 80. Drawn narrower, say 30
  // for 80, a text needs scroll or cut, but an integer with a radix passes. Drawn wider, neither
  // does.
  if (drawn == width || (drawn < width && (variable.is_integer() || field.scroll || field.cut))) return "";
  return "is " + std::to_string(width) + " wide, but is drawn " + std::to_string(drawn) + " wide";
}

}  // namespace qel::screens
