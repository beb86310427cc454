/*
 * Checks the conversion of time points to whole milliseconds since the epoch, and that the two
 * ways of reading the wall clock agree with it.
 */
#include "core/clock.h"
#include "core/time.h"

#include <chrono>
#include <gtest/gtest.h>

namespace zorlan::core {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

TEST(MsSinceEpoch, TruncatesAndStopsAtTheEpoch) {
  const system_clock::time_point epoch{};
  struct Case {
    system_clock::time_point at;
    std::uint64_t expected;
  };
  // Fractions are dropped, not rounded: 1999us gives 1. Times before the epoch give 0 instead of
  // wrapping to a huge unsigned value.
  const Case cases[] = {
      {epoch, 0},
      {epoch + 999us, 0},
      {epoch + 1999us, 1},
      {epoch + 1'700'000'000'123ms + 999us, 1'700'000'000'123},
      {epoch - 1ns, 0},
      {epoch - 1ms, 0},
      {epoch - 24h * 365, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.time_since_epoch().count());
    EXPECT_EQ(ms_since_epoch(c.at), c.expected);
  }
}

TEST(NowMs, ReadsTheSystemClock) {
  // Four readings in a row must not decrease, which pins both clock functions between two direct
  // readings without assuming how long a call takes. A step back of the system clock in between
  // would break the order.
  const std::uint64_t before = ms_since_epoch(system_clock::now());
  const std::uint64_t now = now_ms();
  const std::uint64_t system = SystemClock().wall_ms();
  const std::uint64_t after = ms_since_epoch(system_clock::now());
  EXPECT_LE(before, now);
  EXPECT_LE(now, system);
  EXPECT_LE(system, after);
}

} // namespace
} // namespace zorlan::core
