/*
 * Compares whole characters instead of bytes, so that "?" can stand for a double-byte one.
 */
#include "node/qelbcr00/pattern.h"

#include <algorithm>

#include "qel/nls.h"

namespace qel::broadcast {
namespace {

std::u16string characters_of(std::string_view text) {
  std::u16string wide(text.size() + 2, 0);
  wide.resize(QEL_MBSTOWC(wide.data(), std::string(text).c_str(), text.size()));
  return wide;
}

}  // namespace

Pattern::Pattern(std::string_view resource) : fixed_(characters_of(resource)) {
  // The two code points supplied here count as "*" and "?" too.
  if (WideChar wildcards[2] = {}; QEL_GETDBCS_CODEPOINT(wildcards) == 1) {
    std::ranges::replace(fixed_, wildcards[0], u'*');
    std::ranges::replace(fixed_, wildcards[1], u'?');
  }
  // The rest after the asterisk is dropped: "?B*Z" becomes "?B" and matches "ABXY".
  const std::size_t asterisk = fixed_.find(u'*');
  open_ended_ = asterisk != std::u16string::npos;
  if (open_ended_) fixed_.resize(asterisk);
}

bool Pattern::matches(std::string_view resource) const {
  std::u16string name = characters_of(resource);
  // A shorter name stays short, so "AB*" rejects "A".
  if (open_ended_ && name.size() > fixed_.size()) name.resize(fixed_.size());
  return std::ranges::equal(
      fixed_, name, [](WideChar wanted, WideChar found) { return wanted == u'?' || wanted == found; });
}

}  // namespace qel::broadcast
