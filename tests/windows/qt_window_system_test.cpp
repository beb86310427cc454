// The Qt window system against a real X server (Xvfb): it must report what the fake desktop
// reports for the same screens, in physical pixels, and move and size real windows. Each suite
// runs under its own virtual display, set up by the CTest entry that names it.

#include "app/app.h"
#include "shell/qt_window_system.h"
#include "spin_until.h"
#include "support/fake_desktop.h"
#include "windows/pet_placement.h"
#include "windows/work_areas.h"
#include "x11_test_display.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace zorlan::shell {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalSize;

using test::spin_until;

// A frameless panel like the pet's, known to the window system as "pet".
class QtWindowSystemTest : public testing::Test {
protected:
  // The null third argument attaches the window without a page, which the "shows no page" errors
  // tested further down rest on. The listener stores events of every label, not just the pet's, so
  // lookups have to filter by label.
  QtWindowSystemTest() {
    window_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    system_.attach(QStringLiteral("pet"), window_.get(), nullptr);
    system_.listen([this](const platform::WindowEvent& event) { events_.push_back(event); });
  }

  // The pet's default place as the placement code computes it from this window system.
  core::Result<std::optional<PhysicalPosition>> default_place(platform::WindowSystem& system) {
    // The app lives only for this call and is given just the window system, so the same placement
    // code can be run against the real desktop and the fake one and the two answers compared.
    app::AppServices services;
    services.window_system = &system;
    app::App app(std::move(services));
    return windows::default_pet_physical_position(app, 292, 292);
  }

  // Walks from the newest event back and skips other labels, so it answers the latest pet event of
  // the asked type, or nothing when none has arrived. Callers that dereference the result must
  // first have waited for such an event.
  template <class Event> std::optional<Event> last_event() const {
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (const auto* event = std::get_if<Event>(&it->what);
          event != nullptr && it->label == "pet") {
        return *event;
      }
    }
    return std::nullopt;
  }

  // The ASSERT lines leave only this helper, not the test that called it. The size check has to
  // come before the loop, which indexes both lists by the same position and so also compares the
  // order of the monitors.
  void expect_same_desktop(test::FakeDesktop& fake) {
    auto real = system_.available_monitors();
    ASSERT_TRUE(real.ok()) << real.error();
    auto expected = *fake.available_monitors();
    ASSERT_EQ(real->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      // The fake monitors in these tests have empty names, so a real name is only required to
      // exist.
      EXPECT_FALSE((*real)[i].name.empty());
      EXPECT_EQ((*real)[i].bounds, expected[i].bounds);
      EXPECT_EQ((*real)[i].work_area, expected[i].work_area);
      EXPECT_EQ((*real)[i].scale_factor, expected[i].scale_factor);
    }
    EXPECT_EQ(*windows::available_work_areas(system_), *windows::available_work_areas(fake));
    auto primary = system_.primary_monitor();
    ASSERT_TRUE(primary.ok() && primary->has_value());
    EXPECT_EQ((*primary)->bounds, (*fake.primary_monitor())->bounds);
    // Compares the optional places inside the results, so two desktops without any place would
    // count as equal. The wide-screen test therefore asserts separately that a place exists.
    EXPECT_EQ(*default_place(system_), *default_place(fake));
  }

  // Declared before the window system and so destroyed after it, unless a test resets it earlier.
  // Building a widget needs a running QApplication, which main() creates before any fixture.
  std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
  QtWindowSystem system_;
  std::vector<platform::WindowEvent> events_;
};

// Xvfb at 3440 × 1440 with a 32-pixel panel on top (see main()).
const platform::Monitor kWide{"", {0, 0, 3440, 1440}, {0, 32, 3440, 1408}, 1};

using QtWideScreen = QtWindowSystemTest;

TEST_F(QtWideScreen, ReportsTheMonitorAndWorkAreaTheFakeWould) {
  test::FakeDesktop fake;
  fake.set_monitors({kWide});
  expect_same_desktop(fake);
  ASSERT_TRUE(default_place(system_)->has_value());
  // The pet keeps 40 pixels from the right and bottom edges: 3440 - 40 - 292 gives x 3108 and 1440
  // - 40 - 292 gives y 1108.
  EXPECT_EQ(**default_place(system_), PhysicalPosition(3440 - 40 - 292, 1440 - 40 - 292));
}

