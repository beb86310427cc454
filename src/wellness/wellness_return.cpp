/*
 * Ends a wellness break and brings the pet back. hide_wellness_generation closes the break: one
 * that was never presented loses its overlay and regains a retired pet in the same call, while a
 * presented one keeps the overlay until a hand-off has shown the pet beneath it, waited, and
 * hidden the overlay in finish_handoff. The writer lock is taken before the screensaver lock, and
 * the latter is dropped around window calls. To notice a change made meanwhile, the token is
 * advanced under that lock and compared when it is retaken.
 */
#include "wellness/wellness_return.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/guarded.h"
#include "wellness/pet_retirement.h"
#include "windows/pet_placement.h"
#include "windows/pet_visibility.h"

namespace zorlan::wellness {
namespace {

using app::FullscreenHideOutcome;

// A presented break that ended and whose pet has not come back yet.
bool return_pending(const app::ScreensaverState& s, std::uint64_t generation) {
  return !s.is_showing && s.mode == "wellness" && s.wellness_presented &&
         s.generation == generation;
}

// Clears the break's flags only if the token is still the caller's. With wellness_presented gone
// return_pending turns false, so a second hand-off for the same generation finds nothing to do.
bool complete_wellness_restore_state(app::ScreensaverState& s, std::uint64_t generation,
                                     std::uint64_t token) {
  if (s.token != token || !return_pending(s, generation)) {
    return false;
  }
  s.wellness_presentation_started = false;
  s.wellness_presented = false;
  s.screensaver_pet_retired = false;
  return true;
}

// The pet at its current frame, ordered just below the overlay; the caller holds the writer.
core::Status show_pet_below_overlay(const OverlayContext& o) {
  auto shown = windows::sync_pet_window_visibility_inner_with_writer_held(
      o.app, o.state(), o.pet_hooks, /*skip_prepare=*/true, /*wellness_handoff=*/true);
  return shown ? core::Status{} : core::Status(core::err(shown.error()));
}

// A new break that has already retired the pet.
bool new_break_retired_pet(app::AppState& state) {
  auto s = state.screensaver.lock();
  return s && (*s)->is_showing && (*s)->mode == "wellness" && (*s)->screensaver_pet_retired;
}

// Second half of the hand-off, run after the wait. It trusts nothing from the first half and
// checks the pending return again, since another hand-off or a new break may have come in between.
void finish_handoff(const OverlayContext& o, std::uint64_t g, const HandoffDone& done) {
  platform::WindowSystem& windows = o.app.window_system();
  auto writer = o.state().pet_visibility_writer.lock();
  if (!writer) {
    done(core::err(core::kPoisonedLock));
    return;
  }
  // Stays 0 when the return is no longer pending, which the branch below tests.
  std::uint64_t t2 = 0;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      done(core::err(core::kPoisonedLock));
      return;
    }
    if (return_pending(**s, g)) {
      t2 = app::advance_token(**s);
    }
  }
  if (t2 == 0) {
    // The first half already showed the pet, so a new break that counts it as retired needs it
    // hidden again.
    if (new_break_retired_pet(o.state())) {
      if (auto hidden = hide_pet_window(o.app, o.state()); !hidden) {
        done(core::err(hidden.error()));
        return;
      }
    }
    done(false);
    return;
  }
  if (!windows.has_window(kScreensaverLabel)) {
    done(core::err("screensaver window not found during Wellness restore"));
    return;
  }
  // The overlay goes before the flags are cleared: if hiding fails, the return stays pending and a
  // later hand-off can try again.
  if (auto hidden = windows.hide(kScreensaverLabel); !hidden) {
    done(core::err(hidden.error()));
    return;
  }
  bool completed = false;
  if (auto s = o.state().screensaver.lock()) {
    completed = complete_wellness_restore_state(**s, g, t2);
  }
  writer.reset();
  done(completed);
}

} // namespace

