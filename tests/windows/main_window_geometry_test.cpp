// The main window's remembered place: the debounced save, the settle period after a restore,
// postponed restores, display recoveries, and the centred place of a monitor that is gone.

#include "main_window_fixture.h"
#include "state_helpers.h"
#include "support/log_capture.h"
#include "windows/main_window_events.h"
#include "windows/main_window_geometry.h"

#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::MainWindowPosition;

// Gives the remembered place only in memory: a fixture built from these settings starts with no
// settings file, so a test can take the file's existence as proof that a save ran.
app::Settings saved_at(std::int32_t x, std::int32_t y) {
  app::Settings settings;
  settings.main_window_position = MainWindowPosition{x, y};
  return settings;
}

// The save is a debounce: each move replaces the pending save, and the wait of 250 ms counts from
// the last one. The moves come at 0, 11, 22 and so on up to 99 ms, so the only write falls due at
// 349 ms.
TEST(MainWindowSave, ABurstOfMovesStoresOnlyTheLastPlaceAQuarterSecondAfterIt) {
  test::MainWindowFixture f;
  auto events = setup_main_window(f.app(), f.state_, f.hooks_);
  ASSERT_NE(events, nullptr);
  f.deliver();

  // Ten moves within 100 ms: each one's save would fire while a later move is pending.
  for (int i = 1; i <= 10; ++i) {
    // The tenth step lands on 100 + 300 = 400 and 80 + 100 = 180, the place expected below.
    ASSERT_TRUE(f.desktop_.set_physical_position("main", {100 + 30 * i, 80 + 10 * i}).ok());
    f.deliver();
    if (i < 10) {
      f.advance(11ms);
    }
  }
  // The clock now stands at 348 ms. Had the first move's save survived, it would have come due at
  // 250 ms and the two checks below would find a stored place.
  f.advance(249ms);
  EXPECT_EQ(f.stored_position(), std::nullopt);
  EXPECT_FALSE(fs::exists(f.settings_file()));
  f.advance(1ms);
  EXPECT_EQ(f.stored_position(), (MainWindowPosition{400, 180}));
  EXPECT_EQ(f.file_position(), (MainWindowPosition{400, 180}));

  // Nothing else was left waiting to write.
  fs::remove(f.settings_file());
  // With the file removed, a superseded save that still ran would create it again. Ten seconds is
  // far beyond any delay used here.
  f.advance(10s);
  EXPECT_FALSE(fs::exists(f.settings_file()));
  EXPECT_TRUE(f.emitter_.events().empty()) << "a position save tells no window";
}

// Two different stops are covered. A save already waiting is dropped when the window epoch has
// changed by the time it comes due, while an active recovery keeps a save from being scheduled in
// the first place.
TEST(MainWindowSave, ADisplayTransitionOrAnActiveRecoveryStopsTheSave) {
  test::MainWindowFixture f;
  auto events = setup_main_window(f.app(), f.state_, f.hooks_);
  ASSERT_TRUE(f.desktop_.set_physical_position("main", {500, 300}).ok());
  f.deliver();
  ++f.state_.window_epoch; // what a display transition does
  // One second is well past the 250 ms delay, so the save has come due and was given up, not
  // merely postponed.
  f.advance(1s);
  EXPECT_EQ(f.stored_position(), std::nullopt);

  (*f.state_.display_recovery.lock())->active = true;
  ASSERT_TRUE(f.desktop_.set_physical_position("main", {600, 300}).ok());
  f.deliver();
  // The first save's timer has already gone by, so a count of zero speaks for the second move
  // alone.
  EXPECT_EQ(f.desktop_.timers().pending(), 0U) << "nothing is even scheduled";
  f.advance(1s);
  EXPECT_EQ(f.stored_position(), std::nullopt);
  EXPECT_FALSE(fs::exists(f.settings_file()));
}

// Disk work must not run in the timer's callback, since that would hold up the main thread for as
// long as the write takes.
TEST(MainWindowSave, TheFileIsWrittenOnTheBlockingPoolNotByTheMainThreadsTimer) {
  test::MainWindowFixture f;
  auto events = setup_main_window(f.app(), f.state_, f.hooks_);
  f.deliver();
  // Holding the pool separates the two stages: the timer may fire and hand over its job, but the
  // job cannot run until the release.
  f.blocking_.hold();
  ASSERT_TRUE(f.desktop_.set_physical_position("main", {500, 300}).ok());
  f.deliver();
  f.advance(250ms);
  EXPECT_FALSE(fs::exists(f.settings_file()));
  // Exactly one job waits, which shows that the timer did fire and that the missing file is not
  // just a save that is still pending.
  ASSERT_EQ(f.blocking_.waiting(), 1U);
  f.blocking_.release();
  EXPECT_EQ(f.file_position(), (MainWindowPosition{500, 300}));
}

