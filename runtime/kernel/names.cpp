#include "qel/names.h"

#include <cstring>

#include "qel/segments.h"

namespace qel {
namespace {

std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// One part of a name, blank-filled to a few words, which are worked on a word at a time: every message that
// is built, routed or answered has its names made here several times.
class Part {
 public:
  static constexpr std::size_t words = 3;
  static_assert(words * sizeof(std::uint64_t) > RESNAME::size());

  // At most RESNAME::size() characters.
  explicit Part(std::string_view text) {
    std::memset(text_, ' ', sizeof text_);
    text.copy(text_, text.size());
  }

  // Capitals for a to z, unless a character is not ASCII: it may be half of a double-byte character. The
  // blanks that follow the part change neither.
  void raise() {
    constexpr std::uint64_t ones = 0x0101'0101'0101'0101;
    constexpr std::uint64_t high_bits = 0x80 * ones;
    std::uint64_t word[words];
    std::memcpy(word, text_, sizeof word);
    if (((word[0] | word[1] | word[2]) & high_bits) != 0) return;
    for (std::uint64_t& each : word) {
      // With every byte below 0x80, no sum carries into the next byte.
      const std::uint64_t small =
          (each + (0x80 - 'a') * ones) & ~(each + (0x80 - 'z' - 1) * ones) & high_bits;
      each -= small >> 2;
    }
    std::memcpy(text_, word, sizeof word);
  }

  char* data() { return text_; }

 private:
  char text_[words * sizeof(std::uint64_t)];
};

// Both parts are significant already. `named_node` tells whether the result depends on this node's name.
RESNAME joined(std::string_view resource, std::string_view node, bool with_node, bool* named_node = nullptr) {
  // A blank may lie at the cut.
  resource = without_trailing_blanks(resource.substr(0, RESNAME::size()));
  Part name(resource);
  name.raise();
  std::size_t length = resource.size();
  if (!with_node || length == RESNAME::size()) return RESNAME(std::string_view(name.data(), RESNAME::size()));

  node = without_trailing_blanks(node.substr(0, RESNAME::size()));
  Part place(node);
  place.raise();
  node = {place.data(), node.size()};
  NodeName own;
  if (node == this_node_alias) {
    if (named_node) *named_node = true;
    own = this_node();
    if (!own.blank()) node = own.view();
  }
  name.data()[length++] = '.';
  node.copy(name.data() + length, RESNAME::size() - length);
  return RESNAME(std::string_view(name.data(), RESNAME::size()));
}

// The names that this thread made canonical last. A program names the same few resources in call after
// call, and what a name becomes depends on its text alone, and on this node's name where it says "QELNODE".
class RecentNames {
 public:
  static constexpr std::size_t longest = 24;

  const RESNAME* find(std::string_view given) const {
    for (const Remembered& name : names_) {
      if (name.length != given.size() || given.compare(0, given.size(), name.given, name.length) != 0)
        continue;
      if (name.named_node && this_node().raw() != name.node.raw()) return nullptr;
      return &name.canonical;
    }
    return nullptr;
  }

  void keep(std::string_view given, const RESNAME& canonical, bool named_node) {
    if (given.size() > longest) return;
    Remembered& name = names_[next_++ % std::size(names_)];
    given.copy(name.given, given.size());
    name.length = given.size();
    name.canonical = canonical;
    name.named_node = named_node;
    if (named_node) name.node = this_node();
  }

 private:
  struct Remembered {
    std::size_t length = longest + 1;  // matches nothing
    char given[longest]{};
    RESNAME canonical;
    bool named_node = false;
    NodeName node;
  };
  Remembered names_[4];
  std::size_t next_ = 0;
};

constinit thread_local RecentNames recent_names;

}  // namespace

NodeName this_node() noexcept {
  const NodeSegment* node = locate_segment<NodeSegment>();
  return node ? node->name : NodeName("");
}

RESNAME make_name(std::string_view resource, std::string_view node) noexcept {
  return joined(significant(resource), significant(node), !node.empty());
}

// As make_name(resource_part(name), node_part(name)), with the name trimmed once.
RESNAME canonical_name(std::string_view given) noexcept {
  if (const RESNAME* known = recent_names.find(given)) return *known;
  const std::string_view name = significant(given);
  const std::size_t dot = name.find('.');
  bool named_node = false;
  RESNAME canonical;
  if (dot == std::string_view::npos) {
    canonical = joined(name, {}, false);
  } else {
    const std::string_view node = name.substr(dot + 1);
    canonical = joined(without_trailing_blanks(name.substr(0, dot)), node, !node.empty(), &named_node);
  }
  recent_names.keep(given, canonical, named_node);
  return canonical;
}

bool same_name(std::string_view a, std::string_view b) noexcept {
  return canonical_name(a) == canonical_name(b);
}

bool is_on_this_node(std::string_view name) noexcept {
  const RESNAME canonical = canonical_name(name);
  const std::string_view whole = canonical.view();
  const std::size_t dot = whole.find('.');
  const NodeName own = this_node();
  return own.view() == (dot == std::string_view::npos ? std::string_view() : whole.substr(dot + 1));
}

}  // namespace qel
