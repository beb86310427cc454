// Conversions between physical pixels, logical points, the toolkit's scaled-screen
// coordinates and bottom-up frames.

#include "platform/coordinates.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace zorlan::platform {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

TEST(Coordinates, LogicalToPhysicalRoundsHalvesAwayFromZeroAndSaturates) {
  const struct {
    double logical;
    double factor;
    std::int32_t coordinate;
    std::uint32_t length;
  } cases[] = {
      {292, 2, 584, 584},    {109.5, 1, 110, 110},
      {-109.5, 1, -110, 1}, // a length is at least one pixel
      {0.25, 1, 0, 1},       {146.25, 2, 293, 293},
      {88, 1.5, 132, 132},   {3e9, 1, kI32Max, 3'000'000'000U},
      {-3e9, 1, kI32Min, 1}, {1e12, 2, kI32Max, kU32Max},
      {kNaN, 2, 0, 1},       {kInf, 1, kI32Max, kU32Max},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.logical << " at " << c.factor);
    EXPECT_EQ(physical_coordinate(c.logical, c.factor), c.coordinate);
    EXPECT_EQ(physical_length(c.logical, c.factor), c.length);
  }
  EXPECT_DOUBLE_EQ(logical_coordinate(1000, 2), 500);
  EXPECT_DOUBLE_EQ(logical_coordinate(-75, 2), -37.5);
}

TEST(Coordinates, ScaleFactorsBelowOneOrUnknownCountAsOne) {
  EXPECT_EQ(effective_scale_factor(2.0), 2.0);
  EXPECT_EQ(effective_scale_factor(0.5), 1.0);
  EXPECT_EQ(effective_scale_factor(kNaN), 1.0);
  EXPECT_EQ(effective_scale_factor(std::nullopt), 1.0);
}

TEST(Coordinates, IntegerArithmeticSaturatesAtTheSigned32BitLimits) {
  EXPECT_EQ(saturating_add(kI32Max, 1), kI32Max);
  EXPECT_EQ(saturating_sub(kI32Min, 1), kI32Min);
  EXPECT_EQ(saturating_sub(-5, kI32Max), kI32Min);
  EXPECT_EQ(saturating_add(-5, 7), 2);
  EXPECT_EQ(saturate_i32(std::int64_t{1} << 40), kI32Max);
}

// Each screen keeps its physical top-left; what lies beyond is measured in units of its ratio.
TEST(Coordinates, ScaledScreenPointsMapAboutTheScreensOrigin) {
  const ScaledScreen right_of_hd{1920, 0, 2}; // a dense screen to the right of a 1920-wide one
  const ScaledScreen plain{0, 0, 1};
  const ScaledScreen above{-500, -1440, 1.5};
  const struct {
    ScaledScreen screen;
    double x;
    double y;
    PhysicalPosition physical;
  } cases[] = {
      {right_of_hd, 1920, 0, {1920, 0}},       {right_of_hd, 1970, 10, {2020, 20}},
      {right_of_hd, 1920.25, 0.75, {1921, 2}}, {plain, 300, -40, {300, -40}},
      {above, -500, -1440, {-500, -1440}},     {above, -400, -1340, {-350, -1290}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " ratio " << c.screen.ratio);
    EXPECT_EQ(scaled_to_physical(c.x, c.y, c.screen), c.physical);
    const LogicalPosition back = physical_to_scaled(c.physical, c.screen);
    EXPECT_NEAR(back.x, c.x, 0.5);
    EXPECT_NEAR(back.y, c.y, 0.5);
  }
}

TEST(Coordinates, ScaledScreenRectanglesKeepTheirOriginAndScaleTheirSize) {
  // A 2880 × 1800 screen at ratio 2 right of a 1920-wide one, with a 32-pixel top panel.
  const ScaledScreen screen{1920, 0, 2};
  EXPECT_EQ(scaled_rect_to_physical(1920, 0, 1440, 900, screen),
            (PhysicalRect{1920, 0, 2880, 1800}));
  EXPECT_EQ(scaled_rect_to_physical(1920, 16, 1440, 884, screen),
            (PhysicalRect{1920, 32, 2880, 1768}));
}

TEST(Coordinates, FramesFlipBetweenTopDownAndBottomUp) {
  const struct {
    double y;
    double height;
    double primary_height;
    double flipped;
  } cases[] = {
      {0, 1080, 1080, 0},      // a window filling the primary screen
      {100, 380, 1080, 600},   // its bottom edge 600 points above the screen's bottom
      {-600, 380, 1080, 1300}, // on a screen stacked above the primary one
      {1200, 234, 1080, -354}, // on a screen below it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_DOUBLE_EQ(flip_frame_y(c.y, c.height, c.primary_height), c.flipped);
    EXPECT_DOUBLE_EQ(flip_frame_y(c.flipped, c.height, c.primary_height), c.y);
  }
}

} // namespace
} // namespace zorlan::platform
