// The window-event handler against a real X server (Xvfb): the pet dragged with the real
// pointer through xdotool, moved by the window manager or, without one, following the pointer
// from here; a changed work area that Qt reports; and the server's screen saver blanking the
// screen. The CTest entries start the display each suite needs.

#include "app/app.h"
#include "app/app_state.h"
#include "shell/qt_main_thread_timers.h"
#include "shell/qt_pointer.h"
#include "shell/qt_system_events.h"
#include "shell/qt_window_system.h"
#include "shell/x11_desktop.h"
#include "spin_until.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"
#include "windows/pet_window_hooks.h"
#include "windows/window_event_hooks.h"
#include "windows/window_events.h"
#include "windows/window_move.h"
#include "x11_test_display.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zorlan::shell {
namespace {

using platform::PhysicalPosition;
using test::spin_until;

bool xdotool(const QStringList& arguments) {
  return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// The pet as a frameless panel at scale 1 and the handler over the real desktop. The stage
// lies 88 pixels below the window's top-left.
class WindowEventsQtTest : public testing::Test {
protected:
  WindowEventsQtTest()
      : app_(app::AppServices{core::AppFolders::under(dir_.path()), &clock_, &emitter_, &languages_,
                              &opener_, &tray_, &titles_, &launch_at_login_, &system_, nullptr}) {
    pet_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    pet_->setAttribute(Qt::WA_ShowWithoutActivating);
    system_.attach(QStringLiteral("pet"), pet_.get(), nullptr);
  }

  app::AppState& start(PhysicalPosition window, app::PetWindowPosition saved) {
    app::Settings settings;
    settings.pet_position = saved;
    app_.manage(std::make_unique<app::AppState>(settings));
    EXPECT_TRUE(system_.set_size("pet", {292, 380}).ok());
    EXPECT_TRUE(system_.set_physical_position("pet", window).ok());
    EXPECT_TRUE(system_.show("pet").ok());
    EXPECT_TRUE(spin_until([&] {
      return pet_->isVisible() && system_.outer_position("pet").ok() &&
             *system_.outer_position("pet") == window;
    }));
    events_ = std::make_unique<windows::WindowEvents>(
        app_, app_.state(),
        windows::WindowEventServices{&pet_hooks_, &hooks_, &heartbeat_, &source_, &pointer_,
                                     &timers_});
    events_->register_window_events();
    return app_.state();
  }

  std::optional<app::PetWindowPosition> saved_position() {
    return (*app_.state().settings.lock())->pet_position;
  }

  // The button goes down on the pet at `at` and Qt has seen the press.
  void press_on_pet(PhysicalPosition at) {
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(at.x), QString::number(at.y), "mousedown", "1"}));
    ASSERT_TRUE(spin_until([&] {
      return pointer_.primary_button_pressed() &&
             QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    }));
  }

  // The pointer moves to `to` in steps of 20 pixels, as a hand would.
  void move_pointer(PhysicalPosition from, PhysicalPosition to) {
    for (int step = 1; step <= 10; ++step) {
      const int x = from.x + (to.x - from.x) * step / 10;
      const int y = from.y + (to.y - from.y) * step / 10;
      ASSERT_TRUE(xdotool({"mousemove", QString::number(x), QString::number(y)}));
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }

  bool drag_over(app::AppState& state) {
    return (*state.pet_window_operation.lock())->phase == app::PetWindowOperationPhase::Idle;
  }

  test::TempDir dir_;
  core::ManualClock clock_;
  test::RecordingEmitter emitter_;
  test::FixedLanguages languages_;
  test::RecordingOpener opener_;
  test::CountingTray tray_;
  test::CountingTitles titles_;
  test::FakeLaunchAtLogin launch_at_login_;
  std::unique_ptr<QWidget> pet_ = std::make_unique<QWidget>();
  QtWindowSystem system_;
  app::App app_;
  QtSystemEventSource source_;
  QtPointer pointer_;
  windows::UnbuiltPetWindowHooks pet_hooks_;
  windows::UnbuiltWindowEventHooks hooks_;
  windows::UnbuiltAppHeartbeatPowerBoundary heartbeat_;
  std::unique_ptr<windows::WindowEvents> events_;
  QtMainThreadTimers timers_;
};

// Under openbox, with the real pointer: the button goes down on the pet, the pet moves while it
// is held (as the window manager moves it during a drag), and the button comes up elsewhere.
using QtPetDrag = WindowEventsQtTest;

