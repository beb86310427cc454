#include "core/time.h"

namespace zorlan::core {

std::uint64_t ms_since_epoch(std::chrono::system_clock::time_point at) {
  const auto since = at.time_since_epoch();
  if (since.count() < 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::uint64_t now_ms() {
  return ms_since_epoch(std::chrono::system_clock::now());
}

} // namespace zorlan::core
