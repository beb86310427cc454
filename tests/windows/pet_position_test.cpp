// Storing the pet's place, and putting it back after a display change.

#include "app/settings_json.h"
#include "state_helpers.h"
#include "support/app_fixture.h"
#include "windows/pet_position.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {
namespace fs = std::filesystem;

using test::monitor;

// Reads the place held in memory. The settings lock lasts just for this statement, so the code
// under test can take it again straight after.
std::optional<app::PetWindowPosition> stored_position(app::AppState& state) {
  return (*state.settings.lock())->pet_position;
}

// Reads the place from disk, to be compared with the one in memory. Both the file and the parsed
// result are taken for granted, so call it after a persist that has written the file.
std::optional<app::PetWindowPosition> file_position(const test::AppFixture& f) {
  return app::parse_settings(test::read_text(f.settings_file()))->pet_position;
}

TEST(PersistPetPosition, WritesANewPlaceOnceAndTellsNobody) {
  test::AppFixture f;
  app::AppState& state = f.manage(app::Settings{});
  auto first = persist_pet_position(f.app(), state, 120, 340);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, PetPositionPersistOutcome::Persisted);
  EXPECT_EQ(stored_position(state), (app::PetWindowPosition{120, 340}));
  EXPECT_EQ(file_position(f), (app::PetWindowPosition{120, 340}));

  // The same place again writes nothing: the removed file stays away.
  fs::remove(f.settings_file());
  // The place is compared with the settings in memory, not with the file: the file is gone here,
  // and the answer is still Unchanged.
  EXPECT_EQ(*persist_pet_position(f.app(), state, 120, 340), PetPositionPersistOutcome::Unchanged);
  EXPECT_FALSE(fs::exists(f.settings_file()));

  // A negative x is an ordinary place, since a monitor to the left of the primary one has negative
  // coordinates.
  EXPECT_EQ(*persist_pet_position(f.app(), state, -1800, 20), PetPositionPersistOutcome::Persisted);
  EXPECT_EQ(file_position(f), (app::PetWindowPosition{-1800, 20}));
  // These two checks cover the three calls above together: neither the writes nor the skipped one
  // sent an event or touched the tray.
  EXPECT_TRUE(f.emitter_.events().empty());
  EXPECT_EQ(f.tray_.calls, 0);
}

// A running recovery is not an error but an outcome of its own. The new place is dropped from both
// memory and disk, so a position the system forced on the window during a display change does not
// replace the stored one.
TEST(PersistPetPosition, WaitsForDisplayRecovery) {
  test::AppFixture f;
  app::Settings settings;
  settings.pet_position = app::PetWindowPosition{10, 20};
  app::AppState& state = f.manage(settings);
  (*state.display_recovery.lock())->active = true;
  EXPECT_EQ(*persist_pet_position(f.app(), state, 500, 600),
            PetPositionPersistOutcome::DeferredByRecovery);
  EXPECT_EQ(stored_position(state), (app::PetWindowPosition{10, 20}));
  EXPECT_FALSE(fs::exists(f.settings_file()));
}

TEST(PersistPetPosition, AFailedWriteOrAPoisonedLockKeepsTheOldPlace) {
  test::AppFixture f;
  app::Settings settings;
  settings.pet_position = app::PetWindowPosition{10, 20};
  app::AppState& state = f.manage(settings);
  // This makes the settings path itself a directory with an entry in it, so no file can be put
  // there and the write fails. The place in memory must then stay at 10, 20, or memory and disk
  // would disagree.
  fs::create_directories(f.settings_file() / "in-the-way");
  auto failed = persist_pet_position(f.app(), state, 500, 600);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(stored_position(state), (app::PetWindowPosition{10, 20}));

  fs::remove_all(f.settings_file());
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    // Each round gets its own fixture, so that exactly one lock is poisoned and the refusal can be
    // put down to that lock. The three rounds cover the writer lock, the recovery lock and the
    // settings lock.
    test::AppFixture g;
    app::AppState& poisoned = g.manage(settings);
    if (which == 0) {
      test::poison(poisoned.state_writer);
    } else if (which == 1) {
      test::poison(poisoned.display_recovery);
    } else {
      test::poison(poisoned.settings);
    }
    auto refused = persist_pet_position(g.app(), poisoned, 500, 600);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), core::kPoisonedLock);
    // Whichever lock is poisoned, the call gives up without leaving a file behind.
    EXPECT_FALSE(fs::exists(g.settings_file()));
  }
}