TEST_F(QtPetDrag, AReleaseAnywhereStoresTheStageWhereThePetWasMovedTo) {
  app::AppState& state = start({200, 150}, {200, 238});
  ASSERT_TRUE(xdotool({"mousemove", "300", "300", "mousedown", "1"}));
  ASSERT_TRUE(spin_until([&] { return pointer_.primary_button_pressed(); }));
  ASSERT_TRUE(events_->begin_pet_window_drag().ok());
  ASSERT_TRUE(events_->drag_monitor().monitoring());
  ASSERT_TRUE(system_.set_physical_position("pet", {640, 300}).ok());
  ASSERT_TRUE(
      spin_until([&] { return *system_.outer_position("pet") == PhysicalPosition(640, 300); }));
  ASSERT_TRUE(xdotool({"mousemove", "1200", "40", "mouseup", "1"}));
  ASSERT_TRUE(spin_until([&] {
    return (*state.pet_window_operation.lock())->phase == app::PetWindowOperationPhase::Idle;
  }));
  EXPECT_EQ(saved_position(), app::PetWindowPosition(640, 388));
  EXPECT_FALSE(events_->drag_monitor().monitoring());
}

TEST_F(QtPetDrag, ADragCancelledBeforeTheReleaseStoresNothing) {
  app::AppState& state = start({200, 150}, {200, 238});
  ASSERT_TRUE(xdotool({"mousemove", "300", "300", "mousedown", "1"}));
  ASSERT_TRUE(spin_until([&] { return pointer_.primary_button_pressed(); }));
  ASSERT_TRUE(events_->begin_pet_window_drag().ok());
  ASSERT_TRUE(system_.set_physical_position("pet", {640, 300}).ok());
  ASSERT_TRUE(windows::cancel_pet_window_drag(state).ok());
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(spin_until([&] { return !events_->drag_monitor().monitoring(); }));
  EXPECT_EQ(saved_position(), app::PetWindowPosition(200, 238));
}

TEST_F(QtPetDrag, TheWindowManagerMovesThePetAndTheButtonPollEndsTheDrag) {
  app::AppState& state = start({200, 150}, {200, 238});
  std::vector<PhysicalPosition> moves;
  system_.listen([&](const platform::WindowEvent& event) {
    if (const auto* moved = std::get_if<platform::WindowMoved>(&event.what);
        moved != nullptr && event.label == "pet") {
      moves.push_back(moved->position);
    }
  });
  press_on_pet({300, 300});
  ASSERT_TRUE(events_->begin_pet_window_drag().ok());
  windows::WindowMove move(system_, pointer_);
  auto started = move.start("pet");
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_EQ(*started, windows::WindowMoveKind::WindowManager);

  move_pointer({300, 300}, {500, 400});
  // On screen the pet follows; openbox tells the window only once the move is over.
  ASSERT_TRUE(spin_until([&] { return x11_content_origin(*pet_) == PhysicalPosition(400, 250); }));
  EXPECT_FALSE(drag_over(state));

  // The window manager holds the pointer: only the button poll sees the release.
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(spin_until([&] { return drag_over(state); }));
  EXPECT_EQ(saved_position(), app::PetWindowPosition(400, 338));
  EXPECT_EQ(*system_.outer_position("pet"), PhysicalPosition(400, 250));
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back(), PhysicalPosition(400, 250));
  EXPECT_FALSE(move.following());
}

// No window manager: the pet follows the pointer from here until the button comes up.
using QtPetDragWithoutWindowManager = WindowEventsQtTest;

TEST_F(QtPetDragWithoutWindowManager, ThePetFollowsThePointerAndItsPlaceIsStored) {
  app::AppState& state = start({200, 150}, {200, 238});
  press_on_pet({300, 300});
  ASSERT_TRUE(events_->begin_pet_window_drag().ok());
  windows::WindowMove move(system_, pointer_);
  auto started = move.start("pet");
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_EQ(*started, windows::WindowMoveKind::FollowPointer);

  move_pointer({300, 300}, {500, 400});
  ASSERT_TRUE(
      spin_until([&] { return *system_.outer_position("pet") == PhysicalPosition(400, 250); }));
  EXPECT_FALSE(drag_over(state));

  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(spin_until([&] { return drag_over(state) && !move.following(); }));
  EXPECT_EQ(saved_position(), app::PetWindowPosition(400, 338));
  // The pointer moving on with the button up leaves the pet where it is.
  ASSERT_TRUE(xdotool({"mousemove", "900", "600"}));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(*system_.outer_position("pet"), PhysicalPosition(400, 250));
}

// Without a window manager, so that the work area is the one the test publishes.
using QtScreenLayout = WindowEventsQtTest;

