// The pet's show/hide decision over every input, the user's switch and the reassertion.

#include "app/settings_json.h"
#include "app/settings_store.h"
#include "pet_window_fixture.h"
#include "state_helpers.h"
#include "windows/pet_visibility.h"

#include <functional>
#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {

using platform::PhysicalPosition;
using platform::PhysicalRect;

// A desktop with the pet window (hidden unless asked), a local pet, and the pet switched on.
class Desktop : public test::PetWindowFixture {
public:
  // Visibility is set on the fake window after the fixture has set up the pet, and before any
  // decision runs. A test thus chooses the starting state without going through the code under
  // test.
  explicit Desktop(bool pet_visible = false) : state_(&manage_with_local_pet()) {
    desktop_.window("pet").visible = pet_visible;
  }
  app::AppState& state() { return *state_; }

  // Runs the decision and then drains the fake main thread, because a show is only queued and
  // visible() would still report the old state. The queue is drained after a failed decision too,
  // so a test can check that nothing was shown. Tests that need a show to stay queued call the
  // inner function directly.
  core::Result<app::Settings> decide(bool skip_prepare = true, bool wellness_handoff = false) {
    auto decided =
        sync_pet_window_visibility_inner(app(), state(), hooks_, skip_prepare, wellness_handoff);
    desktop_.manual_main_thread().run_pending(); // the queued show
    return decided;
  }
  bool visible() { return desktop_.window("pet").visible; }
  bool click_through() { return desktop_.window("pet").ignores_cursor; }
  void present() {
    (*state().pet_renderer_readiness.lock())->presented =
        app::PetRendererMark{{"mochi", "0123abcd"}, 1};
  }

private:
  app::AppState* state_;
};

// Each row runs from a hidden and from a visible pet and must end the same way, so these outcomes
// depend on the inputs and not on the earlier window state.
TEST(PetVisibilityDecision, EveryInputHasItsSay) {
  using Arrange = std::function<void(Desktop&)>;
  struct Case {
    const char* name;
    Arrange arrange;
    bool shown;
    bool click_through;
  };
  // Captures by copy, since the parameters are gone by the time the table loop calls the returned
  // function.
  const auto gate = [](std::string mode, bool showing, bool retired) {
    return [=](Desktop& d) {
      auto screensaver = d.state().screensaver.lock();
      (*screensaver)->mode = mode;
      (*screensaver)->is_showing = showing;
      (*screensaver)->screensaver_pet_retired = retired;
    };
  };
  // In these rows a hidden pet ends up click-through. A shown one takes the cursor only after a
  // presented frame, with an active skill cursor, or with input ready while the skill menu is
  // open. A move-in hides the pet only when its target is the active one: "mochi" hides it and
  // "other" does not.
  const Case cases[] = {
      {"shown before a frame is presented", [](Desktop&) {}, true, true},
      {"presented", [](Desktop& d) { d.present(); }, true, false},
      {"input ready alone", [](Desktop& d) { d.state().pet_input_ready = true; }, true, true},
      {"input ready with the skill menu open",
       [](Desktop& d) {
         // Both flags are needed: the row above sets input ready alone and the pet stays
         // click-through.
         d.state().pet_input_ready = true;
         d.state().skill_menu_open = true;
       },
       true, false},
      {"skill cursor", [](Desktop& d) { d.state().skill_cursor_active = true; }, true, false},
      {"switched off", [](Desktop& d) { (*d.state().settings.lock())->pet_enabled = false; }, false,
       true},
      {"no pet anywhere", [](Desktop& d) { (*d.state().settings.lock())->pets.clear(); }, false,
       true},
      {"only the account's pets",
       [](Desktop& d) {
         (*d.state().settings.lock())->pets.clear();
         // The local list is emptied first, so the single cached entry is the only reason left to
         // show a pet. Without it this would be the "no pet anywhere" row, which hides.
         pets::UserPetCacheRuntime runtime{"uid-1", {}};
         runtime.cache.user_pets.push_back(pets::CachedServerPet{});
         **d.state().user_pet_cache.lock() = runtime;
       },
       true, true},
      {"timed away", [](Desktop& d) { **d.state().skill_away_request.lock() = "away-1"; }, false,
       true},
      {"Ask panel",
       [](Desktop& d) {
         d.state().desktop_overlays.report(app::desktop_overlays::OverlayKind::AskVisible, true);
       },
       false, true},
      {"reminder card",
       [](Desktop& d) {
         d.state().desktop_overlays.report(app::desktop_overlays::OverlayKind::ReminderDemand,
                                           true);
       },
       false, true},
      {"assistant tutorial", [](Desktop& d) { d.state().assistant_tutorial_active = true; }, false,
       true},
      {"moving in",
       [](Desktop& d) {
         **d.state().pet_move_in_target.lock() = app::PetMoveInPresentationTarget{"mochi", 4};
       },
       false, true},
      {"another pet moving in",
       [](Desktop& d) {
         **d.state().pet_move_in_target.lock() = app::PetMoveInPresentationTarget{"other", 4};
       },
       true, true},
      {"screensaver retired the pet", gate("screensaver", false, true), false, true},
      {"wellness not showing", gate("wellness", false, false), true, true},
  };
  for (const Case& c : cases) {
    for (const bool was_visible : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (was_visible ? ", was visible" : ", was hidden"));
      // A new desktop for every pair, because the arrangements change shared state and are not
      // undone.
      Desktop d(was_visible);
      c.arrange(d);
      auto decided = d.decide();
      ASSERT_TRUE(decided.ok()) << decided.error();
      EXPECT_EQ(d.visible(), c.shown);
      EXPECT_EQ(d.click_through(), c.click_through);
    }
  }
}

