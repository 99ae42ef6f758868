#include "qel/names.h"

#include <algorithm>

#include "qel/segments.h"

namespace qel {
namespace {

// A text with other characters than ASCII stays as it is: they may be halves of double-byte characters.
void to_upper(std::span<char> text) {
  if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return;
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

}  // namespace

NodeName this_node() noexcept {
  const NodeSegment* node = locate_segment<NodeSegment>();
  return node ? node->name : NodeName("");
}

RESNAME make_name(std::string_view resource, std::string_view node) noexcept {
  RESNAME name(significant(resource));
  std::size_t length = name.view().size();
  to_upper({name.data(), length});
  if (node.empty() || length == name.size()) return name;

  RESNAME place(significant(node));
  to_upper({place.data(), place.view().size()});
  if (place == this_node_alias) {
    if (const NodeName own = this_node(); !own.blank()) place = own.view();
  }
  name[length++] = '.';
  place.view().copy(name.data() + length, name.size() - length);
  return name;
}

RESNAME canonical_name(std::string_view name) noexcept {
  return make_name(resource_part(name), node_part(name));
}

bool same_name(std::string_view a, std::string_view b) noexcept {
  return canonical_name(a) == canonical_name(b);
}

bool is_on_this_node(std::string_view name) noexcept {
  const RESNAME canonical = canonical_name(name);
  return this_node() == node_part(canonical);
}

}  // namespace qel
