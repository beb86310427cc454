// The skill cursor on a real X server under openbox, with and without a compositing manager:
// the panel shows centred on the pointer and follows it, hides while another program's window
// is active, and goes with the system cursor's return on a restore.

#include "shell/qt_main_thread_timers.h"
#include "shell/qt_pointer.h"
#include "shell/x11_skill_cursor_desktop.h"
#include "skills/skill_cursor/skill_cursor_overlay.h"
#include "skills/skill_cursor/skill_cursor_pictures.h"
#include "spin_until.h"
#include "x11_test_display.h"

#include <QApplication>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zorlan::shell {
namespace {

void move_pointer(int x, int y) {
  ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(x), QString::number(y)}), 0);
}

// The panel's centre on the screen as the server has it.
std::optional<std::pair<int, int>> panel_centre(QWidget& panel) {
  const auto where = test::x11_root_geometry(panel.winId());
  if (!where) {
    return std::nullopt;
  }
  return std::pair{where->x + where->width / 2, where->y + where->height / 2};
}

TEST(QtSkillCursor, FollowsThePointerHidesForAnotherProgramAndGoesOnRestore) {
  X11SkillCursorDesktop desktop;
  QtMainThreadTimers timers;
  QtPointer pointer;
  skills::SkillCursorOverlay overlay(desktop, pointer, timers, [] { return true; });
  ASSERT_TRUE(overlay.prepare_panel());
  QWidget& panel = *desktop.panel();

  move_pointer(400, 300);
  // The panel's corner is transparent: the screen there must look as it did without it.
  const auto corner_before = test::x11_screen_pixel(400 - 30, 300 - 30);
  std::optional<bool> installed;
  ASSERT_TRUE(overlay.install(skills::wand_cursor_png(), 1.0, [&](bool ok) { installed = ok; }));
  ASSERT_TRUE(test::spin_until([&] { return installed.has_value(); }));
  ASSERT_TRUE(*installed) << "the window manager gave the panel the foreground";
  EXPECT_TRUE(overlay.system_cursor_hidden());
  EXPECT_TRUE(test::spin_until([&] { return test::x11_viewable(panel.winId()); }));
  EXPECT_TRUE(test::spin_until([&] { return panel_centre(panel) == std::pair{400, 300}; }));
  EXPECT_EQ(panel.width(), 64);
  EXPECT_TRUE(test::holds_for(200, [&] {
    return test::x11_screen_pixel(400 - 30, 300 - 30) == corner_before;
  })) << "no square around the picture";

  move_pointer(640, 480);
  EXPECT_TRUE(test::spin_until([&] { return panel_centre(panel) == std::pair{640, 480}; }));

  // Another program's window takes the foreground.
  QProcess other;
  other.start("xmessage", {"-geometry", "+50+50", "another program"});
  ASSERT_TRUE(other.waitForStarted());
  EXPECT_TRUE(test::spin_until([&] { return !panel.isVisible(); }));
  EXPECT_FALSE(overlay.system_cursor_hidden());
  EXPECT_TRUE(overlay.installed());

  overlay.restore();
  EXPECT_FALSE(panel.isVisible());
  EXPECT_FALSE(overlay.system_cursor_hidden());
  EXPECT_FALSE(overlay.installed());
  EXPECT_TRUE(test::spin_until([&] { return !test::x11_viewable(panel.winId()); }));
  other.kill();
  other.waitForFinished();
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--desktop" || arg == "--composited") &&
        !zorlan::test::x11_wait_for_desktop(arg == "--composited", std::chrono::seconds(10))) {
      std::fprintf(stderr, "no window manager came up on the display\n");
      return 2;
    }
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