// With the wellness screen showing, the decision succeeds but leaves the pet as it found it,
// hidden or visible. Comparing the change log as well catches a call that sets a window to the
// value it already has.
TEST(PetVisibilityDecision, APreservingGateTouchesNoWindow) {
  for (const bool was_visible : {false, true}) {
    SCOPED_TRACE(was_visible);
    Desktop d(was_visible);
    {
      // The inner braces release the screensaver lock before decide runs, so the decision can read
      // that state.
      auto screensaver = d.state().screensaver.lock();
      (*screensaver)->mode = "wellness";
      (*screensaver)->is_showing = true;
    }
    const auto before = d.desktop_.changes();
    ASSERT_TRUE(d.decide().ok());
    EXPECT_EQ(d.visible(), was_visible);
    EXPECT_EQ(d.desktop_.changes(), before);
  }
}

// Passes skip_prepare as false so that placement takes part. The stored place and the window
// position differ by 88 in y: a window at (500, 300) is remembered as {500, 388}, and a saved
// {800, 500} brings the window back at (800, 412).
TEST(PetVisibilityDecision, AHiddenPetIsPlacedBeforeItShowsAndAVisibleOneNeverMoves) {
  Desktop hidden;
  ASSERT_TRUE(hidden.decide(/*skip_prepare=*/false).ok());
  EXPECT_TRUE(hidden.visible());
  // The window's own stage point was on the desktop, so it stays; it is now remembered.
  EXPECT_EQ(hidden.desktop_.window("pet").position, PhysicalPosition(500, 300));
  EXPECT_EQ(app::current_settings(hidden.state())->pet_position,
            (app::PetWindowPosition{500, 388}));

  Desktop shown(/*pet_visible=*/true);
  (*shown.state().settings.lock())->pet_position = app::PetWindowPosition{40, 40};
  ASSERT_TRUE(shown.decide(/*skip_prepare=*/false).ok());
  // The saved {40, 40} is ignored because the pet was already visible. The loop below allows
  // nothing but cursor calls, which also rules out a move away and back.
  EXPECT_EQ(shown.desktop_.window("pet").position, PhysicalPosition(500, 300));
  for (const std::string& change : shown.desktop_.changes()) {
    EXPECT_TRUE(change.starts_with("set_ignore_cursor_events")) << change;
  }

  // A saved place is where a hidden pet comes back.
  Desktop saved;
  (*saved.state().settings.lock())->pet_position = app::PetWindowPosition{800, 500};
  ASSERT_TRUE(saved.decide(/*skip_prepare=*/false).ok());
  EXPECT_EQ(saved.desktop_.window("pet").position, PhysicalPosition(800, 412));
}

TEST(PetVisibilityDecision, AHideWinsOverAShowStillQueued) {
  Desktop d;
  // Called directly because decide would drain the queue and show the pet at once. Here the show
  // is still waiting when the second call decides to hide, and the queue runs only after both.
  ASSERT_TRUE(sync_pet_window_visibility_inner(d.app(), d.state(), d.hooks_, true, false).ok());
  (*d.state().settings.lock())->pet_enabled = false;
  ASSERT_TRUE(sync_pet_window_visibility_inner(d.app(), d.state(), d.hooks_, true, false).ok());
  d.desktop_.manual_main_thread().run_pending();
  EXPECT_FALSE(d.visible());
  // No raise was recorded, so the stale show did not reach the surface, rather than showing the
  // pet for a moment and being undone.
  EXPECT_EQ(d.surface_.raises, 0);
}