TEST_F(QtWideScreen, MovesAndSizesARealWindowAndReportsItsEvents) {
  ASSERT_TRUE(system_.set_size("pet", {292, 380}).ok());
  ASSERT_TRUE(system_.set_physical_position("pet", {3000, 900}).ok());
  ASSERT_TRUE(system_.show("pet").ok());
  // The X server answers asynchronously, so the test waits for both the window and its move event.
  // The checks below dereference that event and read geometry that must have settled.
  ASSERT_TRUE(
      spin_until([&] { return window_->isVisible() && last_event<platform::WindowMoved>(); }));
  EXPECT_EQ(*system_.outer_position("pet"), PhysicalPosition(3000, 900));
  EXPECT_EQ(*system_.inner_size("pet"), PhysicalSize(292, 380));
  // The outer size equals the inner one because the window is frameless and has no border to add.
  EXPECT_EQ(*system_.outer_size("pet"), PhysicalSize(292, 380));
  EXPECT_EQ(*system_.scale_factor("pet"), 1.0);
  EXPECT_EQ(last_event<platform::WindowMoved>()->position, PhysicalPosition(3000, 900));
  // Waited for on its own, since the wait above ends on the move event and says nothing about a
  // resize.
  ASSERT_TRUE(spin_until([&] { return last_event<platform::WindowResized>().has_value(); }));
  EXPECT_EQ(last_event<platform::WindowResized>()->size, PhysicalSize(292, 380));
  auto current = system_.current_monitor("pet");
  ASSERT_TRUE(current.ok() && current->has_value());
  EXPECT_EQ((*current)->work_area, kWide.work_area);

  // At factor 1 the logical x of 120.4 must come out as the whole pixel 120.
  ASSERT_TRUE(system_.set_logical_position("pet", {120.4, 64}).ok());
  ASSERT_TRUE(
      spin_until([&] { return *system_.outer_position("pet") == PhysicalPosition(120, 64); }));
}

