// The main window's page zoom and the window events that change it.

#include "main_window_fixture.h"
#include "support/log_capture.h"
#include "windows/main_window_events.h"
#include "windows/main_window_zoom.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace zorlan::windows {
namespace {
using namespace std::chrono_literals;

// The expected zooms follow one rule: divide the size by the scale factor, take the smaller of
// width / 1280 and height / 832, and never go below 1. For 1920 x 1080 at factor 1 that is the
// smaller of 1.5 and about 1.298, so the height decides. A zero side, or a factor that is not
// positive and finite, gives no zoom at all rather than 1.
TEST(MainWindowZoom, FillsLargerWindowsAndNeverShrinksThePage) {
  struct Case {
    std::uint32_t width, height;
    double factor;
    std::optional<double> zoom;
  };
  // NaN compares false with every number, so a plain "factor <= 0" check would let it through; it
  // needs a row of its own.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {2560, 1664, 2, 1.0},            // the design size at factor 2
      {2560, 1664, 1, 2.0},            // twice the design size
      {1000, 700, 1, 1.0},             // smaller than the design size
      {1920, 1080, 1, 1080.0 / 832.0}, // the height limits
      {3840, 1664, 1, 2.0},            // the height limits again
      {2560, 3000, 1, 2.0},            // the width limits
      {2880, 1872, 1.5, 1.5},
      {0, 832, 1, std::nullopt},
      {1280, 0, 1, std::nullopt},
      {1280, 832, 0, std::nullopt},
      {1280, 832, -2, std::nullopt},
      {1280, 832, nan, std::nullopt},
      {1280, 832, std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " @" << c.factor);
    const auto zoom = main_window_zoom(c.width, c.height, c.factor);
    // This must stop the test on a mismatch, because the comparison below dereferences both
    // optionals.
    ASSERT_EQ(zoom.has_value(), c.zoom.has_value());
    if (zoom) {
      EXPECT_DOUBLE_EQ(*zoom, *c.zoom);
    }
  }
}

// Passing a factor just under 1 stands for a slightly larger window: 2560 / (2560 / 2560.1) is
// 2560.1, which makes steps far smaller than a whole pixel possible.
TEST(MainWindowZoom, AppliesOnlyChangesOfAtLeastTheThreshold) {
  test::MainWindowFixture f;
  MainWindowZoomState zoom;
  update_main_window_zoom(f.desktop_, 2560, 1664, zoom, 1);
  // The first star unwraps the lock's result and the second the guard, which leaves the optional
  // zoom; it equals 2.0 only if a zoom was stored.
  EXPECT_EQ(**zoom.lock(), 2.0);
  // 2560.1 / 1280 differs from 2 by less than 0.0001; 2560.2 / 1280 by more.
  update_main_window_zoom(f.desktop_, 2560, 1664, zoom, 2560.0 / 2560.1);
  EXPECT_EQ(f.desktop_.changes().size(), 1U);
  EXPECT_EQ(**zoom.lock(), 2.0);
  // This also shows what the threshold is measured from. The new zoom is 2.00015625, about 0.00016
  // from the applied 2.0 but only about 0.00008 from the skipped 2.000078. Had the skipped value
  // been stored, this change would be skipped too, and slow drift would never reach the page.
  update_main_window_zoom(f.desktop_, 2560, 1664, zoom, 2560.0 / 2560.2);
  EXPECT_EQ(f.desktop_.changes().size(), 2U);
  EXPECT_NEAR(zoom.lock().value()->value_or(0), 2.00015625, 1e-9);
  EXPECT_EQ(f.desktop_.window("main").zoom, **zoom.lock());
  // An empty size changes nothing.
  update_main_window_zoom(f.desktop_, 0, 1664, zoom, 1);
  EXPECT_EQ(f.desktop_.changes().size(), 2U);
}

// The state holds the last zoom that was really applied. Storing the failed 1.0 would make a later
// update to 1.0 look like no change.
TEST(MainWindowZoom, AFailureIsLoggedAndTheLastZoomKept) {
  test::MainWindowFixture f;
  MainWindowZoomState zoom;
  update_main_window_zoom(f.desktop_, 2560, 1664, zoom, 1);
  f.desktop_.remove_window("main");
  test::LogCapture log;
  update_main_window_zoom(f.desktop_, 1280, 832, zoom, 1);
  EXPECT_EQ(**zoom.lock(), 2.0);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[main-window] failed to set page zoom: window not found: main"});
}

class MainWindowEventsTest : public testing::Test {
protected:
  MainWindowEventsTest() {
    f_.desktop_.add_window("pet");
    events_ = setup_main_window(f_.app(), f_.state_, f_.hooks_);
    f_.deliver();
  }
  // Other window changes, such as hiding, land in the same record, so the tests on zoom pick out
  // their own entries.
  std::vector<std::string> zooms() const {
    std::vector<std::string> out;
    for (const std::string& change : f_.desktop_.changes()) {
      if (change.starts_with("set_zoom")) {
        out.push_back(change);
      }
    }
    return out;
  }

  test::MainWindowFixture f_;
  // Declared after the fixture so that it is destroyed first, while the desktop it listens to
  // still exists.
  std::unique_ptr<MainWindowEvents> events_;
};

