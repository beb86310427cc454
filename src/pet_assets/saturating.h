#pragma once

#include <cstdint>
#include <limits>

namespace zorlan::pet_assets {

// Counters that only grow: they stop at the largest value instead of wrapping to 0, which would
// read as "never published".
inline std::uint64_t saturating_increment(std::uint64_t value) {
  return value == std::numeric_limits<std::uint64_t>::max() ? value : value + 1;
}

} // namespace zorlan::pet_assets
