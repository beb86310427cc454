// The main window's presentation against a real X server with a window manager: a real
// top-level window is shown, focused and hidden through the Qt window system, each showing is
// numbered and announced, and closing only hides it.

#include "app/app.h"
#include "app/app_state.h"
#include "app/settings_json.h"
#include "shell/qt_window_system.h"
#include "spin_until.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"
#include "windows/main_window_events.h"
#include "windows/main_window_geometry.h"
#include "windows/main_window_hooks.h"
#include "windows/main_window_presentation.h"
#include "x11_test_display.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <cstdio>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace zorlan::windows {
namespace {

class MainWindowOnDesktop : public testing::Test {
protected:
  MainWindowOnDesktop() {
    window_->resize(900, 700);
    system_.attach(QStringLiteral("main"), window_.get(), nullptr);
    app_.manage(std::make_unique<app::AppState>(app::Settings{}));
  }
  // The save and settle timers that presenting and restoring started hold references to this
  // fixture; they run out (250 ms and one second) before it goes.
  ~MainWindowOnDesktop() override {
    const QDeadlineTimer quiet(1500);
    while (!quiet.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }

  std::vector<test::EmittedEvent> presented() const {
    std::vector<test::EmittedEvent> out;
    for (const test::EmittedEvent& e : emitter_.events()) {
      if (e.event == "app://main-window-presented") {
        out.push_back(e);
      }
    }
    return out;
  }

  test::TempDir dir_;
  core::ManualClock clock_;
  test::RecordingEmitter emitter_;
  test::CountingTray tray_;
  test::CountingTitles titles_;
  std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
  shell::QtWindowSystem system_;
  app::App app_{app::AppServices{core::AppFolders::under(dir_.path()), &clock_, &emitter_, nullptr,
                                 nullptr, &tray_, &titles_, nullptr, &system_, nullptr}};
};

TEST_F(MainWindowOnDesktop, PresentingShowsAndNumbersTheWindowAndHidingHidesIt) {
  const std::uint64_t before = main_window_presentation_id();
  ASSERT_TRUE(present_main_window(app_, app_.state(), unbuilt_main_window_hooks()).ok());
  ASSERT_TRUE(test::spin_until([&] { return window_->isVisible() && window_->isActiveWindow(); }));
  EXPECT_TRUE(is_main_window_visible(app_));
  EXPECT_EQ(main_window_presentation_id(), before + 1);
  ASSERT_EQ(presented().size(), 1U);
  EXPECT_EQ(presented()[0].payload, fmt::format(R"({{"presentationId":{},"skillDetailTarget":null,)"
                                                R"("skillLearningTarget":null}})",
                                                before + 1));
  EXPECT_EQ(tray_.calls, 1);

  ASSERT_TRUE(hide_main_window(app_).ok());
  ASSERT_TRUE(test::spin_until([&] { return !window_->isVisible(); }));
  EXPECT_FALSE(is_main_window_visible(app_));
  EXPECT_EQ(tray_.calls, 2);

  // A minimized window comes back as a normal one, under the next number.
  window_->showMinimized();
  ASSERT_TRUE(test::spin_until([&] { return window_->isMinimized(); }));
  ASSERT_TRUE(present_main_window(app_, app_.state(), unbuilt_main_window_hooks()).ok());
  ASSERT_TRUE(test::spin_until([&] { return window_->isVisible() && !window_->isMinimized(); }));
  EXPECT_EQ(main_window_presentation_id(), before + 2);
  ASSERT_EQ(presented().size(), 2U);
  EXPECT_NE(presented()[1].payload.find(fmt::format(R"("presentationId":{},)", before + 2)),
            std::string::npos);
}

TEST_F(MainWindowOnDesktop, StartsOnItsSavedPlaceAndClosingOnlyHidesIt) {
  {
    auto settings = app_.state().settings.lock();
    (*settings)->main_window_position = app::MainWindowPosition{200, 50};
  }
  auto events = setup_main_window(app_, app_.state(), unbuilt_main_window_hooks());
  ASSERT_NE(events, nullptr);
  ASSERT_TRUE(present_main_window(app_, app_.state(), unbuilt_main_window_hooks()).ok());
  ASSERT_TRUE(test::spin_until([&] { return window_->isVisible(); }));
  ASSERT_TRUE(test::spin_until([&] {
    auto at = system_.outer_position("main");
    return at.ok() && *at == platform::PhysicalPosition{200, 50};
  }));

  // The window manager kept the place, so the end of the settle stores nothing.
  ASSERT_TRUE(
      test::spin_until([&] { return !main_window_geometry_restore_is_settling(app_.state()); }));
  EXPECT_FALSE(std::filesystem::exists(app_.folders()->config / "settings.json"));

  const int labels_before = tray_.calls;
  window_->close();
  ASSERT_TRUE(test::spin_until([&] { return !window_->isVisible(); }));
  EXPECT_GT(tray_.calls, labels_before) << "the tray follows the hidden window";
  EXPECT_TRUE(system_.has_window("main")) << "the window still exists";
}

TEST_F(MainWindowOnDesktop, ABrowserReturnBringsItInFrontOfAnotherProgram) {
  ASSERT_TRUE(present_main_window(app_, app_.state(), unbuilt_main_window_hooks()).ok());
  ASSERT_TRUE(test::spin_until([&] { return window_->isActiveWindow(); }));
  const std::uint64_t main = window_->winId();

  // The user went to the browser: its window has the focus.
  test::X11ForeignWindow browser;
  ASSERT_TRUE(browser.valid());
  ASSERT_TRUE(test::spin_until([&] {
    browser.activate();
    return test::x11_active_window() == browser.id() && !window_->isActiveWindow();
  }));

  // The sign-in's waiting thread asks, as the browser comes back.
  std::thread waiting([&] { queue_main_window_presentation(app_, unbuilt_main_window_hooks()); });
  waiting.join();
  EXPECT_TRUE(test::spin_until(
      [&] { return window_->isActiveWindow() && test::x11_active_window() == main; }));
}

} // namespace
} // namespace zorlan::windows

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!zorlan::test::x11_wait_for_desktop(false, std::chrono::seconds(10))) {
    std::fprintf(stderr, "no window manager came up on the display\n");
    return 2;
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
