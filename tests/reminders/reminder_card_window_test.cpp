// The reminder card's window: where it goes on which monitor, its sizes, one window however
// often it is asked for, the close kept for a tutorial run, and the events it answers.

#include "reminder_delivery_fixture.h"
#include "reminders/reminder_card_window.h"
#include "reminders/reminder_delivery_refresh.h"
#include "reminders/reminder_window_commands.h"
#include "reminders/reminder_window_placement.h"
#include "support/fake_pointer.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace zorlan::test {
namespace {

using app::desktop_overlays::OverlayKind;
using platform::FrontmostWindowBounds;
using platform::Monitor;
using platform::PhysicalPosition;
using reminders::ReminderPlacementInput;

// Each monitor has its frame and then its work area as x, y, width and height in physical pixels;
// the last number is the scale. The 50 pixels missing at the top of this work area shift the card
// down.
const Monitor kRetina = monitor("retina", {0, 0, 3024, 1964}, {0, 50, 3024, 1914}, 2);
const Monitor kLeft = monitor("left", {0, 0, 1440, 900}, {0, 0, 1440, 900});
// Starts where kLeft ends, so the two cover x from 0 to 3360 without a gap. Its usual corner in
// the rows below is 3360 - 24 - 374 = 2962 across and 30 + 24 = 54 down.
const Monitor kRight = monitor("right", {1440, 0, 1920, 1080}, {1440, 30, 1920, 1050});

// Fixes the order in which a monitor is chosen. When following the user, the frontmost window
// comes first, then the cursor, then the main window's monitor; when staying, the card's own
// monitor comes first and then the main window's. A tutorial monitor overrides this, but not when
// it is the only monitor given.
TEST(ReminderWindowPlacement, PutsTheCardAtTheTopRightOfTheChosenMonitor) {
  const struct Row {
    const char* name;
    // Fills in just what the row needs; the rest keeps its defaults, and a row that does not set
    // follow_user is one where the card stays put.
    std::function<void(ReminderPlacementInput&)> set;
    std::optional<PhysicalPosition> corner; // none: no monitor
  } rows[] = {
      {"scale 2: margins and width in pixels",
       [](ReminderPlacementInput& in) {
         // At scale 2 the width is 748 and the margin 48, so x is 3024 - 48 - 748 = 2228 and y is
         // 50 + 48 = 98.
         in.follow_user = true;
         in.monitors = {kRetina};
         in.primary_monitor = kRetina;
       },
       PhysicalPosition{2228, 98}},
      {"scale 0.5 counts as 1",
       [](ReminderPlacementInput& in) {
         in.monitors = {};
         in.own_monitor = monitor("half", {0, 0, 1000, 800}, {0, 0, 1000, 800}, 0.5);
       },
       PhysicalPosition{1000 - 24 - 374, 24}},
      {"a tutorial run: fixed spot of its monitor's frame",
       [](ReminderPlacementInput& in) {
         // The right margin is 30 here instead of 24: 1440 - 30 - 374 = 1036 across, and 143 down.
         // The tutorial's monitor wins over the primary one although follow_user is set.
         in.follow_user = true;
         in.monitors = {kRight, kLeft};
         in.primary_monitor = kRight;
         in.tutorial_monitor = kLeft;
       },
       PhysicalPosition{1036, 143}},
      {"a work area narrower than the card: its left edge",
       [](ReminderPlacementInput& in) {
         // The usual sum, 500 + 300 - 24 - 374 = 402, would lie left of the work area, so x is
         // held at 500; y is 10 + 24.
         in.own_monitor = monitor("narrow", {500, 0, 300, 600}, {500, 10, 300, 590});
       },
       PhysicalPosition{500, 34}},
      {"frontmost window mostly on the second monitor",
       [](ReminderPlacementInput& in) {
         in.follow_user = true;
         in.monitors = {kLeft, kRight};
         in.main_monitor = kLeft;
         in.primary_monitor = kLeft;
         // The window spans x 1200 to 2000: 240 pixels on the left monitor and 560 on the right.
         // The right one wins, although the cursor is on the left.
         in.frontmost = {true, 1200, 100, 800, 600};
         in.cursor = PhysicalPosition{10, 10};
       },
       PhysicalPosition{1440 + 1920 - 24 - 374, 54}},
      {"equal overlap: the first monitor listed",
       [](ReminderPlacementInput& in) {
         in.follow_user = true;
         in.monitors = {kLeft, kRight};
         in.primary_monitor = kRight;
         // Spans 1340 to 1540, with 100 pixels on each side of the border; the listing order
         // breaks the tie, not the primary monitor.
         in.frontmost = {true, 1340, 100, 200, 100};
       },
       PhysicalPosition{1440 - 24 - 374, 24}},
      {"no frontmost window: the cursor's monitor",
       [](ReminderPlacementInput& in) {
         in.follow_user = true;
         in.monitors = {kLeft, kRight};
         in.main_monitor = kLeft;
         in.primary_monitor = kLeft;
         in.cursor = PhysicalPosition{2000, 500};
       },
       PhysicalPosition{3360 - 24 - 374, 54}},
      {"a frontmost window of no size is ignored",
       [](ReminderPlacementInput& in) {
         in.follow_user = true;
         in.monitors = {kLeft, kRight};
         in.primary_monitor = kLeft;
         in.frontmost = {true, 1500, 100, 0, 600};
         in.cursor = PhysicalPosition{2000, 500};
       },
       PhysicalPosition{3360 - 24 - 374, 54}},
      {"cursor on no monitor: the main window's monitor",
       [](ReminderPlacementInput& in) {
         in.follow_user = true;
         in.monitors = {kLeft, kRight};
         in.main_monitor = kRight;
         in.primary_monitor = kLeft;
         // Outside both frames, so the main window's monitor is taken before the primary one.
         in.cursor = PhysicalPosition{-50, -50};
       },
       PhysicalPosition{3360 - 24 - 374, 54}},
      {"staying: its own monitor, whatever the cursor and frontmost window",
       [](ReminderPlacementInput& in) {
         in.monitors = {kLeft, kRight};
         in.main_monitor = kLeft;
         in.primary_monitor = kLeft;
         in.own_monitor = kRight;
         in.frontmost = {true, 0, 0, 800, 600};
         in.cursor = PhysicalPosition{10, 10};
       },
       PhysicalPosition{3360 - 24 - 374, 54}},
      {"staying without its own monitor: the main window's",
       [](ReminderPlacementInput& in) {
         in.main_monitor = kRight;
         in.primary_monitor = kLeft;
       },
       PhysicalPosition{3360 - 24 - 374, 54}},
      {"no monitor at all",
       [](ReminderPlacementInput& in) {
         in.follow_user = true;
         in.cursor = PhysicalPosition{1, 1};
       },
       std::nullopt},
      {"no monitor at all, even during a tutorial run",
       [](ReminderPlacementInput& in) { in.tutorial_monitor = kLeft; }, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ReminderPlacementInput input;
    r.set(input);
    auto corner = reminders::reminder_window_corner(input);
    if (r.corner) {
      ASSERT_TRUE(corner.ok()) << corner.error();
      EXPECT_EQ(*corner, *r.corner);
    } else {
      ASSERT_FALSE(corner.ok());
      EXPECT_EQ(corner.error(), reminders::kNoMonitorForCard);
    }
  }
}

TEST(ReminderWindowPlacement, RoundsPixelsHalfAwayFromZero) {
  EXPECT_EQ(reminders::card_pixels(24, 1.5), 36);
  EXPECT_EQ(reminders::card_pixels(143, 1.25), 179); // 178.75
  EXPECT_EQ(reminders::card_pixels(30, 1.25), 38);   // 37.5 → away from zero
  // A scale below 1 is raised to 1 before multiplying; otherwise this would be 187.
  EXPECT_EQ(reminders::card_pixels(374, 0.5), 374);
}

// The card window over the fake desktop: the builder adds the window as the shell's would.
struct CardWindowFixture : DeliveryFixture {
  // Puts the main window on the left monitor, so a card found on the right one got there by the
  // pointer or its own position.
  CardWindowFixture() {
    f.desktop_.set_monitors({kLeft, kRight});
    FakeWindow& main = f.desktop_.add_window("main");
    main.position = {100, 100};
    main.size = {800, 600};
    // The builder keeps each request for the tests to count and creates the fake window under the
    // requested label, which is how window() finds it afterwards.
    card.set_builder([this](const reminders::ReminderWindowRequest& request) {
      built.push_back(request);
      f.desktop_.add_window(request.label).size = request.inner_size;
      return core::Status{};
    });
  }
  FakeWindow& window() { return f.desktop_.window("reminder"); }

  // These stay above card, which is constructed with them and whose callback reads
  // tutorial_monitor through this; members are destroyed in reverse order, so card goes first.
  FakePointer pointer;
  std::optional<Monitor> tutorial_monitor;
  std::vector<reminders::ReminderWindowRequest> built;
  reminders::ReminderCardWindow card{
      f.app(), {pet_hooks, tutorial, pointer, [this] { return tutorial_monitor; }}};
};

TEST(ReminderCardWindow, CreatedOnceHiddenOnEveryWorkspaceAndOnTheUsersMonitor) {
  CardWindowFixture x;
  x.pointer.at = PhysicalPosition{2000, 400};
  ASSERT_TRUE(x.card.create().ok());
  ASSERT_TRUE(x.card.create().ok());
  ASSERT_EQ(x.built.size(), 1u) << "a second create answers the window it has";
  EXPECT_EQ(x.built[0].label, "reminder");
  EXPECT_EQ(x.built[0].page_query, "reminder");
  EXPECT_EQ(x.built[0].inner_size, (platform::LogicalSize{374, 1}));
  EXPECT_FALSE(x.built[0].title.empty());
  const FakeWindow& w = x.window();
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.all_workspaces);
  EXPECT_TRUE(w.always_on_top);
  EXPECT_EQ(w.background, (platform::Color{0, 0, 0, 0}));
  EXPECT_EQ(w.position, (PhysicalPosition{3360 - 24 - 374, 54})) << "the cursor's monitor";
}

TEST(ReminderCardWindow, CreationWithoutABuilderFailsAndBuildsNothing) {
  DeliveryFixture d;
  FakePointer pointer;
  // No builder is set, so create() has nothing to make the window with and must leave no card
  // behind.
  reminders::ReminderCardWindow card{d.f.app(), {d.pet_hooks, d.tutorial, pointer, nullptr}};
  EXPECT_FALSE(card.create().ok());
  EXPECT_FALSE(card.exists());
}

TEST(ReminderCardWindow, ResizeAcceptsOnlyCardHeightsRoundedUpAndStaysOnItsMonitor) {
  CardWindowFixture x;
  x.pointer.at = PhysicalPosition{2000, 400};
  ASSERT_TRUE(x.card.create().ok());       // on the right monitor, with the cursor
  x.pointer.at = PhysicalPosition{10, 10}; // the user went to the left monitor
  // The frontmost window and the pointer now both favour the left monitor; a resize must not
  // follow them.
  x.f.desktop_.active_top_level = 0;
  platform::TopLevelWindowFacts editor;
  editor.rect = {0, 0, 800, 600};
  editor.types = {"normal"};
  x.f.desktop_.top_levels = {editor};
  // The height is checked before it is rounded up: 0.5 is refused although it would round to 1,
  // and the upper limit is 398 itself. NaN and infinity are refused as well.
  const struct Row {
    double height;
    std::optional<double> placed; // none: refused
  } rows[] = {
      {120.2, 121},
      {398, 398},
      {1, 1},
      {398.5, std::nullopt},
      {0.5, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.height);
    x.window().size = {374, 50};
    auto resized = x.card.resize(r.height);
    if (r.placed) {
      ASSERT_TRUE(resized.ok()) << resized.error();
      EXPECT_EQ(x.window().size, (platform::LogicalSize{374, *r.placed}));
      EXPECT_EQ(x.window().position, (PhysicalPosition{3360 - 24 - 374, 54}));
    } else {
      ASSERT_FALSE(resized.ok());
      EXPECT_EQ(resized.error(), reminders::kInvalidCardHeight);
      EXPECT_EQ(x.window().size, (platform::LogicalSize{374, 50}));
    }
  }
}

TEST(ReminderCardWindow, ResizeCommandServesOnlyTheReminderWindow) {
  CardWindowFixture x;
  ASSERT_TRUE(reminders::bind_reminder_window_commands(x.dispatcher, x.card).ok());
  ASSERT_TRUE(x.card.create().ok());
  // The calling window is checked before anything is resized, so the height of 1 from creation
  // remains.
  EXPECT_EQ(x.call("resize_reminder_window", R"({"height":120.2})", "main"),
            app::commands::reject("reminder resize requires reminder window"));
  EXPECT_EQ(x.window().size.height, 1);
  EXPECT_EQ(x.call("resize_reminder_window", R"({"height":120.2})"), app::commands::resolve_null());
  EXPECT_EQ(x.window().size.height, 121);
  EXPECT_EQ(x.call("resize_reminder_window", R"({"height":0})"),
            app::commands::reject("invalid reminder content height"));
}

TEST(ReminderCardWindow, ShowAndCloseNeedTheWindow) {
  CardWindowFixture x;
  EXPECT_EQ(x.card.show().error(), reminders::kReminderPanelNotFound);
  EXPECT_EQ(x.card.close().error(), reminders::kReminderPanelNotFound);
  ASSERT_TRUE(x.card.create().ok());
  ASSERT_TRUE(x.card.show().ok());
  EXPECT_TRUE(x.window().visible);
  EXPECT_FALSE(x.window().focused) << "shown without taking the keyboard";
}

TEST(ReminderCardWindow, CloseIsKeptWhileATutorialRunStillUsesTheCard) {
  // "complete" is still a step of the run and keeps the card, whereas "completed" and "skipped" no
  // longer hold it.
  const struct Row {
    const char* step; // nullptr: no run
    bool destroyed;
  } rows[] = {{nullptr, true},     {"reminder", false}, {"preparing", false},
              {"complete", false}, {"completed", true}, {"skipped", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.step ? r.step : "no run");
    CardWindowFixture x;
    ASSERT_TRUE(x.card.create().ok());
    if (r.step) {
      x.tutorial.run = run_target("acct", "run-1");
      x.tutorial.run->step = r.step;
    }
    // Sets an overlay first, so the end of the test can tell whether destroying the window cleared
    // it.
    x.state.desktop_overlays.report(OverlayKind::ReminderPetPresence, true);
    ASSERT_TRUE(x.card.close().ok());
    EXPECT_TRUE(x.card.exists()) << "the close step runs from the main thread's queue";
    x.f.desktop_.manual_main_thread().run_pending(); // the close step, then its event
    x.f.desktop_.manual_main_thread().run_pending();
    EXPECT_EQ(x.card.exists(), !r.destroyed);
    // A destroyed window leaves no reminder overlay behind.
    EXPECT_EQ(x.state.desktop_overlays.snapshot().reminder_pet_presence, !r.destroyed);
  }
}

// A close waits in the main thread's queue; a refresh that shows the card meanwhile (a new
// reminder fell due) keeps it, while a later close still goes through.
TEST(ReminderCardWindow, AClosePostedBeforeTheCardWasShownAgainLeavesItUp) {
  CardWindowFixture x;
  ASSERT_TRUE(x.card.create().ok());
  ASSERT_TRUE(x.card.close().ok());
  // Shown after the close was queued, so the queued step must notice that it is out of date when
  // it runs.
  ASSERT_TRUE(x.card.show().ok());
  x.f.desktop_.manual_main_thread().run_pending();
  x.f.desktop_.manual_main_thread().run_pending();
  ASSERT_TRUE(x.card.exists());
  EXPECT_TRUE(x.window().visible);

  ASSERT_TRUE(x.card.close().ok());
  x.f.desktop_.manual_main_thread().run_pending();
  x.f.desktop_.manual_main_thread().run_pending();
  EXPECT_FALSE(x.card.exists());
}

TEST(ReminderCardWindow, AfterAScaleChangeItIsPlacedAgainOnItsOwnMonitor) {
  CardWindowFixture x;
  x.pointer.at = PhysicalPosition{2000, 400};
  ASSERT_TRUE(x.card.create().ok());
  // Moves it off its corner but within x 1440 to 3360, so its own monitor is still the right one
  // while the pointer goes to the left.
  x.window().position = {1500, 500}; // still on the right monitor
  x.pointer.at = PhysicalPosition{10, 10};
  x.f.desktop_.send_event({"reminder", platform::WindowScaleFactorChanged{1, {374, 1}}});
  x.f.desktop_.manual_main_thread().run_pending();
  EXPECT_EQ(x.window().position, (PhysicalPosition{3360 - 24 - 374, 54}));
}

TEST(ReminderCardWindow, TheRefreshBuildsPlacesAndShowsADueCard) {
  CardWindowFixture x;
  auto account = account_with({reminder("a")});
  // The visible entry names the reminder's id and generation; 1 is the generation reminder() gives
  // by default.
  account.delivery.visible = {{uuid("a"), 1}};
  x.start(account);
  x.pointer.at = PhysicalPosition{100, 100};
  // The card is not created beforehand: the refresh has to do it, and the pointer at 100, 100 puts
  // it on the left monitor at x 1042.
  reminders::refresh_delivery_window_on_main_thread(x.f.app(), x.state,
                                                    {x.pet_hooks, x.tutorial, x.scheduler}, x.card);
  ASSERT_TRUE(x.card.exists());
  EXPECT_TRUE(x.window().visible);
  EXPECT_EQ(x.window().position, (PhysicalPosition{1440 - 24 - 374, 24}));
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(x.locked_window_calls.empty()) << x.locked_window_calls.front();

  // Nothing due any more and no run: the window goes, and so do the reminder overlays.
  (*x.state.reminders.lock())->state.accounts["acct"].delivery.visible.clear();
  // The window does not go at once: the queue has to run twice, for the close step and then for
  // the event that follows it.
  reminders::refresh_delivery_window_on_main_thread(x.f.app(), x.state,
                                                    {x.pet_hooks, x.tutorial, x.scheduler}, x.card);
  x.f.desktop_.manual_main_thread().run_pending();
  x.f.desktop_.manual_main_thread().run_pending();
  EXPECT_FALSE(x.card.exists());
  EXPECT_FALSE(x.state.desktop_overlays.snapshot().reminder_pet_presence);
}

} // namespace
} // namespace zorlan::test
