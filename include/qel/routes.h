// The node's route table, which lies in core memory and is never changed once it is installed.
//
// Table 1 is keyed by a destination node and names the next hop. Table 2 is keyed by an origin and a
// destination, and overrides table 1 for that origin.
#pragma once

#include "qel/far.h"
#include "qel/names.h"
#include "qel/results.h"

namespace qel {

struct RouteEntry {
  NodeName name1;
  NodeName name2;
  I16 values[3];
  Bytes<18> reserved_22;
};
QEL_ASSERT_SIZE(RouteEntry, 40);

// An entry of table 2, in the same 40 bytes.
struct OriginRouteEntry {
  NodeName name1;
  NodeName name2;
  NodeName name3;
  Bytes<16> reserved_24;
};
QEL_ASSERT_SIZE(OriginRouteEntry, 40);

// Its entries follow, in rising key order from block to block.
struct RouteBlock {
  U16 count;
  Far<RouteBlock> next;

  std::span<const RouteEntry> entries() const {
    return {reinterpret_cast<const RouteEntry*>(this + 1), count.get()};
  }
};
QEL_ASSERT_SIZE(RouteBlock, 6);

enum class RouteTableNumber : std::uint16_t { first = 0, second = 1 };

struct RouteTable {
  U16 readers;
  Far<RouteBlock> tables[2];
};
QEL_ASSERT_SIZE(RouteTable, 10);

extern "C" {
// Gives null when there is no table; any other must be released.
Result RT_TABLE_HOLD(RouteTable** table) noexcept;
void RT_TABLE_RELEASE(RouteTable* table) noexcept;

// Names are 8 characters, blank-filled.
Result RT_LOOKUP1(const char* key, RouteEntry* entry) noexcept;
Result RT_LOOKUP2(const char* name1, const char* name2, char* name3) noexcept;
// The entry behind the one of that key, or the first for a null key.
Result RT_NEXT1(const char* key, RouteEntry* entry) noexcept;
Result RT_NEXT2(const char* key, RouteEntry* entry) noexcept;
std::int16_t RT_KEY2_CMP(const char* name1, const char* name2, const RouteEntry* entry) noexcept;

Result RT_TABLE_CREATE(RouteTable** table) noexcept;
Result RT_TABLE_APPEND(RouteTable* table, const RouteEntry* entries, std::uint16_t count,
                       RouteTableNumber number) noexcept;
// The table is the node's from now on, whatever the result.
Result swap_route_table(RouteTable* table) noexcept;
Result RT_TABLE_DISCARD(RouteTable* table) noexcept;
Result RT_TABLE_FREE(RouteBlock* first) noexcept;
}

}  // namespace qel