// The place in memory changes only along with a successful write. If it changed first, the state
// would claim a place that the file does not hold.
TEST(MainWindowSave, AFailedWriteIsLoggedAndKeepsTheOldPlace) {
  test::MainWindowFixture f(saved_at(100, 80));
  // A directory with an entry in it now stands where the settings file belongs, so the file cannot
  // be written there.
  fs::create_directories(f.settings_file() / "in-the-way");
  test::LogCapture log;
  schedule_main_window_geometry(f.app(), f.state_, MainWindowGeometryKind::Save);
  // Setting the fake's field directly moves the window without going through the desktop's move
  // call, so the two explicit schedules around it are what drives the save.
  f.desktop_.window("main").position = {700, 90};
  schedule_main_window_geometry(f.app(), f.state_, MainWindowGeometryKind::Save);
  f.advance(250ms);
  EXPECT_EQ(f.stored_position(), (MainWindowPosition{100, 80}));
  // One line for two schedules: the second replaced the first, so only one write was tried.
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_TRUE(log.lines()[0].starts_with("[main-window] failed to persist position: "))
      << log.lines()[0];
}

// After a restore the window manager may still shift the window, so changes are not saved while
// the settle runs. When it ends, the window's place is compared with the restored one and a save
// follows only if they differ by more than a pixel.
TEST(MainWindowRestore, ChangesDuringTheSettleAreSavedOnlyWhenTheWindowEndsElsewhere) {
  struct Case {
    const char* name;
    platform::PhysicalPosition moved_to; // where the window goes 500 ms after the restore
    std::optional<MainWindowPosition> stored;
  };
  // The restored place is 300, 200. A drag to 500, 100 is clearly elsewhere, while 301, 199 is one
  // pixel off on both axes and counts as the same place.
  const Case cases[] = {
      {"the user drags it away", {500, 100}, MainWindowPosition{500, 100}},
      {"the window manager nudges it by a pixel", {301, 199}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::MainWindowFixture f(saved_at(300, 200));
    auto events = setup_main_window(f.app(), f.state_, f.hooks_);
    EXPECT_EQ(f.main_moves(), std::vector<std::string>{"set_position main 300,200"});
    f.deliver();
    // Half of the first settle has passed. The move below starts it anew, so it ends 1500 ms after
    // the restore and not at 1000 ms.
    f.advance(500ms);
    ASSERT_TRUE(f.desktop_.set_physical_position("main", c.moved_to).ok());
    f.deliver();
    // Each change restarts the one-second settle instead of saving.
    f.advance(999ms);
    EXPECT_FALSE(fs::exists(f.settings_file()));
    EXPECT_TRUE(main_window_geometry_restore_is_settling(f.state_));
    f.advance(1ms);
    EXPECT_FALSE(main_window_geometry_restore_is_settling(f.state_));
    // The save at the end of the settle goes through the usual 250 ms delay as well, so the file
    // appears 1750 ms after the restore.
    f.advance(250ms);
    EXPECT_EQ(f.file_position(), c.stored);
    EXPECT_EQ(f.stored_position(), c.stored.value_or(MainWindowPosition{300, 200}));
  }
}

// The answer is false only when the saved place misses the work area and the window is centred
// instead. Pulling the window back inside an area still counts as restored, and in no case is the
// saved place rewritten.
TEST(MainWindowRestore, PutsTheWindowOnTheSavedPlaceOrInsideTheNearestArea) {
  struct Case {
    const char* name;
    std::optional<MainWindowPosition> saved;
    bool answer;
    std::vector<std::string> moves;
    std::optional<MainWindowPosition> stored_after;
  };
  // The window is 1280 by 832 in a work area of 1920 by 1040. Over the right and bottom edges it
  // is pulled back to 1920 - 1280 = 640 and 1040 - 832 = 208; centred, it gets half of each
  // remainder, 320 and 104.
  const Case cases[] = {
      {"nothing saved", std::nullopt, true, {}, std::nullopt},
      {"a place on the screen",
       MainWindowPosition{300, 200},
       true,
       {"set_position main 300,200"},
       MainWindowPosition{300, 200}},
      {"a place over the left and top edges",
       MainWindowPosition{-300, -100},
       true,
       {"set_position main 0,0"},
       MainWindowPosition{-300, -100}},
      {"a place over the right and bottom edges",
       MainWindowPosition{1500, 900},
       true,
       {"set_position main 640,208"},
       MainWindowPosition{1500, 900}},
      // Centred, and the saved place kept for the monitor's return.
      {"a place on a monitor that is gone",
       MainWindowPosition{5000, 100},
       false,
       {"set_position main 320,104"},
       MainWindowPosition{5000, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::Settings settings;
    settings.main_window_position = c.saved;
    test::MainWindowFixture f(settings);
    // Runs at the calls made to the fake desktop and checks that the window state's locks are free
    // then. A restore therefore has to copy what it needs and let go of its locks before it talks
    // to the window system.
    f.desktop_.on_call = [&f](std::string_view call) {
      EXPECT_TRUE(test::window_locks_free(f.state_)) << call;
    };
    auto restored = restore_main_window_geometry(f.app(), f.state_);
    ASSERT_TRUE(restored.ok()) << restored.error();
    EXPECT_EQ(*restored, c.answer);
    EXPECT_EQ(f.main_moves(), c.moves);
    EXPECT_EQ(f.stored_position(), c.stored_after);
    EXPECT_FALSE(f.state_.main_window_restore_in_progress.load());
    // The settle starts only when the restore moved the window. With nothing saved there is no
    // move to wait out, and saves may go ahead at once.
    EXPECT_EQ(main_window_geometry_restore_is_settling(f.state_), !c.moves.empty());
  }
}

// The centred place is a stopgap, not a choice. If it were saved, the place on the absent monitor
// would be lost and the window could not go back there.
TEST(MainWindowRestore, AGoneMonitorsPlaceIsKeptUntilTheUserMovesTheWindow) {
  // Saved on a second screen, right of the first, that is gone now.
  test::MainWindowFixture f(saved_at(2200, 100));
  auto events = setup_main_window(f.app(), f.state_, f.hooks_);
  EXPECT_EQ(f.main_moves(), std::vector<std::string>{"set_position main 320,104"});
  f.deliver();
  // The window manager nudges the centred window during the settle; then the window is shown
  // (a save of its place) and resized: none of it is a place the user chose.
  f.advance(500ms);
  // The nudge is 2 and 6 pixels, more than the one pixel tolerated elsewhere, and it still must
  // not count as the user's move because it falls within the settle after the centring.
  ASSERT_TRUE(f.desktop_.set_physical_position("main", {322, 110}).ok());
  f.deliver();
  f.advance(1s);
  schedule_main_window_geometry(f.app(), f.state_, MainWindowGeometryKind::Save);
  // Only the size changes here. A resize also leads to a save attempt, but the window still stands
  // where the settle left it, so the kept place stays.
  ASSERT_TRUE(f.desktop_.set_size("main", {1300, 840}).ok());
  f.deliver();
  f.advance(1s);
  EXPECT_FALSE(fs::exists(f.settings_file()));
  EXPECT_EQ(f.stored_position(), (MainWindowPosition{2200, 100}));

  // A display recovery meanwhile needs nothing more of the centred window.
  (*f.state_.display_recovery.lock())->active = true;
  auto attempt = restore_main_window_after_display_change(f.app(), f.state_);
  ASSERT_TRUE(attempt.ok()) << attempt.error();
  // True means that the recovery has no reason to try again, even though the saved monitor is
  // still absent.
  EXPECT_TRUE(*attempt);
  (*f.state_.display_recovery.lock())->active = false;
  f.advance(2s);

  // The monitor comes back: the next restore puts the window on it.
  f.desktop_.set_monitors({test::monitor("screen", test::MainWindowFixture::kScreen,
                                         test::MainWindowFixture::kWorkArea),
                           test::monitor("right", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400})});
  // The second work area spans x from 1920 to 4480 and is 1400 high. The window, now 1300 by 840,
  // reaches 3500 and 940 from 2200, 100, so it takes the saved place unchanged.
  ASSERT_TRUE(restore_main_window_after_display_change(f.app(), f.state_).ok());
  EXPECT_EQ(f.desktop_.window("main").position, (platform::PhysicalPosition{2200, 100}));
  f.deliver();
  // Two seconds cover both the settle and the save delay: the restore's own move must not write
  // the file either.
  f.advance(2s);
  EXPECT_FALSE(fs::exists(f.settings_file()));

  // Once the user moves it, the new place is saved.
  ASSERT_TRUE(f.desktop_.set_physical_position("main", {2400, 200}).ok());
  f.deliver();
  f.advance(250ms);
  EXPECT_EQ(f.file_position(), (MainWindowPosition{2400, 200}));
}

// The saved monitor is still gone, but a move after the settle has ended is the user's own, so it
// replaces the kept place even though it is on another screen.
TEST(MainWindowRestore, AUserMoveAwayFromTheCentredPlaceIsSaved) {
  test::MainWindowFixture f(saved_at(2200, 100));
  auto events = setup_main_window(f.app(), f.state_, f.hooks_);
  f.deliver();
  f.advance(2s);
  ASSERT_TRUE(f.desktop_.set_physical_position("main", {40, 50}).ok());
  f.deliver();
  f.advance(250ms);
  EXPECT_EQ(f.file_position(), (MainWindowPosition{40, 50}));
}

// True tells the recovery that it is done, false that this attempt did not succeed, and an error
// carries the cause. A missing window counts as done, since there is nothing to place.
TEST(MainWindowRestore, AnswersOfARecoveryAttempt) {
  {
    test::MainWindowFixture f(saved_at(300, 200));
    f.desktop_.remove_window("main");
    EXPECT_TRUE(*restore_main_window_after_display_change(f.app(), f.state_));
  }
  {
    // A minimized window cannot take the place now: done, with the restore pending.
    test::MainWindowFixture f(saved_at(300, 200));
    f.desktop_.window("main").minimized = true;
    EXPECT_TRUE(*restore_main_window_after_display_change(f.app(), f.state_));
    // The flag is what keeps the restore alive: a later window change finds it set and puts the
    // window on its place then.
    EXPECT_TRUE(f.state_.main_window_restore_in_progress.load());
    EXPECT_TRUE(f.main_moves().empty());
  }
  {
    test::MainWindowFixture f(saved_at(300, 200));
    // A failure to list the monitors comes back with its own text. It is not taken for a monitor
    // that is gone, which would centre the window.
    f.desktop_.monitors_error = "no screens";
    auto failed = restore_main_window_after_display_change(f.app(), f.state_);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "no screens");
  }
  {
    // With no monitor to centre on, nothing moves and the attempt is not done.
    test::MainWindowFixture f(saved_at(5000, 100));
    // Both lookups fail, the window's current monitor and the primary one, so there is no work
    // area left to centre in.
    f.desktop_.current_monitor_error = "lost";
    f.desktop_.primary_error = "lost";
    EXPECT_FALSE(*restore_main_window_after_display_change(f.app(), f.state_));
    EXPECT_TRUE(f.main_moves().empty());
    EXPECT_EQ(f.stored_position(), (MainWindowPosition{5000, 100}));
  }
  {
    test::MainWindowFixture f(saved_at(300, 200));
    // A poisoned settings lock is answered as an ordinary error, unlike the poisoned restore guard
    // further down, which ends the process.
    test::poison(f.state_.settings);
    auto failed = restore_main_window_geometry(f.app(), f.state_);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), core::kPoisonedLock);
  }
}