// Checks the state and advances the token, hides the overlay if the break was not presented, then
// checks again before recording the end.
core::Result<FullscreenHideOutcome> hide_wellness_generation(const OverlayContext& o,
                                                             std::uint64_t g) {
  platform::WindowSystem& windows = o.app.window_system();
  auto writer = o.state().pet_visibility_writer.lock();
  if (!writer) {
    return core::err(core::kPoisonedLock);
  }
  bool presented = false;
  std::uint64_t t = 0;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    app::ScreensaverState& r = **s;
    if (r.generation != g) {
      return FullscreenHideOutcome::StaleGeneration;
    }
    if (r.mode != "wellness") {
      return FullscreenHideOutcome::WrongMode;
    }
    if (r.is_showing) {
      // A break no longer showing passes only if its pet is still retired and it was never
      // presented. That is the state left below by a failed pet return, so calling again retries
      // it.
      presented = r.wellness_presented;
    } else if (!r.screensaver_pet_retired || r.wellness_presented) {
      return FullscreenHideOutcome::AlreadyHidden;
    }
    t = app::advance_token(r);
  }
  // A presented break keeps the overlay up for the pet's return below it.
  if (!presented && windows.has_window(kScreensaverLabel)) {
    if (auto hidden = windows.hide(kScreensaverLabel); !hidden) {
      return core::err(hidden.error());
    }
  }
  bool pet_returns = false;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    app::ScreensaverState& r = **s;
    // The screensaver lock was free during the hide, so the break may have been replaced or
    // presented since; its state is then left alone.
    if (r.generation != g || r.token != t || r.mode != "wellness" ||
        r.wellness_presented != presented) {
      return FullscreenHideOutcome::Fenced;
    }
    // Read before the flag is cleared further down.
    pet_returns = !presented && r.screensaver_pet_retired;
    // For a presented break wellness_presented stays set, and together with this it makes
    // return_pending true.
    r.is_showing = false;
    r.ends_at_ms = 0;
    r.screensaver_presentation_started = false;
    r.screensaver_presented = false;
    if (!presented) {
      r.wellness_presentation_started = false;
      r.screensaver_pet_retired = false;
    }
  }
  writer.reset();
  if (presented) {
    // If the page's hand-off finished first, say 1 s after the end, this one at 6 s finds no
    // pending return and changes nothing.
    o.timers.schedule(kWellnessRestoreFallback, [o, g] {
      complete_wellness_window_handoff(o, g, [](const core::Result<bool>&) {});
    });
  } else if (pet_returns) {
    if (auto back = windows::sync_pet_window_visibility(o.app, o.state(), o.pet_hooks); !back) {
      if (auto s = o.state().screensaver.lock()) {
        app::ScreensaverState& r = **s;
        if (r.generation == g && r.mode == "wellness" && !r.is_showing && !r.wellness_presented) {
          // Marks the pet as retired again, so that a repeated call does not stop at
          // AlreadyHidden.
          r.screensaver_pet_retired = true;
        }
      }
      return core::err(back.error());
    }
  }
  o.app.tray().update_tray_labels();
  app::emit_screensaver_state(o.app, o.state());
  return FullscreenHideOutcome::Accepted;
}

// Shows the pet below the overlay but leaves the overlay and the flags as they are, so the return
// stays pending for the hand-off to complete.
core::Status prepare_pet_return_after_wellness(const OverlayContext& o, std::uint64_t g) {
  platform::WindowSystem& windows = o.app.window_system();
  auto writer = o.state().pet_visibility_writer.lock();
  if (!writer) {
    return core::err(core::kPoisonedLock);
  }
  std::uint64_t t = 0;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    if (!return_pending(**s, g)) {
      return {};
    }
    t = app::advance_token(**s);
  }
  if (auto shown = show_pet_below_overlay(o); !shown) {
    return shown;
  }
  bool still = false;
  if (auto s = o.state().screensaver.lock()) {
    still = (*s)->token == t && return_pending(**s, g);
  }
  // A new break that retired the pet while it was being shown wins: the pet is hidden again, and
  // the call still succeeds.
  if (!still && windows.has_window(windows::kPetWindowLabel) && new_break_retired_pet(o.state())) {
    (void)hide_pet_window(o.app, o.state());
  }
  return {};
}

void restore_pet_after_wellness(const OverlayContext& o, std::optional<std::uint64_t> generation,
                                HandoffDone done) {
  std::optional<std::uint64_t> current;
  if (auto s = o.state().screensaver.lock()) {
    const app::ScreensaverState& r = **s;
    // Without a generation the current one is compared with itself, so whichever return is pending
    // matches. With one, 4 against a current 5 answers false.
    if (return_pending(r, generation.value_or(r.generation))) {
      current = r.generation;
    }
  }
  if (!current) {
    done(false);
    return;
  }
  complete_wellness_window_handoff(o, *current, std::move(done));
}

// First half of the hand-off: shows the pet under the overlay, then schedules finish_handoff.
void complete_wellness_window_handoff(const OverlayContext& o, std::uint64_t g, HandoffDone done) {
  {
    auto writer = o.state().pet_visibility_writer.lock();
    if (!writer) {
      done(core::err(core::kPoisonedLock));
      return;
    }
    std::uint64_t t1 = 0;
    {
      auto s = o.state().screensaver.lock();
      if (!s) {
        done(core::err(core::kPoisonedLock));
        return;
      }
      if (!return_pending(**s, g)) {
        done(false);
        return;
      }
      t1 = app::advance_token(**s);
    }
    if (auto shown = show_pet_below_overlay(o); !shown) {
      done(core::err(shown.error()));
      return;
    }
    bool still = false;
    if (auto s = o.state().screensaver.lock()) {
      still = (*s)->token == t1 && return_pending(**s, g);
    }
    // The return was superseded while the pet was being shown, or the lock is poisoned; no second
    // half is scheduled.
    if (!still) {
      done(false);
      return;
    }
  }
  // The wait holds no lock; the continuation takes them again and checks afresh.
  o.timers.schedule(kWellnessHandoffWait,
                    [o, g, done = std::move(done)] { finish_handoff(o, g, done); });
}

} // namespace zorlan::wellness
