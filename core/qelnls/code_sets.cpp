/*
 * Classifies a pair of code set numbers by looking it up in small constant tables.
 * translation_between asks each table with the numbers one way and then swapped, so a pair needs
 * one entry for both directions. Nothing is translated here, and there is no state that changes.
 */
#include "core/qelnls/code_sets.h"

#include <algorithm>
#include <array>

namespace qel::nls {
namespace {

constexpr std::uint16_t code_sets[] = {37,  273, 280, 281, 284,  285,  290,  297,  300, 437,
                                       833, 834, 835, 850, 930,  931,  932,  934,  937, 938,
                                       939, 942, 944, 948, 4280, 4281, 4282, 8591, 933};

using Sets = std::array<std::uint16_t, 8>;

// Every code set on the left goes with every one on the right, in both directions.
struct Pairs {
  Sets left, right;

  // Places that a set leaves unfilled hold 0, a number that is_code_set rejects, so 0 has to be
  // kept out before a pair is looked up.
  bool join(std::uint16_t a, std::uint16_t b) const {
    return std::ranges::count(left, a) && std::ranges::count(right, b);
  }
};

// PC sets stand on the left and host sets on the right: 932 to 930 matches as written and gives
// pc_to_host, 930 to 932 matches only when swapped and gives host_to_pc.
constexpr Pairs pc_and_host[] = {
    {{437, 850}, {37, 273, 280, 284, 285, 297}},
    {{932, 942}, {281, 290, 300, 930, 931, 939}},
    {{934, 944}, {833, 834, 933}},
    {{938, 948}, {835, 937}},
};
constexpr Pairs through_pc[] = {{{281}, {euc_japanese}}};
constexpr Pairs accepted[] = {
    {{latin1}, {37, 273, 280, 281, 284, 285, 297, 850}},
    {{latin1}, {euc_taiwanese, euc_korean}},
    {{euc_japanese}, {290, 300, 930, 932, 939}},
    {{euc_taiwanese}, {37, 835, 937, 938}},
    {{euc_korean}, {833, 834, 933, 934}},
    {{37}, {938}},
    {{281}, {850}},
};

bool any_joins(const auto& table, std::uint16_t a, std::uint16_t b) {
  return std::ranges::any_of(table, [&](const Pairs& pairs) { return pairs.join(a, b); });
}

}  // namespace

bool is_code_set(std::uint16_t number) { return std::ranges::count(code_sets, number) != 0; }

Translation translation_between(std::uint16_t source, std::uint16_t target) {
  if (source == target) return Translation::same;
  if (any_joins(pc_and_host, source, target)) return Translation::pc_to_host;
  if (any_joins(pc_and_host, target, source)) return Translation::host_to_pc;
  if (any_joins(through_pc, source, target) || any_joins(through_pc, target, source))
    return Translation::through_pc;
  if (any_joins(accepted, source, target) || any_joins(accepted, target, source))
    return Translation::accepted;
  return Translation::not_supported;
}

}  // namespace qel::nls
