// Work areas against panels on a real X server (Xvfb) split into two monitors of different
// heights, the way panel programs reserve their room: a panel keeps the pet off the edge of the
// monitor it sits on and no other, and a panel that changes reaches the window-event handler as
// a display change. Qt's own work areas are whole monitors on such a desktop. The CTest entries
// split the display (see main()).

#include "app/app.h"
#include "platform/system_events.h"
#include "shell/qt_system_events.h"
#include "shell/qt_window_system.h"
#include "spin_until.h"
#include "windows/pet_placement.h"
#include "x11_test_display.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace zorlan::platform {

// Failures name the rectangles instead of dumping their bytes.
void PrintTo(const PhysicalRect& rect, std::ostream* out) {
  *out << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
}

} // namespace zorlan::platform

namespace zorlan::shell {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalRect;
using test::spin_until;
using test::X11Panel;
using test::X11Strut;

// The display as main() splits it: the root is 3200 × 1080, and the right monitor ends 56
// pixels above the root's bottom edge.
const PhysicalRect kLeft{0, 0, 1920, 1080};
const PhysicalRect kRight{1920, 0, 1280, 1024};
constexpr std::uint32_t kBelowRight = 1080 - 1024;

X11Strut bottom_strut(std::uint32_t depth, std::uint32_t first_x, std::uint32_t last_x) {
  return {0, 0, 0, depth, 0, 0, 0, 0, 0, 0, first_x, last_x};
}

X11Strut top_strut(std::uint32_t depth, std::uint32_t first_x, std::uint32_t last_x) {
  return {0, 0, depth, 0, 0, 0, 0, 0, first_x, last_x, 0, 0};
}

class WorkAreasQtTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(bounds(), (std::vector{kLeft, kRight})) << "run with --x11-monitors (see main)";
  }

  // The monitors' bounds and work areas, the primary (left) one first.
  std::vector<PhysicalRect> bounds() { return monitors(&platform::Monitor::bounds); }
  std::vector<PhysicalRect> work_areas() { return monitors(&platform::Monitor::work_area); }

  std::vector<PhysicalRect> monitors(PhysicalRect platform::Monitor::*field) {
    auto listed = system_.available_monitors();
    std::vector<PhysicalRect> found;
    if (!listed.ok()) {
      ADD_FAILURE() << listed.error();
      return found;
    }
    for (const platform::Monitor& monitor : *listed) {
      found.push_back(monitor.*field);
    }
    return found;
  }

  // Waits for the work areas to become `expected`; true when they did.
  bool work_areas_become(const std::vector<PhysicalRect>& expected) {
    return spin_until([&] { return work_areas() == expected; });
  }

  // The pet's default place for its plain 292-point stage, as the placement code finds it.
  std::optional<PhysicalPosition> default_place() {
    app::AppServices services;
    services.window_system = &system_;
    app::App app(std::move(services));
    return *windows::default_pet_physical_position(app, 292, 292);
  }

  void record_display_changes() {
    source_.start({[this](std::uint32_t code) {
                     if (code == static_cast<std::uint32_t>(
                                     platform::WindowEventCode::ScreenParametersChanged)) {
                       ++display_changes_;
                     }
                   },
                   {}});
  }

  QtWindowSystem system_;
  QtSystemEventSource source_;
  int display_changes_ = 0;
};

// Without a window manager: every panel is a child of the root window.
using QtSplitScreen = WorkAreasQtTest;

TEST_F(QtSplitScreen, ABottomPanelOnTheLeftMonitorKeepsThePetAboveItThere) {
  EXPECT_EQ(work_areas(), (std::vector{kLeft, kRight}));
  EXPECT_EQ(default_place(), PhysicalPosition(1920 - 40 - 292, 1080 - 40 - 292));
  {
    X11Panel panel({0, 1040, 1920, 40}, bottom_strut(40, 0, 1919));
    ASSERT_TRUE(panel.valid());
    ASSERT_TRUE(work_areas_become({{0, 0, 1920, 1040}, kRight}))
        << testing::PrintToString(work_areas());
    EXPECT_EQ(default_place(), PhysicalPosition(1920 - 40 - 292, 1040 - 40 - 292));
  }
  EXPECT_TRUE(work_areas_become({kLeft, kRight})) << "the panel is gone";
}

TEST_F(QtSplitScreen, APanelOnTheShorterMonitorCountsFromTheRootsBottomEdge) {
  X11Panel panel({1920, 994, 1280, 30}, bottom_strut(kBelowRight + 30, 1920, 3199));
  ASSERT_TRUE(panel.valid());
  EXPECT_TRUE(work_areas_become({kLeft, {1920, 0, 1280, 994}}))
      << testing::PrintToString(work_areas());
}

