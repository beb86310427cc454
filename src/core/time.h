#pragma once

#include <chrono>
#include <cstdint>

namespace zorlan::core {

// Milliseconds since 1970-01-01T00:00:00Z by the wall clock; 0 for instants before it.
std::uint64_t now_ms();
std::uint64_t ms_since_epoch(std::chrono::system_clock::time_point at);

} // namespace zorlan::core