// The options are checked after an ordinary decision from hidden, with full screen set beforehand
// as a change that has to be reversed.
TEST(PetVisibilityDecision, AHiddenPetGetsItsPanelOptionsBackBeforeItShows) {
  Desktop d;
  test::FakeWindow& pet = d.desktop_.window("pet");
  pet.fullscreen = true; // a window manager made it so while it was away
  ASSERT_TRUE(d.decide().ok());
  EXPECT_TRUE(d.visible());
  EXPECT_FALSE(pet.decorated);
  EXPECT_TRUE(pet.always_on_top);
  EXPECT_FALSE(pet.shadow);
  EXPECT_TRUE(pet.all_workspaces);
  EXPECT_FALSE(pet.fullscreen);
  EXPECT_EQ(pet.background, (platform::Color{0, 0, 0, 0}));

  // The shadow is only asked for; a window that cannot leave full screen is not shown.
  Desktop refused;
  // call_errors makes one named call on one window fail. A failed shadow call is tolerated and the
  // pet still appears.
  refused.desktop_.call_errors["set_shadow pet"] = "no compositor";
  ASSERT_TRUE(refused.decide().ok());
  EXPECT_TRUE(refused.visible());
  Desktop stuck;
  // Leaving full screen is required: the error comes back word for word and the pet is still
  // hidden once the queue has been drained.
  stuck.desktop_.call_errors["set_fullscreen pet"] = "state refused";
  auto failed = stuck.decide();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "state refused");
  EXPECT_FALSE(stuck.visible());
}

// A missing window and a poisoned writer lock both come back as errors in the result, each with
// its own constant, so callers can tell them apart.
TEST(PetVisibilityDecision, FailuresAreAnswered) {
  Desktop missing;
  missing.desktop_.remove_window("pet");
  auto no_window = missing.decide();
  ASSERT_FALSE(no_window.ok());
  EXPECT_EQ(no_window.error(), kPetWindowNotFound);

  Desktop poisoned;
  test::poison(poisoned.state().pet_visibility_writer);
  auto writer = poisoned.decide();
  ASSERT_FALSE(writer.ok());
  EXPECT_EQ(writer.error(), core::kPoisonedLock);
}

// The two halves differ only in the hand-off flag. With it the pet is placed below the
// "screensaver" window and is not raised, so it does not cover the presentation. Without it the
// same state leaves the pet hidden and its stacking untouched.
TEST(PetVisibilityDecision, ComesBackBelowAWellnessPresentationOnItsHandoff) {
  Desktop d;
  d.desktop_.add_window("screensaver");
  {
    auto screensaver = d.state().screensaver.lock();
    (*screensaver)->mode = "wellness";
    (*screensaver)->wellness_presented = true;
  }
  ASSERT_TRUE(d.decide(true, /*wellness_handoff=*/true).ok());
  EXPECT_EQ(d.surface_.lowered_below, "screensaver");
  EXPECT_EQ(d.surface_.raises, 0);

  // Without the hand-off flag the presented wellness screen preserves the pet as it is.
  Desktop other;
  other.desktop_.add_window("screensaver");
  {
    auto screensaver = other.state().screensaver.lock();
    (*screensaver)->mode = "wellness";
    (*screensaver)->wellness_presented = true;
  }
  ASSERT_TRUE(other.decide().ok());
  EXPECT_FALSE(other.visible());
  EXPECT_TRUE(other.surface_.lowered_below.empty());
}

// Starts from an enabled pet, so the hide and the three toggles each change the setting: off, on,
// off, on. Every step is checked in the returned settings, on the window and in the file read back
// from disk.
TEST(PetSwitch, ShowHideAndToggleSaveTellAndDecide) {
  Desktop d;
  auto hidden = hide_pet_inner(d.app(), d.state(), d.hooks_);
  ASSERT_TRUE(hidden.ok()) << hidden.error();
  d.desktop_.manual_main_thread().run_pending();
  EXPECT_FALSE(hidden->pet_enabled);
  EXPECT_FALSE(d.visible());
  EXPECT_FALSE(app::parse_settings(test::read_text(d.settings_file()))->pet_enabled);

  for (const bool expected : {true, false, true}) {
    SCOPED_TRACE(expected);
    auto toggled = toggle_pet_inner(d.app(), d.state(), d.hooks_);
    ASSERT_TRUE(toggled.ok()) << toggled.error();
    d.desktop_.manual_main_thread().run_pending();
    EXPECT_EQ(toggled->pet_enabled, expected);
    EXPECT_EQ(d.visible(), expected);
    EXPECT_EQ(app::parse_settings(test::read_text(d.settings_file()))->pet_enabled, expected);
  }
  // One hide and three toggles make four tray calls and four events, one of each per change. The
  // last toggle switched the pet on, which is why the final payload carries true.
  EXPECT_EQ(d.tray_.calls, 4);
  const auto events = d.emitter_.events();
  ASSERT_EQ(events.size(), 4U);
  EXPECT_EQ(events.back().event, "settings://changed");
  EXPECT_NE(events.back().payload.find(R"("petEnabled":true)"), std::string::npos);
}

