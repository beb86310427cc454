#include "ask/ask_geometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace zorlan::ask {
namespace {

using platform::LogicalSize;
using platform::PhysicalPosition;
using platform::PhysicalRect;
using platform::PhysicalSize;

TEST(AskOpeningSize, FollowsTheModeAndAFiniteRememberedSize) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    AskPanelMode mode;
    std::optional<app::AskPanelSize> remembered;
    LogicalSize expected;
  };
  const Case cases[] = {
      {AskPanelMode::bar, app::AskPanelSize{900, 900}, {390, 233}},
      {AskPanelMode::panel, std::nullopt, {440, 699}},
      {AskPanelMode::panel, app::AskPanelSize{500, 300}, {500, 609}},
      {AskPanelMode::panel, app::AskPanelSize{200, 900}, {390, 1029}},
      {AskPanelMode::panel, app::AskPanelSize{inf, 500}, {440, 699}},
      {AskPanelMode::panel, app::AskPanelSize{500, nan}, {440, 699}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << to_string(c.mode) << " " << c.expected.width);
    EXPECT_EQ(opening_logical_size(c.mode, c.remembered), c.expected);
  }
}

TEST(AskPlacement, PutsThePanelsBottomRightOnTheStagesInsideTheWorkArea) {
  const PhysicalRect big{0, 50, 5120, 2830};
  struct Case {
    const char* what;
    StagePixels stage;
    PhysicalSize ask;
    PhysicalRect area;
    double scale;
    PhysicalPosition expected;
  };
  const Case cases[] = {
      // 2x, panel mode without a remembered size: 880 x 1398 with its corner at (3000, 1800).
      {"inside a large area", {{2416, 1216}, 584}, {880, 1398}, big, 2, {2120, 402}},
      {"near the left edge", {{100, 1216}, 584}, {880, 1398}, big, 2, {0, 402}},
      {"taller than the area", {{2416, 1216}, 584}, {880, 3000}, big, 2, {2120, 50}},
      {"past the right edge", {{5000, 1216}, 584}, {880, 1398}, big, 2, {4240, 402}},
      // Anchored entirely outside: centred fallback on a 1440 x 875 area in bar mode.
      {"on no work area", {{-3000, -3000}, 292}, {390, 233}, {10, 20, 1440, 875}, 1, {300, 117}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(anchored_ask_position(c.stage, c.ask, c.area, c.scale,
                                    {c.ask.width / c.scale, c.ask.height / c.scale}),
              c.expected);
  }
}

TEST(AskPlacement, TheCentredFallbackUsesTheWholeAreaWhenItIsSmallerThan860By680) {
  // 600 x 400 points at 2x: the rectangle to centre is the whole area.
  EXPECT_EQ(centred_fallback_position({100, 100, 1200, 800}, 2, {440, 699}),
            (PhysicalPosition{100, 100}));
  // Odd remainders are halved toward zero, on negative areas too.
  EXPECT_EQ(centred_fallback_position({-1441, 0, 1441, 875}, 1, {390, 233}),
            (PhysicalPosition{-1151, 97}));
}

TEST(AskPlacement, TheStageIsScaledFromTheLayoutToTheRealWindow) {
  // A 292 x 380 point layout with its stage 88 points down, drawn at 2x.
  const StagePixels stage = stage_pixels({{2416, 1040}, {584, 760}}, {292, 380, 0, 88, 292, 292});
  EXPECT_EQ(stage.corner, (PhysicalPosition{2416, 1216}));
  EXPECT_EQ(stage.side, 584U);
  // The corner saturates at the 32-bit range instead of wrapping.
  const StagePixels far =
      stage_pixels({{2147483600, 0}, {584, 760}}, {292, 380, 100, 88, 292, 292});
  EXPECT_EQ(far.corner.x, std::numeric_limits<std::int32_t>::max());
}

TEST(AskRememberedSize, KeepsTheMinimumsAndStoresTheDefaultAsNull) {
  struct Case {
    PhysicalSize size;
    double scale;
    std::optional<app::AskPanelSize> expected;
  };
  const Case cases[] = {
      {{880, 1398}, 2, std::nullopt},
      {{1000, 1400}, 2, app::AskPanelSize{500, 571}},
      {{700, 1100}, 2, app::AskPanelSize{390, 480}},
      // A factor below 1 counts as 1.
      {{440, 699}, 0.5, std::nullopt},
      {{443, 700}, 1, app::AskPanelSize{443, 571}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << "@" << c.scale);
    EXPECT_EQ(remembered_panel_size(c.size, c.scale), c.expected);
  }
}

TEST(AskPetCarry, FollowsMovesOfMoreThanOnePixel) {
  const PhysicalPosition stage{1000, 800};
  // Anchored with its bottom-right corner at (1300, 1100).
  struct Case {
    PhysicalPosition panel;
    std::optional<PhysicalPosition> expected;
  };
  const Case cases[] = {
      {{900, 700}, std::nullopt},
      {{901, 699}, std::nullopt},
      {{902, 700}, PhysicalPosition{1002, 800}},
      {{850, 690}, PhysicalPosition{950, 790}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.panel.x << "," << c.panel.y);
    EXPECT_EQ(carried_stage_corner(stage, 1300, 1100, {c.panel, {400, 400}}), c.expected);
  }
}

TEST(AskPanelGrowth, GrowsUpAndLeftThenIntoTheWorkArea) {
  // A 390 x 233 bar at 2x with its bottom-right corner at (2000, 1200).
  const PhysicalFrame bar{{1220, 734}, {780, 466}};
  const PhysicalSize target = panel_target_size(2);
  EXPECT_EQ(target, (PhysicalSize{880, 1398}));
  EXPECT_EQ(apply_ask_panel_mode_in_place(bar, target, std::nullopt),
            (PhysicalFrame{{1120, -198}, {880, 1398}}));
  EXPECT_EQ(apply_ask_panel_mode_in_place(bar, target, PhysicalRect{0, 50, 2560, 1390}),
            (PhysicalFrame{{1120, 50}, {880, 1398}}));
  // Off the work area entirely: left where the growth put it.
  EXPECT_EQ(apply_ask_panel_mode_in_place(bar, target, PhysicalRect{3000, 0, 100, 100}),
            (PhysicalFrame{{1120, -198}, {880, 1398}}));
  // Never shrinks; a factor below 1 targets 440 x 699.
  EXPECT_EQ(
      apply_ask_panel_mode_in_place({{0, 0}, {1000, 200}}, panel_target_size(0.5), std::nullopt),
      (PhysicalFrame{{0, -499}, {1000, 699}}));
}

TEST(AskExpandedFrame, CoversTheMonitorFromBelowItsTopReservationToItsBottom) {
  const platform::Monitor top_bar{"a", {0, 0, 1920, 1080}, {0, 28, 1920, 1000}, 1};
  EXPECT_EQ(expanded_frame(top_bar), (PhysicalFrame{{0, 28}, {1920, 1052}}));
  // A work area reported above the monitor does not lift the frame off it.
  const platform::Monitor odd{"b", {1920, 100, 1280, 1024}, {1920, 0, 1280, 1024}, 1};
  EXPECT_EQ(expanded_frame(odd), (PhysicalFrame{{1920, 100}, {1280, 1024}}));
}

} // namespace
} // namespace zorlan::ask