// A desktop with a plain monitor and a denser one (factor 2) to its left.
class RestoreFrozen : public testing::Test {
protected:
  // The base state for the restore tests: settings at their defaults, two monitors, and a pet
  // window at (300, 300) on the plain one. The monitor members are already initialised when this
  // body runs, so they can be handed over here.
  RestoreFrozen() : state_(f_.manage(app::Settings{})) {
    f_.desktop_.set_monitors({plain_, dense_}, 0);
    test::FakeWindow pet;
    pet.position = {300, 300};
    f_.desktop_.add_window("pet", pet);
    // No window call may run with one of the window code's locks held.
    f_.desktop_.on_call = [this](std::string_view call) {
      EXPECT_TRUE(test::window_locks_free(state_)) << call;
    };
  }

  // The log of window changes that went through. It grows over a whole test, so a later step looks
  // at its last entry or its length; a refused move leaves no entry.
  std::vector<std::string> moves() const { return f_.desktop_.changes(); }

  // The order of these members matters: state_ refers to what f_ manages, so f_ must be
  // constructed first and destroyed last.
  test::AppFixture f_;
  app::AppState& state_;
  // Each monitor has its full bounds, then its work area, then its factor, with rectangles as x,
  // y, width, height in pixels. The plain work area runs from y 32 to 1080, the dense one from y
  // 50 to 1800.
  platform::Monitor plain_ = monitor("plain", {0, 0, 1920, 1080}, {0, 32, 1920, 1048}, 1);
  platform::Monitor dense_ = monitor("dense", {-2880, 0, 2880, 1800}, {-2880, 50, 2880, 1750}, 2);
};

TEST_F(RestoreFrozen, PutsTheStageExactlyOnAFrozenPointThatStillExists) {
  // Some of the stage lies left of the dense monitor: the frozen point holds anyway.
  auto restored = restore_frozen_pet_position(f_.app(), state_, -2900, 100);
  // The result tells whether the frozen point was used. The window goes to -76 because the stage
  // starts 88 points below its top, which is 176 pixels at the dense monitor's factor 2: 100 - 176
  // = -76.
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_TRUE(*restored);
  EXPECT_EQ(moves(), std::vector<std::string>{"set_position pet -2900,-76"});
}

TEST_F(RestoreFrozen, UsesTheLayoutOfTheSettingsScaleInTheCurrentMode) {
  (*state_.settings.lock())->pet_scale = 0.5;
  **state_.skill_tutorial_pet_scale.lock() = 1.8; // not used here
  state_.skill_tutorial_open = true;
  // The window stays 292 wide while the stage shrinks to 146, so the stage is centred at (292 -
  // 146) / 2 = 73. The window therefore goes to 500 - 73 = 427 and 500 - 88 = 412.
  ASSERT_TRUE(*restore_frozen_pet_position(f_.app(), state_, 500, 500));
  // Tutorial layout at 0.5 on a factor-1 monitor: the stage at (73, 88) in the window.
  EXPECT_EQ(moves(), std::vector<std::string>{"set_position pet 427,412"});
}