// Compares two ways of showing a pet that is already enabled. show_pet_window tells nobody, while
// show_pet_inner saves and announces although the switch does not change.
TEST(PetSwitch, ShowingAnEnabledPetWritesOnlyWhenAsked) {
  Desktop d;
  ASSERT_TRUE(show_pet_window(d.app(), d.state(), d.hooks_).ok());
  // Only the place the pet was shown at is stored: no settings change, nobody told.
  EXPECT_TRUE(d.emitter_.events().empty());
  EXPECT_EQ(d.tray_.calls, 0);
  d.desktop_.manual_main_thread().run_pending();
  EXPECT_TRUE(d.visible());

  // Deleting the file makes its return proof that the next call wrote it, whatever had been stored
  // before.
  std::filesystem::remove(d.settings_file());
  ASSERT_TRUE(show_pet_inner(d.app(), d.state(), d.hooks_).ok());
  EXPECT_TRUE(std::filesystem::exists(d.settings_file()));
  EXPECT_EQ(d.emitter_.events().size(), 1U);
  EXPECT_EQ(d.tray_.calls, 1);
}

// The refresh is skipped in just one of the three combinations tried: flag clear and window hidden
// refreshes, flag set and window hidden does not, flag set and window visible does. The counter
// therefore goes 1, 1, 2.
TEST(PetSwitch, TheAskStateIsRefreshedUnlessItsPanelIsClosing) {
  Desktop d;
  d.desktop_.add_window("ask");
  ASSERT_TRUE(sync_pet_window_visibility(d.app(), d.state(), d.hooks_).ok());
  EXPECT_EQ(d.hooks_.ask_refreshes, 1);
  // Hidden with its flag still set: the Ask panel is closing.
  d.state().desktop_overlays.report(app::desktop_overlays::OverlayKind::AskVisible, true);
  ASSERT_TRUE(sync_pet_window_visibility(d.app(), d.state(), d.hooks_).ok());
  EXPECT_EQ(d.hooks_.ask_refreshes, 1);
  d.desktop_.window("ask").visible = true;
  ASSERT_TRUE(sync_pet_window_visibility(d.app(), d.state(), d.hooks_).ok());
  EXPECT_EQ(d.hooks_.ask_refreshes, 2);
}

// Removes one obstacle at a time from a visible pet: first no frame is presented, then the Ask
// panel is up, then neither holds. A held-back reassertion still succeeds, so the raise count is
// what tells the steps apart.
TEST(PetReassert, BringsAPresentedPetForwardOnlyWhenNothingHoldsItBack) {
  Desktop d(/*pet_visible=*/true);
  ASSERT_TRUE(reassert_pet_window_if_expected(d.app(), d.state()).ok());
  d.desktop_.manual_main_thread().run_pending();
  EXPECT_EQ(d.surface_.raises, 0) << "no frame presented yet";

  d.present();
  d.state().desktop_overlays.report(app::desktop_overlays::OverlayKind::AskVisible, true);
  ASSERT_TRUE(reassert_pet_window_if_expected(d.app(), d.state()).ok());
  d.desktop_.manual_main_thread().run_pending();
  EXPECT_EQ(d.surface_.raises, 0) << "the Ask panel owns the desktop";

  d.state().desktop_overlays.report(app::desktop_overlays::OverlayKind::AskVisible, false);
  // Copies the log so that the loop below looks only at entries added by this reassertion. The
  // earlier steps raised nothing, so a count of 1 belongs to this call alone.
  const auto before = d.desktop_.changes();
  ASSERT_TRUE(reassert_pet_window_if_expected(d.app(), d.state()).ok());
  d.desktop_.manual_main_thread().run_pending();
  EXPECT_EQ(d.surface_.raises, 1);
  // Only the workspace hint is set again: no hide, resize or click-through change.
  for (std::size_t i = before.size(); i < d.desktop_.changes().size(); ++i) {
    EXPECT_TRUE(d.desktop_.changes()[i].starts_with("set_visible_on_all_workspaces"))
        << d.desktop_.changes()[i];
  }
}

} // namespace
} // namespace zorlan::windows