TEST_F(QtScreenLayout, AShrunkenWorkAreaBringsThePetBackOntoIt) {
  // The pet sits in the lower right of a 1280 × 800 screen.
  start({900, 312}, {900, 400});
  // A panel now covers all but the top-left quarter: the pet's stage lies off every work area.
  ASSERT_TRUE(test::publish_x11_work_area("0,0,640,400"));
  // The frozen place is off the desktop, so every attempt puts the pet elsewhere and the
  // recovery ends only once its whole back-off has run (about nine seconds).
  const QDeadlineTimer deadline(20000);
  const auto completed = [&] {
    for (const test::EmittedEvent& event : emitter_.events()) {
      if (event.event == windows::kRecoveryCompletedEvent) {
        return true;
      }
    }
    return false;
  };
  while (!completed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  ASSERT_TRUE(completed());
  const PhysicalPosition window = *system_.outer_position("pet");
  const PhysicalPosition stage{window.x, window.y + 88};
  EXPECT_GE(stage.x, 0);
  EXPECT_GE(stage.y, 0);
  EXPECT_LE(stage.x + 292, 640);
  EXPECT_LE(stage.y + 292, 400);
  EXPECT_FALSE(windows::display_recovery_is_active(app_.state()));
  // The user's place is kept for when the screen has room for it again.
  EXPECT_EQ(saved_position(), app::PetWindowPosition(900, 400));
}

// Without a window manager; the screen saver is forced on and off as a client (or the server
// powering its displays down) would.
class QtDisplaySleep : public WindowEventsQtTest {
protected:
  void SetUp() override { ASSERT_TRUE(test::force_x11_screen_saver(false)); }
  void TearDown() override { test::force_x11_screen_saver(false); }
};

TEST_F(QtDisplaySleep, EachBlankIsOneDisplaySleepAndEachUnblankOneWake) {
  using platform::WindowEventCode;
  std::vector<WindowEventCode> codes;
  QtSystemEventSource source;
  source.start({[&](std::uint32_t code) {
                  const auto event = static_cast<WindowEventCode>(code);
                  if (event == WindowEventCode::ScreensDidSleep ||
                      event == WindowEventCode::ScreensDidWake) {
                    codes.push_back(event);
                  }
                },
                nullptr});
  EXPECT_TRUE(source.main_display_is_active());
  ASSERT_TRUE(test::force_x11_screen_saver(true));
  ASSERT_TRUE(spin_until([&] { return !codes.empty(); }));
  EXPECT_FALSE(source.main_display_is_active());
  // Forced on again while blank (as when the displays power down after blanking), then off
  // twice and on once more: only the changes count.
  ASSERT_TRUE(test::force_x11_screen_saver(true));
  ASSERT_TRUE(test::force_x11_screen_saver(false));
  ASSERT_TRUE(spin_until([&] { return codes.size() >= 2; }));
  EXPECT_TRUE(source.main_display_is_active());
  ASSERT_TRUE(test::force_x11_screen_saver(false));
  ASSERT_TRUE(test::force_x11_screen_saver(true));
  ASSERT_TRUE(spin_until([&] { return codes.size() >= 3; }));
  EXPECT_EQ(codes, (std::vector{WindowEventCode::ScreensDidSleep, WindowEventCode::ScreensDidWake,
                                WindowEventCode::ScreensDidSleep}));
}

TEST_F(QtDisplaySleep, ThePetMovedWhileTheScreenWasBlankGoesBackWhenItWakes) {
  app::AppState& state = start({200, 150}, {200, 238});
  ASSERT_TRUE(test::force_x11_screen_saver(true));
  ASSERT_TRUE(spin_until([&] {
    auto recovery = state.display_recovery.lock();
    return recovery && (*recovery)->active && (*recovery)->wake_pending;
  }));
  // The system puts the pet elsewhere while nothing is shown.
  ASSERT_TRUE(system_.set_physical_position("pet", {700, 400}).ok());
  ASSERT_TRUE(
      spin_until([&] { return *system_.outer_position("pet") == PhysicalPosition(700, 400); }));
  ASSERT_TRUE(test::force_x11_screen_saver(false));
  ASSERT_TRUE(spin_until([&] {
    for (const test::EmittedEvent& event : emitter_.events()) {
      if (event.event == windows::kRecoveryCompletedEvent) {
        return true;
      }
    }
    return false;
  }));
  EXPECT_EQ(*system_.outer_position("pet"), PhysicalPosition(200, 150));
  EXPECT_FALSE(windows::display_recovery_is_active(state));
  EXPECT_EQ(saved_position(), app::PetWindowPosition(200, 238));
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::string work_area = "--x11-work-area=";
  const std::string desktop = "--desktop";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(work_area, 0) == 0 &&
        !zorlan::test::publish_x11_work_area(argument.substr(work_area.size()))) {
      std::fprintf(stderr, "cannot publish the work area %s\n", argument.c_str());
      return 2;
    }
    if (argument == desktop &&
        !zorlan::test::x11_wait_for_desktop(false, std::chrono::seconds(10))) {
      std::fprintf(stderr, "no window manager came up on the display\n");
      return 2;
    }
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
