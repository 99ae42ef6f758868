#include "operator/definition_utility/notices.h"

namespace qel::definitions {
namespace {

constexpr std::string_view blanks(" \0", 2);

}  // namespace

bool begins_blank(std::string_view raw) { return raw.find_first_of(blanks) == 0; }
bool is_blank(std::string_view raw) { return raw.find_first_not_of(blanks) == raw.npos; }
bool has_gap(std::string_view raw) {
  return raw.find_first_not_of(blanks, raw.find_first_of(blanks)) != raw.npos;
}

void require_name(std::string_view raw, std::uint16_t term, std::string_view field, std::uint16_t row) {
  if (begins_blank(raw)) throw Refusal{msg::entry_missing, {term}, field, row};
  if (has_gap(raw)) throw Refusal{msg::entry_has_blank, {term}, field, row};
}

}  // namespace qel::definitions
