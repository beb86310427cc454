// The overlay window: its size at creation, the screen it covers, and its set-up.

#include "overlay_fixture.h"
#include "wellness/overlay_window.h"

#include <gtest/gtest.h>

namespace zorlan::wellness {
namespace {

using platform::LogicalPosition;
using platform::LogicalSize;
using platform::PhysicalPosition;
using platform::PhysicalRect;
using test::monitor;

// The spec takes the chosen screen's physical size and divides it by the scale, with the divisor
// held at one or more. 2880 × 1800 at scale 2.0 becomes 1440 × 900; at 0.8 it stays 2880 × 1800
// instead of growing to 3600 × 2250.
TEST(ScreensaverWindowCreation, SizedInPointsFromTheMainWindowsScreenElseThePrimary) {
  struct Case {
    const char* name;
    double scale;
    bool main_on_second;
    LogicalPosition position;
    LogicalSize size;
  };
  const Case cases[] = {
      {"retina primary", 2.0, false, {0, 0}, {1440, 900}},
      {"scale below one divides by one", 0.8, false, {0, 0}, {2880, 1800}},
      {"main window's screen", 1.0, true, {2880, 100}, {1280, 720}},
  };
  for (const Case& c : cases) {
    test::FakeDesktop desktop;
    desktop.set_monitors({monitor("a", {0, 0, 2880, 1800}, {0, 0, 2880, 1800}, c.scale),
                          monitor("b", {2880, 100, 1280, 720}, {2880, 100, 1280, 720})});
    // The first two cases have no main window, so the primary screen "a" decides. Here the main
    // window at (3000, 200), 400 × 300, lies wholly inside "b", which spans x 2880 to 4160 and y
    // 100 to 820.
    if (c.main_on_second) {
      test::FakeWindow main;
      main.position = {3000, 200};
      main.size = {400, 300};
      desktop.add_window("main", main);
    }
    auto spec = screensaver_window_spec(desktop);
    ASSERT_TRUE(spec.ok()) << c.name;
    EXPECT_EQ(spec->label, "screensaver");
    EXPECT_EQ(spec->page_query, "screensaver");
    EXPECT_EQ(spec->title, "Corvelle");
    EXPECT_EQ(spec->position, c.position) << c.name;
    EXPECT_EQ(spec->size, c.size) << c.name;
  }
}

// A missing screen is not a failure: the spec comes back with position and size unset. A
// primary-screen query that itself fails is different, and its error text is passed through
// unchanged.
TEST(ScreensaverWindowCreation, WithoutAScreenTheWindowSystemPlacesIt) {
  test::FakeDesktop desktop;
  desktop.set_monitors({}, std::nullopt);
  auto spec = screensaver_window_spec(desktop);
  ASSERT_TRUE(spec.ok());
  EXPECT_FALSE(spec->position);
  EXPECT_FALSE(spec->size);

  desktop.primary_error = "no screens answer";
  EXPECT_EQ(screensaver_window_spec(desktop).error(), "no screens answer");
}

// Creation works out the spec, hands it to the caller's builder and then sets the background on
// the window the builder registered. The window stays hidden, since showing it belongs to a later
// step.
TEST(ScreensaverWindowCreation, BuildsThenMakesTheBackgroundTransparentAgain) {
  test::OverlayFixture f;
  // The fixture already registers an overlay, so it is removed to make the builder the one that
  // supplies the window.
  f.desktop_.remove_window("screensaver");
  std::optional<ScreensaverWindowSpec> built;
  auto created = create_screensaver_window(f.app(), [&](const ScreensaverWindowSpec& spec) {
    built = spec;
    f.desktop_.add_window("screensaver");
    return core::Status{};
  });
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_TRUE(built);
  EXPECT_EQ(f.desktop_.window("screensaver").background, (platform::Color{0, 0, 0, 0}));
  EXPECT_FALSE(f.desktop_.window("screensaver").visible);

  // A builder that refuses ends the creation, and its error reaches the caller as it is.
  auto refused = create_screensaver_window(
      f.app(), [](const ScreensaverWindowSpec&) { return core::Status(core::err("no engine")); });
  EXPECT_EQ(refused.error(), "no engine");
}

// One window goes through the whole fallback chain, so each step relies on the position and
// screens left by the one before.
TEST(ForemostOverlay, CoversTheWholeScreenOfTheMainWindowElsePrimaryElseItsOwn) {
  test::OverlayFixture f;
  test::FakeWindow main;
  // x 2500 falls in the right screen's span of 1920 to 3840, hence the expected origin (1920, 0).
  main.position = {2500, 200};
  f.desktop_.add_window("main", main);
  ASSERT_TRUE(place_foremost_overlay(f.desktop_).ok());
  EXPECT_EQ(f.desktop_.window("screensaver").position, (PhysicalPosition{1920, 0}));
  EXPECT_EQ(f.desktop_.window("screensaver").size, (LogicalSize{1920, 1080})); // not the work area

  f.desktop_.remove_window("main");
  ASSERT_TRUE(place_foremost_overlay(f.desktop_).ok());
  EXPECT_EQ(f.desktop_.window("screensaver").position, (PhysicalPosition{0, 0}));

  // No primary screen: the overlay's own, where the last placement left it.
  f.desktop_.window("screensaver").position = {1920, 0};
  // The right screen now has scale 2.0, so its 1920 × 1080 pixels become a logical size of 960 ×
  // 540. Position stays in physical pixels and is not divided.
  f.desktop_.set_monitors({monitor("left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
                           monitor("right", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}, 2.0)},
                          std::nullopt);
  ASSERT_TRUE(place_foremost_overlay(f.desktop_).ok());
  EXPECT_EQ(f.desktop_.window("screensaver").position, (PhysicalPosition{1920, 0}));
  EXPECT_EQ(f.desktop_.window("screensaver").size, (LogicalSize{960, 540}));

  // With no screens at all the placement reports its own message, while a failing primary query
  // reports the platform's error instead.
  f.desktop_.set_monitors({}, std::nullopt);
  EXPECT_EQ(place_foremost_overlay(f.desktop_).error(),
            "no monitor available for screensaver window");
  f.desktop_.primary_error = "display gone";
  EXPECT_EQ(place_foremost_overlay(f.desktop_).error(), "display gone");
}

// The probes are 292 wide across the border at x 1920. From 1800, 120 fall left and 172 right, so
// index 1 wins; from 1700 it is 220 against 72; from 1774 it is 146 each, and the earlier screen
// is kept. A probe touching neither screen also gets index 0.
TEST(WellnessOverlayPlacement, LargestShareOfTheStageWinsAndATieKeepsTheEarlierScreen) {
  const std::vector<platform::Monitor> two = {
      monitor("left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
      monitor("right", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040})};
  struct Case {
    const char* name;
    PhysicalRect probe;
    std::optional<std::size_t> chosen;
  };
  const Case cases[] = {
      {"mostly right", {1800, 500, 292, 292}, 1},
      {"mostly left", {1700, 500, 292, 292}, 0},
      {"equal shares", {1774, 500, 292, 292}, 0},
      {"on neither", {5000, 5000, 100, 100}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cover_screen_index(c.probe, two), c.chosen) << c.name;
  }
  // Without any screens there is no index to fall back to.
  EXPECT_EQ(cover_screen_index({0, 0, 10, 10}, {}), std::nullopt);
}

// The last three arguments are fractions of the window: left inset, width and height. The stage
// sits on the bottom edge, so its top is 200 + 380 - 292 = 288 in the first case and 600 - 300 =
// 300 in the second.
TEST(WellnessOverlayPlacement, TheProbeIsTheStageOnTheWindowsBottomEdge) {
  // A 292 × 380 window with a full-width stage of 292 below an 88-point band.
  EXPECT_EQ(pet_stage_probe({100, 200, 292, 380}, 0, 1, 292.0 / 380.0),
            (PhysicalRect{100, 288, 292, 292}));
  // Doubled pixels, a stage inset from the left.
  EXPECT_EQ(pet_stage_probe({0, 0, 800, 600}, 0.25, 0.5, 0.5), (PhysicalRect{200, 300, 400, 300}));
}

TEST(WellnessOverlayPlacement, PostedToTheMainThreadOntoThePetsScreen) {
  struct Case {
    const char* name;
    std::int32_t pet_x;
    PhysicalPosition covered;
  };
  // The stage is the lower 292 points of the 380-point window; the band above it does not count.
  const Case cases[] = {
      {"larger share on the right", 1800, {1920, 0}},
      {"equal shares", 1774, {0, 0}},
  };
  for (const Case& c : cases) {
    test::OverlayFixture f;
    f.desktop_.window("pet").position = {c.pet_x, 300};
    // Success here means the placement was queued. The overlay is still at its starting origin
    // until settle() runs the main thread's work, which the next check pins down.
    ASSERT_TRUE(place_wellness_overlay_on_monitor(f.app(), f.state()).ok());
    EXPECT_EQ(f.desktop_.window("screensaver").position, (PhysicalPosition{0, 0}))
        << "placed before the main thread ran";
    f.settle();
    EXPECT_EQ(f.desktop_.window("screensaver").position, c.covered) << c.name;
    EXPECT_EQ(f.desktop_.window("screensaver").size, (LogicalSize{1920, 1080}));
  }
}

// An unreadable screen list does not fail the call. The placement falls back to the screen the pet
// window is on, the left one.
TEST(WellnessOverlayPlacement, NoScreensKeepThePetWindowsOwn) {
  test::OverlayFixture f;
  // Starting off the origin makes the move to (0, 0) visible to the check.
  f.desktop_.window("screensaver").position = {5, 5};
  f.desktop_.monitors_error = "screens unreadable";
  ASSERT_TRUE(place_wellness_overlay_on_monitor(f.app(), f.state()).ok());
  f.settle();
  EXPECT_EQ(f.desktop_.window("screensaver").position, (PhysicalPosition{0, 0}));
}

// A refusal to appear on all workspaces is ignored, because not every window system supports it,
// and the remaining settings are still applied. A refusal to stay on top is returned to the
// caller.
TEST(OverlaySetUp, FramelessOnTopEverywhereTransparentWithBestEffortWorkspaces) {
  test::OverlayFixture f;
  f.desktop_.call_errors["set_visible_on_all_workspaces screensaver"] = "no EWMH";
  ASSERT_TRUE(configure_overlay_window(f.desktop_).ok());
  const test::FakeWindow& w = f.desktop_.window("screensaver");
  EXPECT_FALSE(w.decorated);
  EXPECT_TRUE(w.always_on_top);
  EXPECT_EQ(w.background, (platform::Color{0, 0, 0, 0}));

  f.desktop_.call_errors["set_always_on_top screensaver"] = "refused";
  EXPECT_EQ(configure_overlay_window(f.desktop_).error(), "refused");
}

} // namespace
} // namespace zorlan::wellness
