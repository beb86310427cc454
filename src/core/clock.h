#pragma once

// Injected time: code that a test drives reads the clock through this interface, never the
// system directly, so a 15-second schedule runs in microseconds under a manual clock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace zorlan::core {

using MonotonicTime = std::chrono::steady_clock::time_point;

class Clock {
public:
  virtual ~Clock() = default;
  virtual std::uint64_t wall_ms() = 0; // as now_ms()
  virtual MonotonicTime monotonic() = 0;
};

class SystemClock final : public Clock {
public:
  std::uint64_t wall_ms() override;
  MonotonicTime monotonic() override;
};

// The process's one system clock, for code whose caller gives it no clock of its own.
Clock& system_clock();

// Starts at a fixed instant and moves only when told.
class ManualClock final : public Clock {
public:
  explicit ManualClock(std::uint64_t wall_ms = 1'700'000'000'000ULL) : wall_ms_(wall_ms) {}

  std::uint64_t wall_ms() override;
  MonotonicTime monotonic() override;

  void advance(std::chrono::milliseconds by);
  void set_wall_ms(std::uint64_t wall_ms);

private:
  std::mutex mutex_;
  std::uint64_t wall_ms_;
  MonotonicTime monotonic_{std::chrono::hours(1)};
};

} // namespace zorlan::core
