#pragma once

// A manual clock that counts how often its monotonic time is read, so that a test can wait
// until a worker thread has gone round its loop before it moves the time on.

#include "core/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zorlan::test {

class ObservedClock final : public core::Clock {
public:
  std::uint64_t wall_ms() override;
  core::MonotonicTime monotonic() override;

  void advance(std::chrono::milliseconds by);
  std::uint64_t reads() const;
  // Waits (in real time, up to `limit`) until the monotonic time has been read `count` times.
  bool wait_for_reads(std::uint64_t count,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits until the time has been read `more` times after this call.
  bool wait_for_more_reads(std::uint64_t more) { return wait_for_reads(reads() + more); }

private:
  mutable std::mutex mutex_;
  std::condition_variable read_;
  std::uint64_t wall_ms_ = 1'700'000'000'000ULL;
  core::MonotonicTime monotonic_{std::chrono::hours(1)};
  std::uint64_t reads_ = 0;
};

} // namespace zorlan::test