// A refused move may still be followed by window events, so the settle begins regardless of the
// outcome. It ends after the usual second, so saves are not blocked for good.
TEST(MainWindowRestore, AFailedMoveStillSuppressesSavesForTheSettle) {
  test::MainWindowFixture f(saved_at(300, 200));
  f.desktop_.window("main").move_error = "refused";
  auto failed = restore_main_window_geometry(f.app(), f.state_);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "refused");
  EXPECT_TRUE(main_window_geometry_restore_is_settling(f.state_));
  f.advance(1s);
  EXPECT_FALSE(main_window_geometry_restore_is_settling(f.state_));
}

// A window in one of these states cannot take a normal place, so the restore is only marked as
// pending. The next change event that finds the window normal carries it out.
TEST(MainWindowRestore, AMaximizedWindowTakesItsPlaceAtTheFirstChangeAfterItIsNormalAgain) {
  for (const char* state : {"maximized", "fullscreen", "minimized"}) {
    SCOPED_TRACE(state);
    test::MainWindowFixture f(saved_at(300, 200));
    // The conditional below yields a reference to one of the three flags, so the assignment sets
    // that flag in the fake window itself.
    test::FakeWindow& main = f.desktop_.window("main");
    (std::string_view(state) == "maximized"    ? main.maximized
     : std::string_view(state) == "fullscreen" ? main.fullscreen
                                               : main.minimized) = true;
    auto events = setup_main_window(f.app(), f.state_, f.hooks_);
    EXPECT_TRUE(f.main_moves().empty());
    EXPECT_TRUE(f.state_.main_window_restore_in_progress.load());

    // Still not normal: a change neither restores nor saves.
    f.desktop_.send_event({"main", platform::WindowResized{{2560, 1400}}});
    // Longer than the settle and the save delay together, so a save of the place held in this
    // state would have shown by now.
    f.advance(2s);
    EXPECT_TRUE(f.main_moves().empty());
    EXPECT_EQ(f.file_position(), std::nullopt);

    main.maximized = main.fullscreen = main.minimized = false;
    f.desktop_.send_event({"main", platform::WindowResized{{1280, 832}}});
    f.deliver();
    EXPECT_EQ(f.main_moves(), std::vector<std::string>{"set_position main 300,200"});
    EXPECT_FALSE(f.state_.main_window_restore_in_progress.load());
    // Both flags must be clear afterwards. A scheduled flag left set would block later pending
    // restores, and a progress flag left set would mark this one as still to be done.
    EXPECT_FALSE(f.state_.main_window_restore_scheduled.load());
    f.advance(2s);
    EXPECT_EQ(f.file_position(), std::nullopt) << "the restored place is the saved one";
  }
}

