/*
 * Keeps two hand-moved times and a count of monotonic reads under one mutex, and wakes the waiters
 * at each monotonic read so that they can test the count again.
 */
#include "support/observed_clock.h"

namespace zorlan::test {

std::uint64_t ObservedClock::wall_ms() {
  std::lock_guard lock(mutex_);
  return wall_ms_;
}

core::MonotonicTime ObservedClock::monotonic() {
  std::lock_guard lock(mutex_);
  ++reads_;
  read_.notify_all();
  return monotonic_;
}

void ObservedClock::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(mutex_);
  wall_ms_ += static_cast<std::uint64_t>(by.count());
  monotonic_ += by;
}

std::uint64_t ObservedClock::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

bool ObservedClock::wait_for_reads(std::uint64_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Returns at once when the total is already reached.
  return read_.wait_for(lock, limit, [&] { return reads_ >= count; });
}

} // namespace zorlan::test
