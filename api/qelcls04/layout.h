// Where the indicators and values of a descriptor's variables lie in one row: the one layout that requests,
// answers and the server share.
#pragma once

#include <vector>

#include "qel/sql.h"

namespace qel::sql {

struct Placed {
  std::uint32_t indicator = 0;  // of a nullable variable
  std::uint32_t data = 0;       // where its length prefix, if any, begins
  std::uint16_t prefix = 0;
  std::uint32_t bytes = 0;  // of the value after the prefix
};

struct RowLayout {
  std::vector<Placed> variables;
  std::uint32_t length = 0;  // rounded up to the boundary
  std::uint16_t boundary = 1;
};

// `wide` aligns 4-byte numbers to 4.
RowLayout lay_out(const SqlDescriptor& descriptor, std::uint16_t entry_size = sizeof(DescriptorEntry),
                  bool wide = false);

// The bytes that a value of this type and declared length takes after its prefix.
std::uint32_t value_bytes(std::uint16_t code, std::uint16_t length);
std::uint32_t decimal_bytes(std::uint16_t length);

}  // namespace qel::sql