TEST_F(QtSplitScreen, AChangedPanelIsADisplayChange) {
  record_display_changes();
  X11Panel panel({0, 1040, 1920, 40}, bottom_strut(40, 0, 1919));
  ASSERT_TRUE(panel.valid());
  ASSERT_TRUE(spin_until([&] { return display_changes_ > 0; })) << "the panel appearing";
  EXPECT_EQ(work_areas(), (std::vector<PhysicalRect>{{0, 0, 1920, 1040}, kRight}));

  display_changes_ = 0;
  panel.set_strut(bottom_strut(64, 0, 1919));
  ASSERT_TRUE(spin_until([&] { return display_changes_ > 0; })) << "the strut growing";
  EXPECT_EQ(work_areas(), (std::vector<PhysicalRect>{{0, 0, 1920, 1016}, kRight}));

  display_changes_ = 0;
  panel.hide();
  ASSERT_TRUE(spin_until([&] { return display_changes_ > 0; })) << "the panel hiding";
  EXPECT_EQ(work_areas(), (std::vector{kLeft, kRight}));
}

TEST_F(QtSplitScreen, TheWindowManagersAreasOfTheCurrentDesktopComeFirst) {
  X11Panel panel({0, 1040, 1920, 40}, bottom_strut(40, 0, 1919));
  ASSERT_TRUE(panel.valid());
  ASSERT_TRUE(work_areas_become({{0, 0, 1920, 1040}, kRight}));
  record_display_changes();
  test::X11RootHints hints;
  hints.set_cardinals("_GTK_WORKAREAS_D0", {0, 0, 1920, 1080, 1920, 0, 1280, 1024});
  hints.set_cardinals("_GTK_WORKAREAS_D1", {1920, 0, 1280, 1000, 0, 27, 1920, 1053});
  hints.set_cardinals("_NET_CURRENT_DESKTOP", {1});
  // Believed only once the window manager announces them.
  EXPECT_EQ(work_areas(), (std::vector<PhysicalRect>{{0, 0, 1920, 1040}, kRight}));
  hints.set_supported({"_GTK_WORKAREAS"});
  ASSERT_TRUE(spin_until([&] { return display_changes_ > 0; }));
  EXPECT_EQ(work_areas(), (std::vector<PhysicalRect>{{0, 27, 1920, 1053}, {1920, 0, 1280, 1000}}));

  display_changes_ = 0;
  hints.set_cardinals("_GTK_WORKAREAS_D1", {0, 0, 1920, 1050, 1920, 0, 1280, 1024});
  ASSERT_TRUE(spin_until([&] { return display_changes_ > 0; }));
  EXPECT_EQ(work_areas(), (std::vector<PhysicalRect>{{0, 0, 1920, 1050}, kRight}));
}

// Under openbox, which manages (and frames) the dock and lists it, while an override-redirect
// panel stays a bare child of the root.
using QtSplitDesktop = WorkAreasQtTest;

TEST_F(QtSplitDesktop, AManagedDockAndAnUnmanagedPanelEachKeepTheirMonitorsEdge) {
  X11Panel dock({0, 1040, 1920, 40}, bottom_strut(40, 0, 1919));
  X11Panel bar({1920, 0, 1280, 24}, top_strut(24, 1920, 3199), true);
  ASSERT_TRUE(dock.valid() && bar.valid());
  EXPECT_TRUE(work_areas_become({{0, 0, 1920, 1040}, {1920, 24, 1280, 1000}}))
      << testing::PrintToString(work_areas());
  EXPECT_EQ(default_place(), PhysicalPosition(1920 - 40 - 292, 1040 - 40 - 292));

  record_display_changes();
  dock.set_strut(bottom_strut(48, 0, 1919));
  ASSERT_TRUE(spin_until([&] { return display_changes_ > 0; }));
  EXPECT_EQ(work_areas(), (std::vector<PhysicalRect>{{0, 0, 1920, 1032}, {1920, 24, 1280, 1000}}));
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::string monitors = "--x11-monitors=";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(monitors, 0) == 0 &&
        !zorlan::test::split_x11_screen(argument.substr(monitors.size()))) {
      std::fprintf(stderr, "cannot split the screen into %s\n", argument.c_str());
      return 2;
    }
    if (argument == "--desktop" &&
        !zorlan::test::x11_wait_for_desktop(false, std::chrono::seconds(10))) {
      std::fprintf(stderr, "no window manager came up on the display\n");
      return 2;
    }
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
