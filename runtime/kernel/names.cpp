#include "qel/names.h"

#include "qel/segments.h"

namespace qel {
namespace {

// A text with other characters than ASCII stays as it is: they may be halves of double-byte characters.
void to_upper(std::span<char> text) {
  unsigned char all = 0;
  for (const char c : text) all |= static_cast<unsigned char>(c);
  if (all >= 0x80) return;
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Both parts are significant already. Every message that is built, routed or answered comes here several
// times, so the characters are worked on in place.
RESNAME joined(std::string_view resource, std::string_view node, bool with_node) {
  RESNAME name(resource);
  char* const text = name.data();
  // A blank may lie at the cut.
  std::size_t length = without_trailing_blanks(resource.substr(0, name.size())).size();
  to_upper({text, length});
  if (!with_node || length == name.size()) return name;

  node = without_trailing_blanks(node.substr(0, name.size()));
  char upper[RESNAME::size()];
  node.copy(upper, node.size());
  to_upper({upper, node.size()});
  node = {upper, node.size()};
  NodeName own;
  if (node == this_node_alias) {
    own = this_node();
    if (!own.blank()) node = own.view();
  }
  text[length++] = '.';
  node.copy(text + length, name.size() - length);
  return name;
}

}  // namespace

NodeName this_node() noexcept {
  const NodeSegment* node = locate_segment<NodeSegment>();
  return node ? node->name : NodeName("");
}

RESNAME make_name(std::string_view resource, std::string_view node) noexcept {
  return joined(significant(resource), significant(node), !node.empty());
}

// As make_name(resource_part(name), node_part(name)), with the name trimmed once.
RESNAME canonical_name(std::string_view name) noexcept {
  name = significant(name);
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return joined(name, {}, false);
  const std::string_view node = name.substr(dot + 1);
  return joined(without_trailing_blanks(name.substr(0, dot)), node, !node.empty());
}

bool same_name(std::string_view a, std::string_view b) noexcept {
  return canonical_name(a) == canonical_name(b);
}

bool is_on_this_node(std::string_view name) noexcept {
  const RESNAME canonical = canonical_name(name);
  return this_node() == node_part(canonical);
}

}  // namespace qel