TEST_F(RestoreFrozen, PullsAHalfVisiblePetInsideWhenItsMonitorIsGone) {
  f_.desktop_.window("pet").position = {1800, 500}; // stage 1800…2092: half off the left one
  f_.desktop_.set_monitors({plain_}, 0);
  // The frozen point (3000, 300) is on no monitor now, so the pet's present place is corrected
  // instead. The stage is 292 wide and must end at 1920, which gives x = 1920 - 292 = 1628; its
  // height range already fits, so y stays 500.
  auto restored = restore_frozen_pet_position(f_.app(), state_, 3000, 300);
  ASSERT_TRUE(restored.ok()) << restored.error();
  // False means that the frozen point was not used, not that nothing moved: the window was moved
  // here all the same.
  EXPECT_FALSE(*restored);
  EXPECT_EQ(moves(), std::vector<std::string>{"set_position pet 1628,500"});

  // Already inside: nothing moves.
  EXPECT_FALSE(*restore_frozen_pet_position(f_.app(), state_, 3000, 300));
  EXPECT_EQ(moves().size(), 1U);
}

TEST_F(RestoreFrozen, SendsAPetOffEveryMonitorToTheDefaultPlace) {
  f_.desktop_.window("pet").position = {-4000, 500};
  test::FakeWindow main;
  // The main window's monitor decides the default place. The stage, 584 pixels wide and high
  // there, keeps 80 pixels (40 points) from the right and bottom of the work area: 0 - 80 - 584 =
  // -664 and 1800 - 80 - 584 = 1136.
  main.position = {-2000, 400};
  f_.desktop_.add_window("main", main);
  // The frozen point lies on no monitor either.
  ASSERT_FALSE(*restore_frozen_pet_position(f_.app(), state_, 9000, 9000));
  // The main window's (dense) monitor: stage at (-664, 1136), window 176 pixels higher.
  EXPECT_EQ(moves(), std::vector<std::string>{"set_position pet -664,960"});

  f_.desktop_.remove_window("main");
  f_.desktop_.window("pet").position = {-4000, 500};
  ASSERT_FALSE(*restore_frozen_pet_position(f_.app(), state_, 9000, 9000));
  // Without a main window the plain monitor is used, with the same 40 points of margin: 1920 - 40
  // - 292 = 1588, and 1080 - 40 - 292 = 748 for the stage, less 88 for the window's top.
  EXPECT_EQ(moves().back(), "set_position pet 1588,660");

  // With no monitor at all the pet stays where it is.
  f_.desktop_.set_monitors({}, std::nullopt);
  ASSERT_FALSE(*restore_frozen_pet_position(f_.app(), state_, 9000, 9000));
  EXPECT_EQ(moves().size(), 2U);
}

TEST_F(RestoreFrozen, AnUnreadablePetPositionGoesToTheDefaultPlace) {
  f_.desktop_.window("pet").read_error = "position unavailable";
  // A position that can't be read is handled like one off every monitor, not as an error. There is
  // no main window here, so the place is again the one on the plain monitor.
  ASSERT_FALSE(*restore_frozen_pet_position(f_.app(), state_, 9000, 9000));
  EXPECT_EQ(moves(), std::vector<std::string>{"set_position pet 1588,660"});
}

// The faults build up from step to step, so each expected error also shows which step comes first.
TEST_F(RestoreFrozen, Failures) {
  f_.desktop_.window("pet").move_error = "move refused";
  auto refused = restore_frozen_pet_position(f_.app(), state_, 500, 500);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "move refused");

  f_.desktop_.primary_error = "no primary";
  // With both the pet and the frozen point off every monitor, and no main window, the default
  // place needs the primary monitor. Its error comes back before the move, which would still be
  // refused, is tried.
  f_.desktop_.window("pet").position = {-4000, 500};
  refused = restore_frozen_pet_position(f_.app(), state_, 9000, 9000);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no primary");

  f_.desktop_.monitors_error = "monitors unavailable";
  refused = restore_frozen_pet_position(f_.app(), state_, 500, 500);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "monitors unavailable");

  // The monitor error is cleared so that it can't answer in place of the missing window.
  f_.desktop_.monitors_error.reset();
  f_.desktop_.remove_window("pet");
  refused = restore_frozen_pet_position(f_.app(), state_, 500, 500);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "pet window not found");
  EXPECT_TRUE(moves().empty());

  // The hook checks the window code's locks on each desktop call, so it is taken off before one of
  // them is poisoned.
  f_.desktop_.on_call = nullptr;
  test::poison(state_.settings);
  refused = restore_frozen_pet_position(f_.app(), state_, 500, 500);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), core::kPoisonedLock);
}

