#pragma once

#include <cstdint>
#include <limits>

namespace zorlan::diagnostics {

// Counters of the heartbeat stop at the largest value instead of wrapping round.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

} // namespace zorlan::diagnostics