TEST_F(QtWideScreen, ChangesFlagsWithoutLosingTheWindow) {
  ASSERT_TRUE(system_.show("pet").ok());
  ASSERT_TRUE(spin_until([&] { return window_->isVisible(); }));
  // Set before the flag changes on purpose: Qt hides a widget when its window flags change, and
  // the checks below want both the visibility and the empty input shape to survive that. The
  // window id is asked for anew at each check, since it can change as well.
  ASSERT_TRUE(system_.set_ignore_cursor_events("pet", true).ok());
  EXPECT_EQ(test::x11_input_rectangles(window_->winId()), 0) << "an empty input shape";
  ASSERT_TRUE(system_.set_always_on_top("pet", true).ok());
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  ASSERT_TRUE(system_.set_decorations("pet", true).ok());
  EXPECT_FALSE(window_->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(*system_.is_visible("pet")) << "changing flags hides a window; it must come back";
  EXPECT_EQ(test::x11_input_rectangles(window_->winId()), 0) << "the input shape outlives them";
  ASSERT_TRUE(system_.set_ignore_cursor_events("pet", false).ok());
  EXPECT_GT(test::x11_input_rectangles(window_->winId()), 0);
  ASSERT_TRUE(system_.set_title("pet", "Pet ✓").ok());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Pet ✓"));
  ASSERT_TRUE(system_.hide("pet").ok());
  EXPECT_FALSE(*system_.is_visible("pet"));
  EXPECT_FALSE(*system_.is_minimized("pet"));
  // The window is already hidden here, and closing it must still be reported.
  window_->close();
  EXPECT_TRUE(spin_until([&] { return last_event<platform::WindowCloseRequested>().has_value(); }));

  // A window without a page can neither reload, zoom nor load a page ahead of its first show.
  EXPECT_EQ(system_.reload("pet").error(), "window pet shows no page");
  EXPECT_EQ(system_.ensure_page_loaded("pet").error(), "window pet shows no page");
  EXPECT_EQ(system_.set_zoom("pet", 1.5).error(), "window pet shows no page");
  // An unknown label gives a different error from a known window that has no page, so callers can
  // tell the two apart.
  EXPECT_EQ(system_.outer_position("nope").error(), "window not found: nope");
  EXPECT_FALSE(system_.has_window("nope"));
  // The widget is deleted directly, without asking the window system, which must still drop the
  // label.
  window_.reset();
  EXPECT_FALSE(system_.has_window("pet"));
}

TEST_F(QtWideScreen, ARefusedCloseIsReportedAndLeavesTheWindowOpen) {
  ASSERT_TRUE(system_.show("pet").ok());
  ASSERT_TRUE(spin_until([&] { return window_->isVisible(); }));
  ASSERT_TRUE(system_.set_close_refused("pet", true).ok());
  // QWidget::close() answers false when the close event was ignored, which is how the refusal
  // shows on the Qt side. The request is reported all the same.
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(last_event<platform::WindowCloseRequested>().has_value());
  EXPECT_TRUE(*system_.is_visible("pet"));

  // Without this the request recorded during the refused close would satisfy the check after the
  // second one.
  events_.clear();
  ASSERT_TRUE(system_.set_close_refused("pet", false).ok());
  EXPECT_TRUE(window_->close());
  EXPECT_TRUE(last_event<platform::WindowCloseRequested>().has_value());
  EXPECT_FALSE(*system_.is_visible("pet"));
  EXPECT_EQ(system_.set_close_refused("nope", true).error(), "window not found: nope");
}

TEST_F(QtWideScreen, ADestroyedWindowFreesItsLabelForANewWindow) {
  auto count_destroyed = [&] {
    return std::count_if(events_.begin(), events_.end(), [](const platform::WindowEvent& e) {
      return e.label == "report" && std::holds_alternative<platform::WindowDestroyed>(e.what);
    });
  };
  // Outside a running event loop Qt keeps deferred deletions until asked; the application's loop
  // runs them by itself.
  auto deleted = [](const QPointer<QWidget>& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  };
  // The widget has no parent and no other owner, so destroy() has to delete it. The QPointer turns
  // null once that has happened, which is what the wait looks for.
  QPointer<QWidget> first = new QWidget;
  system_.attach(QStringLiteral("report"), first, nullptr);
  ASSERT_TRUE(system_.show("report").ok());
  ASSERT_TRUE(system_.destroy("report").ok());
  EXPECT_FALSE(first->isVisible()) << "hidden at once, before the deferred deletion";
  ASSERT_TRUE(spin_until([&] { return deleted(first); }));
  // Exactly one event is expected, so a report at both the hiding and the deletion would fail
  // here.
  EXPECT_EQ(count_destroyed(), 1);
  EXPECT_FALSE(system_.has_window("report"));
  EXPECT_EQ(system_.destroy("report").error(), "window not found: report");

  // Closed by the user: the same label comes back with the next window.
  QPointer<QWidget> second = new QWidget;
  // Makes close() schedule the deletion itself, so this window goes away without a call to
  // destroy().
  second->setAttribute(Qt::WA_DeleteOnClose);
  system_.attach(QStringLiteral("report"), second, nullptr);
  EXPECT_TRUE(system_.has_window("report"));
  ASSERT_TRUE(system_.show("report").ok());
  second->close();
  ASSERT_TRUE(spin_until([&] { return deleted(second); }));
  // The events are not cleared in between: one from the first window and one from the second make
  // two.
  EXPECT_EQ(count_destroyed(), 2);
  EXPECT_FALSE(system_.has_window("report"));
  EXPECT_TRUE(system_.has_window("pet"));
}

TEST_F(QtWideScreen, MarksAWindowForEveryWorkspace) {
  const auto desktop = [&] { return test::x11_window_desktop(window_->winId()); };
  // The mark is set while the window is still hidden, then checked again after showing, because
  // both states have to carry it.
  ASSERT_TRUE(system_.set_visible_on_all_workspaces("pet", true).ok());
  EXPECT_EQ(desktop(), 0xFFFFFFFFU);
  ASSERT_TRUE(system_.show("pet").ok());
  ASSERT_TRUE(spin_until([&] { return window_->isVisible(); }));
  EXPECT_EQ(desktop(), 0xFFFFFFFFU) << "showing the window must keep the mark";
  ASSERT_TRUE(system_.set_visible_on_all_workspaces("pet", false).ok());
  EXPECT_EQ(desktop(), 0U);
}

TEST_F(QtWideScreen, AnswersOtherThreadsOnTheGuiThread) {
  ASSERT_TRUE(system_.set_physical_position("pet", {640, 480}).ok());
  // Set only after the answer is stored, and the answer is read only after the join, so the two
  // threads never touch it at once.
  std::atomic<bool> done{false};
  // Starts as an error, so a call that never stored an answer fails the check below with a
  // readable message.
  core::Result<PhysicalPosition> seen = core::err("not asked");
  std::thread worker([&] {
    seen = system_.outer_position("pet");
    done = true;
  });
  // The GUI thread must keep handling events here, because the worker's call is answered on it.
  // Joining the worker first would leave each thread waiting for the other.
  EXPECT_TRUE(spin_until([&] { return done.load(); }));
  worker.join();
  ASSERT_TRUE(seen.ok()) << seen.error();
  EXPECT_EQ(*seen, PhysicalPosition(640, 480));

  bool on_gui_thread = false;
  // The flag is reused the other way round: it is true from the worker's run, and the delayed task
  // clears it.
  system_.post_after(std::chrono::milliseconds(20), [&] {
    on_gui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
    done = false;
  });
  EXPECT_TRUE(spin_until([&] { return !done.load(); }));
  EXPECT_TRUE(on_gui_thread);
}

// The same display with Qt scaling everything by 2: sizes are logical, pixels stay physical.
using QtScaledScreen = QtWindowSystemTest;

TEST_F(QtScaledScreen, ReportsPhysicalPixelsAndTheFactor) {
  ASSERT_EQ(window_->devicePixelRatioF(), 2.0) << "run with QT_SCALE_FACTOR=2";
  test::FakeDesktop fake;
  // Only the factor changes. Bounds and work area stay at 3440 by 1440 and 3440 by 1408, since
  // they are physical pixels.
  auto scaled = kWide;
  scaled.scale_factor = 2;
  fake.set_monitors({scaled});
  expect_same_desktop(fake);
  // Margin and pet size both double, 40 to 80 and 292 to 584, which puts the pet at x 2776 and y
  // 776.
  EXPECT_EQ(**default_place(system_), PhysicalPosition(3440 - 80 - 584, 1440 - 80 - 584));
}

TEST_F(QtScaledScreen, SizesAreLogicalAndPositionsPhysical) {
  ASSERT_TRUE(system_.set_size("pet", {292, 380}).ok());
  ASSERT_TRUE(system_.set_physical_position("pet", {2000, 900}).ok());
  ASSERT_TRUE(system_.show("pet").ok());
  ASSERT_TRUE(spin_until([&] { return last_event<platform::WindowMoved>().has_value(); }));
  // Qt's own position is logical, so the physical 2000 and 900 are halved.
  EXPECT_EQ(window_->pos(), QPoint(1000, 450));
  EXPECT_EQ(*system_.outer_position("pet"), PhysicalPosition(2000, 900));
  // The logical 292 by 380 asked for above is doubled to physical pixels.
  EXPECT_EQ(*system_.inner_size("pet"), PhysicalSize(584, 760));
  EXPECT_EQ(*system_.scale_factor("pet"), 2.0);
  EXPECT_EQ(last_event<platform::WindowMoved>()->position, PhysicalPosition(2000, 900));

  // A logical position is doubled too, so 300 and 200 become 600 and 400.
  ASSERT_TRUE(system_.set_logical_position("pet", {300, 200}).ok());
  ASSERT_TRUE(
      spin_until([&] { return *system_.outer_position("pet") == PhysicalPosition(600, 400); }));
}

// Two X screens side by side in the server: Qt sees each as a screen of its own, both with
// their top-left at the origin, and the first is the primary one.
using QtTwoScreens = QtWindowSystemTest;

TEST_F(QtTwoScreens, ReportsBothScreensAsTheFakeWould) {
  test::FakeDesktop fake;
  // The two bounds overlap at the origin, so position cannot tell the screens apart and the order
  // of the list matters. The last argument makes the first monitor primary.
  fake.set_monitors({{"", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1},
                     {"", {0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 1}},
                    0);
  expect_same_desktop(fake);
}

} // namespace
} // namespace zorlan::shell

int main(int argc, char** argv) {
  // Takes GoogleTest's own options out of the arguments, so the loop sees what is left.
  testing::InitGoogleTest(&argc, argv);
  const std::string prefix = "--x11-work-area=";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Publishing comes before the QApplication is built, so the work area is already on the
    // display when Qt connects to it. A failure ends the run with 2, apart from the 0 or 1 of
    // RUN_ALL_TESTS().
    if (argument.rfind(prefix, 0) == 0 &&
        !zorlan::test::publish_x11_work_area(argument.substr(prefix.size()))) {
      std::fprintf(stderr, "cannot publish the work area %s\n", argument.c_str());
      return 2;
    }
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
