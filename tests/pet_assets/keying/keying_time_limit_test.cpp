/*
 * Checks how long a keying run may take: 30 seconds per second of clip, held between 120 and 1800
 * seconds, unless a fixed limit replaces the rule.
 */
#include "pet_assets/keying/keying_time_limit.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::pet_assets::video_key {
namespace {

using namespace std::chrono_literals;

TEST(KeyingTimeLimit, GrowsWithTheClipBetweenTheFloorAndTheCap) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::optional<double> seconds;
    std::chrono::milliseconds limit;
  };
  // 4.0625 seconds times 30 is 121.875 seconds, just over the floor. 10.00000001 gives 300.0000003
  // seconds, which rounds up to 300,001 ms. Huge and infinite lengths must reach the cap without
  // overflowing the conversion to milliseconds; missing, NaN, zero and negative lengths fall back
  // to the floor.
  const std::vector<Case> cases = {
      {"a second", 1.0, 120s},
      {"exactly at the floor", 4.0, 120s},
      {"just past the floor", 4.0625, 121'875ms},
      {"ten seconds of 720p", 10.0, 300s},
      {"a fraction of a millisecond rounds up", 10.00000001, 300'001ms},
      {"a minute, at the cap", 60.0, 1800s},
      {"just past the cap", 60.5, 1800s},
      {"hours", 36'000.0, 1800s},
      {"huge", 1e300, 1800s},
      {"the largest double", std::numeric_limits<double>::max(), 1800s},
      {"infinite", kInfinity, 1800s},
      {"unknown", std::nullopt, 120s},
      {"not a number", kNaN, 120s},
      {"zero", 0.0, 120s},
      {"negative", -10.0, 120s},
      {"negative infinity", -kInfinity, 120s},
  };
  const KeyingTimeLimit rule;
  for (const Case& c : cases) {
    EXPECT_EQ(rule.for_clip(c.seconds), c.limit) << c.name;
  }
}

TEST(KeyingTimeLimit, AFixedLimitIgnoresTheClip) {
  const KeyingTimeLimit fixed = KeyingTimeLimit::fixed(200ms);
  for (const std::optional<double> seconds :
       {std::optional<double>(), std::optional<double>(0.5), std::optional<double>(3600.0),
        std::optional<double>(std::numeric_limits<double>::infinity())}) {
    // Even an infinite length leaves the limit as given.
    EXPECT_EQ(fixed.for_clip(seconds), 200ms);
  }
}

} // namespace
} // namespace zorlan::pet_assets::video_key
