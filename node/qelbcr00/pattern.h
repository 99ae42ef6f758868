// The resource part of a broadcast's destination: "?" stands for one character, and "*" for all that follow.
#pragma once

#include <string>

namespace qel::broadcast {

class Pattern {
 public:
  explicit Pattern(std::string_view resource);

  bool has_wildcard() const { return open_ended_ || fixed_.find(u'?') != std::u16string::npos; }
  bool matches(std::string_view resource) const;

 private:
  std::u16string fixed_;
  bool open_ended_ = false;
};

}  // namespace qel::broadcast
