// The frontmost window against a real X server: under openbox with a compositing manager the
// activated window of another program is answered with its frame; on a bare server, where no
// window manager names an active window, nothing is found.

#include "shell/qt_window_system.h"
#include "spin_until.h"
#include "x11_test_display.h"

#include <QApplication>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace zorlan::shell {
namespace {

platform::FrontmostWindowBounds framed(const test::X11Rect& frame) {
  return {true, static_cast<double>(frame.x), static_cast<double>(frame.y),
          static_cast<double>(frame.width), static_cast<double>(frame.height)};
}

// Activates `window` and answers what the window system then reports.
platform::FrontmostWindowBounds after_activating(QtWindowSystem& system,
                                                 test::X11ForeignWindow& window) {
  window.activate();
  // Active, and staying so: the manager may still be settling a window mapped just before.
  EXPECT_TRUE(test::spin_until([&] {
    return test::holds_for(200, [&] { return test::x11_active_window() == window.id(); });
  }));
  const auto frame = test::x11_frame_geometry(window.id());
  EXPECT_TRUE(frame.has_value());
  // The manager publishes the frame extents a moment after the activation.
  test::spin_until([&] { return frame && system.frontmost_window_bounds() == framed(*frame); });
  return system.frontmost_window_bounds();
}

TEST(QtFrontmostWindow, AnswersTheActivatedWindowWithItsFrame) {
  QtWindowSystem system;
  test::X11ForeignWindow first;
  test::X11ForeignWindow second;
  ASSERT_TRUE(first.valid() && second.valid());
  // The manager hands the focus to each newly mapped window; let it finish with the second.
  test::spin_until([&] { return test::x11_active_window() == second.id(); });

  const auto first_bounds = after_activating(system, first);
  EXPECT_EQ(first_bounds, framed(*test::x11_frame_geometry(first.id())));
  EXPECT_GT(first_bounds.height, 200) << "widened by the title bar";

  const auto second_bounds = after_activating(system, second);
  EXPECT_EQ(second_bounds, framed(*test::x11_frame_geometry(second.id())));
  EXPECT_NE(second_bounds, first_bounds);
}

TEST(QtFrontmostWindowBare, FindsNothingWithoutAWindowManager) {
  QtWindowSystem system;
  test::X11ForeignWindow window;
  ASSERT_TRUE(window.valid());
  EXPECT_EQ(system.frontmost_window_bounds(), platform::FrontmostWindowBounds{});
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--desktop" &&
        !zorlan::test::x11_wait_for_desktop(true, std::chrono::seconds(10))) {
      std::fprintf(stderr, "no window manager came up on the display\n");
      return 2;
    }
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
