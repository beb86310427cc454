/*
 * Provides real time from the system and a hand-driven substitute whose two clocks advance
 * together under one mutex.
 */
#include "core/clock.h"

#include "core/time.h"

namespace zorlan::core {

std::uint64_t SystemClock::wall_ms() {
  return now_ms();
}
MonotonicTime SystemClock::monotonic() {
  return std::chrono::steady_clock::now();
}

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

std::uint64_t ManualClock::wall_ms() {
  std::lock_guard lock(mutex_);
  return wall_ms_;
}

MonotonicTime ManualClock::monotonic() {
  std::lock_guard lock(mutex_);
  return monotonic_;
}

void ManualClock::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(mutex_);
  wall_ms_ += static_cast<std::uint64_t>(by.count());
  monotonic_ += by;
}

// Moves wall time alone, forwards or backwards; monotonic time stays put, so deadlines measured on
// it are unaffected.
void ManualClock::set_wall_ms(std::uint64_t wall_ms) {
  std::lock_guard lock(mutex_);
  wall_ms_ = wall_ms;
}

} // namespace zorlan::core
