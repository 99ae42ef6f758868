// The code sets that the system knows, and how each pair of them is translated.
#pragma once

#include <cstdint>

namespace qel::nls {

inline constexpr std::uint16_t euc_japanese = 4280, euc_taiwanese = 4281, euc_korean = 4282, latin1 = 8591;

enum class Translation { same, pc_to_host, host_to_pc, through_pc, accepted, not_supported };

bool is_code_set(std::uint16_t number);
Translation translation_between(std::uint16_t source, std::uint16_t target);

}  // namespace qel::nls
