// The sixteen digit characters 0 to F as the node writes them (a text of the labels file, single- or
// double-byte characters), with which alert numbers are written and key digits read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::alerts {

inline constexpr std::string_view plain_digits = "0123456789ABCDEF";

class DigitSet {
 public:
  // The plain digits.
  DigitSet() : DigitSet(plain_digits) {}
  // Up to sixteen characters of `written`; a lead byte takes the byte after it along.
  explicit DigitSet(std::string_view written);

  // The value of the digit that starts `text`, by these characters or the plain ones, and its length.
  struct Digit {
    unsigned value;
    std::size_t length;
  };
  std::optional<Digit> read(std::string_view text) const;

  std::string write(unsigned value) const;
  // Four decimal digits of `number`.
  std::string four_digits(unsigned number) const;

 private:
  std::vector<std::string> characters_;
};

}  // namespace qel::alerts