// The recovery places the window itself, so neither kind of request may act while it is active.
// The pending restore is kept and not dropped: the same request succeeds once the recovery is
// over.
TEST(MainWindowRestore, APendingRestoreWaitsForTheEndOfADisplayRecovery) {
  test::MainWindowFixture f(saved_at(300, 200));
  f.state_.main_window_restore_in_progress = true;
  (*f.state_.display_recovery.lock())->active = true;
  schedule_main_window_geometry(f.app(), f.state_, MainWindowGeometryKind::PendingRestore);
  schedule_main_window_geometry(f.app(), f.state_, MainWindowGeometryKind::Save);
  EXPECT_TRUE(f.main_moves().empty());

  (*f.state_.display_recovery.lock())->active = false;
  schedule_main_window_geometry(f.app(), f.state_, MainWindowGeometryKind::PendingRestore);
  EXPECT_EQ(f.main_moves(), std::vector<std::string>{"set_position main 300,200"});
  // The first run cleared the progress flag, so this request finds nothing pending and the count
  // of moves stays at one.
  schedule_main_window_geometry(f.app(), f.state_, MainWindowGeometryKind::PendingRestore);
  EXPECT_EQ(f.main_moves().size(), 1U) << "it runs once";
}

// Both flags set stand for a restore that is already on its way. A second one would move the
// window twice, and a save now would record the place it is about to leave.
TEST(MainWindowRestore, ARunningPendingRestoreIsNotStartedTwice) {
  test::MainWindowFixture f(saved_at(300, 200));
  f.state_.main_window_restore_in_progress = true;
  f.state_.main_window_restore_scheduled = true;
  schedule_main_window_geometry(f.app(), f.state_, MainWindowGeometryKind::PendingRestore);
  schedule_main_window_geometry(f.app(), f.state_, MainWindowGeometryKind::Save);
  EXPECT_TRUE(f.main_moves().empty());
  EXPECT_EQ(f.desktop_.timers().pending(), 0U);
}

// The death test runs its statement in a child process, so the abort does not end the test run.
// The text is matched against what the child writes to standard error.
TEST(MainWindowRestoreGuardDeathTest, APoisonedGuardStopsTheProcess) {
  test::MainWindowFixture f;
  test::poison(f.state_.main_window_restore_guard);
  EXPECT_DEATH((void)main_window_geometry_restore_is_settling(f.state_),
               "main window geometry restore guard lock poisoned");
}

} // namespace
} // namespace zorlan::windows