// Putting the pet back where a wellness break found it: the page names the window's top-left in
// its screen points.
class ReturnPetWindow : public RestoreFrozen {
protected:
  std::optional<app::PetWindowPosition> stored() { return stored_position(state_); }
};

TEST_F(ReturnPetWindow, MovesTheWindowBackAndStoresWhereItsStageNowIs) {
  // The arguments name the window's top-left in points, unlike the restore above, which takes the
  // stage's place in pixels. What gets stored is still the stage in pixels.
  auto moved = return_pet_window_to(f_.app(), state_, 120, 200);
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(*moved);
  EXPECT_EQ(moves(), std::vector<std::string>{"set_position pet 120,200"});
  // Compact layout at scale 1: the stage sits 88 points below the window's top.
  EXPECT_EQ(stored(), (app::PetWindowPosition{120, 288}));
  EXPECT_EQ(file_position(f_), (app::PetWindowPosition{120, 288}));

  // There already: nothing moves.
  EXPECT_FALSE(*return_pet_window_to(f_.app(), state_, 120, 200));
  EXPECT_EQ(moves().size(), 1U);

  // On the dense monitor a point is two pixels.
  f_.desktop_.window("pet").scale_factor = 2;
  // The window's own factor converts the points: -1000 and 300 become -2000 and 600. The stage
  // then lies 88 × 2 = 176 pixels lower, so 776 is stored.
  EXPECT_TRUE(*return_pet_window_to(f_.app(), state_, -1000, 300));
  EXPECT_EQ(moves().back(), "set_position pet -2000,600");
  EXPECT_EQ(stored(), (app::PetWindowPosition{-2000, 776}));
}

TEST_F(ReturnPetWindow, LeavesThePetWhereTheDesktopPutItWhenSomethingElseHoldsIt) {
  using Phase = app::PetWindowOperationPhase;
  struct Case {
    const char* name;
    double x;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a drag", 120, [this] { (*state_.pet_window_operation.lock())->phase = Phase::Dragging; }},
      {"a window update", 120,
       [this] { (*state_.pet_window_operation.lock())->phase = Phase::Updating; }},
      {"a display recovery", 120, [this] { (*state_.display_recovery.lock())->active = true; }},
      // The stage would lie right of the only monitor left.
      {"a place no monitor shows", 2500, [this] { f_.desktop_.set_monitors({plain_}, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (*state_.pet_window_operation.lock())->phase = Phase::Idle;
    (*state_.display_recovery.lock())->active = false;
    // Phase, recovery and monitors are put back before each case, so that a single obstacle is in
    // force when the call is made.
    f_.desktop_.set_monitors({plain_, dense_}, 0);
    c.arrange();
    auto moved = return_pet_window_to(f_.app(), state_, c.x, 200);
    ASSERT_TRUE(moved.ok()) << moved.error();
    // Being held back is a normal answer of false, not an error, so a caller can tell it from a
    // failed move.
    EXPECT_FALSE(*moved);
  }
  EXPECT_TRUE(moves().empty());
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(ReturnPetWindow, Failures) {
  auto refused = return_pet_window_to(f_.app(), state_, std::nan(""), 200);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "the pet's place must be a finite point");

  f_.desktop_.window("pet").move_error = "move refused";
  refused = return_pet_window_to(f_.app(), state_, 120, 200);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "move refused");
  // The place is stored after the move has succeeded; a refused move must not leave a place on
  // record where the window is not.
  EXPECT_EQ(stored(), std::nullopt);

  f_.desktop_.remove_window("pet");
  refused = return_pet_window_to(f_.app(), state_, 120, 200);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "pet window not found");

  f_.desktop_.on_call = nullptr;
  test::poison(state_.pet_window_operation);
  refused = return_pet_window_to(f_.app(), state_, 120, 200);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), core::kPoisonedLock);
}

} // namespace
} // namespace zorlan::windows