TEST_F(MainWindowEventsTest, SetUpZoomsOnceForTheWindowsSize) {
  ASSERT_NE(events_, nullptr);
  EXPECT_EQ(zooms(), std::vector<std::string>{"set_zoom main 1"});
}

TEST_F(MainWindowEventsTest, AScaleChangeReZoomsWithoutSavingAndAResizeDoesBoth) {
  // Scheduling a geometry save moves this counter on, so an unchanged value shows that none was
  // scheduled.
  const std::uint64_t generation = f_.state_.window_epoch.load();
  f_.desktop_.send_event({"main", platform::WindowScaleFactorChanged{1, {2560, 1664}}});
  f_.deliver();
  EXPECT_EQ(zooms().back(), "set_zoom main 2");
  EXPECT_EQ(f_.state_.window_epoch.load(), generation) << "no save scheduled";

  f_.desktop_.send_event({"main", platform::WindowResized{{1920, 1248}}});
  f_.deliver();
  EXPECT_EQ(zooms().back(), "set_zoom main 1.5");
  // The save is delayed by 250 ms, so the stored position can be checked only after the clock has
  // moved that far.
  f_.advance(250ms);
  EXPECT_EQ(f_.stored_position(), (app::MainWindowPosition{100, 80}));
}

TEST_F(MainWindowEventsTest, EventsOfOtherWindowsAndFocusLossAreIgnored) {
  const auto before = f_.desktop_.changes();
  f_.desktop_.send_event({"pet", platform::WindowResized{{2560, 1664}}});
  f_.desktop_.send_event({"pet", platform::WindowCloseRequested{}});
  f_.desktop_.send_event({"pet", platform::WindowFocusChanged{true}});
  f_.desktop_.send_event({"main", platform::WindowFocusChanged{false}});
  // Two seconds is well past the 250 ms save delay, so a save wrongly scheduled by one of these
  // events would have shown up.
  f_.advance(2s);
  EXPECT_EQ(f_.desktop_.changes(), before);
  EXPECT_EQ(f_.hooks_.geometry_close_retries, 0);

  f_.desktop_.send_event({"main", platform::WindowFocusChanged{true}});
  f_.deliver();
  EXPECT_EQ(f_.hooks_.geometry_close_retries, 1);
}

TEST_F(MainWindowEventsTest, ClosingHidesTheWindowAndSavesItsPlace) {
  f_.desktop_.window("main").visible = true;
  f_.desktop_.window("main").position = {640, 120};
  const int tray_before = f_.tray_.calls;
  f_.desktop_.send_event({"main", platform::WindowCloseRequested{}});
  f_.deliver();
  EXPECT_FALSE(f_.desktop_.window("main").visible);
  EXPECT_EQ(f_.tray_.calls, tray_before + 1);
  f_.advance(250ms);
  EXPECT_EQ(f_.stored_position(), (app::MainWindowPosition{640, 120}));
}

// While a recovery is active, closing must still hide the window but must not store its position.
// The one second wait outlasts the save delay, so the empty position is not just a save still to
// come.
TEST_F(MainWindowEventsTest, ClosingDuringADisplayRecoveryHidesWithoutSaving) {
  (*f_.state_.display_recovery.lock())->active = true;
  f_.desktop_.window("main").visible = true;
  f_.desktop_.send_event({"main", platform::WindowCloseRequested{}});
  f_.advance(1s);
  EXPECT_FALSE(f_.desktop_.window("main").visible);
  EXPECT_EQ(f_.stored_position(), std::nullopt);
}

// The returned object is the subscription: destroying it ends the handling, and the only zoom left
// on record is the one from the setup.
TEST_F(MainWindowEventsTest, TheHandlerStopsListeningWhenItGoes) {
  events_.reset();
  f_.desktop_.send_event({"main", platform::WindowFocusChanged{true}});
  f_.desktop_.send_event({"main", platform::WindowScaleFactorChanged{1, {2560, 1664}}});
  f_.deliver();
  EXPECT_EQ(f_.hooks_.geometry_close_retries, 0);
  EXPECT_EQ(zooms(), std::vector<std::string>{"set_zoom main 1"});
}

TEST(MainWindowSetup, WithoutAMainWindowNothingHappens) {
  test::MainWindowFixture f;
  f.desktop_.remove_window("main");
  EXPECT_EQ(setup_main_window(f.app(), f.state_, f.hooks_), nullptr);
  EXPECT_TRUE(f.desktop_.changes().empty());
}

TEST(MainWindowSetup, ARestoreFailureIsLoggedAndTheZoomStillApplied) {
  app::Settings settings;
  // A saved position is what makes the setup attempt a restore, which then needs the monitor list
  // that fails here.
  settings.main_window_position = app::MainWindowPosition{300, 200};
  test::MainWindowFixture f(settings);
  f.desktop_.monitors_error = "no screens";
  test::LogCapture log;
  auto events = setup_main_window(f.app(), f.state_, f.hooks_);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[main-window] failed to restore geometry: no screens"});
  EXPECT_EQ(f.desktop_.changes(), std::vector<std::string>{"set_zoom main 1"});
}

} // namespace
} // namespace zorlan::windows
