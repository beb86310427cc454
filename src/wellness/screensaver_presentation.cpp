/*
 * Takes an ordinary, non-wellness screensaver from preview through presentation to hiding.
 * preview_screensaver records a new generation with the overlay hidden, present_screensaver
 * retires the pet and shows the overlay, and the hide functions take it down and bring the pet
 * back. A generation stands for one presentation and a token for one operation on it; presenting
 * and hiding drop the state lock during window calls, then commit only if both still match. Where
 * both locks are held, pet_visibility_writer is taken before the screensaver lock, and it is
 * released before sync_pet_window_visibility runs.
 */
#include "wellness/screensaver_presentation.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/guarded.h"
#include "core/log.h"
#include "wellness/overlay_window.h"
#include "wellness/pet_retirement.h"
#include "wellness/wellness_return.h"
#include "windows/main_window_hooks.h"
#include "windows/pet_placement.h"
#include "windows/pet_visibility.h"

#include <fmt/format.h>

namespace zorlan::wellness {
namespace {

using app::FullscreenHideOutcome;
using app::ScreensaverPresentOutcome;

// Any mode other than "wellness" counts, including "preview".
bool ordinary_showing(const app::ScreensaverState& s) {
  return s.is_showing && s.mode != "wellness";
}

// Still this generation's presentation, and it was hidden meanwhile.
bool ended_meanwhile(app::AppState& state, std::uint64_t generation) {
  auto s = state.screensaver.lock();
  return s && (*s)->generation == generation && !(*s)->is_showing;
}

} // namespace

// Does nothing once another operation has taken a newer token, so a late cancel cannot wipe that
// operation's flags. is_showing stays set, which leaves the presentation open to another attempt.
void cancel_screensaver_presentation_state(app::ScreensaverState& s, std::uint64_t generation,
                                           std::uint64_t token) {
  if (s.generation == generation && s.token == token && ordinary_showing(s)) {
    s.screensaver_presentation_started = false;
    s.screensaver_presented = false;
    s.screensaver_pet_retired = false;
  }
}

core::Status preview_screensaver(const OverlayContext& o) {
  o.main_hooks.interrupt_assistant_tutorial();
  platform::WindowSystem& windows = o.app.window_system();
  // Held until the new state is recorded, so presenting or hiding, which take the same lock,
  // cannot run in the middle of the window setup.
  auto writer = o.state().pet_visibility_writer.lock();
  if (!writer) {
    return core::err(core::kPoisonedLock);
  }
  bool carried_retirement = false;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    // Checked before any window call, so a running wellness overlay is not reconfigured or hidden
    // by a refused preview.
    if ((*s)->is_showing && (*s)->mode == "wellness") {
      return core::err("wellness fullscreen is already showing");
    }
    // A preview replacing an ordinary presentation keeps its pet retired.
    carried_retirement = (*s)->is_showing && (*s)->screensaver_pet_retired;
  }
  if (!windows.has_window(kScreensaverLabel)) {
    return core::err("screensaver window not found");
  }
  if (auto configured = configure_overlay_window(windows); !configured) {
    return configured;
  }
  if (auto placed = place_foremost_overlay(windows); !placed) {
    return placed;
  }
  auto visible = windows.is_visible(kScreensaverLabel);
  if (!visible) {
    return core::err(visible.error());
  }
  // A replaced presentation may still be on screen. The overlay goes away here and returns only
  // when present_screensaver shows it.
  if (*visible) {
    if (auto hidden = windows.hide(kScreensaverLabel); !hidden) {
      return hidden;
    }
  }
  // The page drives the presentation: it must be there before the state announces it.
  if (auto loading = windows.ensure_page_loaded(kScreensaverLabel); !loading) {
    return loading;
  }
  std::uint64_t generation = 0;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    app::ScreensaverState& r = **s;
    r.is_showing = true;
    r.duration_seconds = 30;
    // The same span as duration_seconds, in milliseconds; the two must change together. The actual
    // hiding is timed separately by kScreensaverAutoHide below.
    r.ends_at_ms = app::saturating_end_ms(o.app.clock().wall_ms(), 30'000);
    r.event_id.reset();
    r.pet_id.clear();
    r.video_paths.clear();
    r.screensaver_presentation_started = false;
    r.screensaver_presented = false;
    // Carrying the mark over keeps the later hide responsible for bringing the pet back; clearing
    // it would lose that duty.
    r.screensaver_pet_retired = carried_retirement;
    r.wellness_presentation_released = false;
    r.wellness_presentation_started = false;
    r.wellness_presented = false;
    r.mode = "preview";
    // Timers and present calls that hold the earlier generation no longer match and give up.
    r.generation = app::next_generation(r.generation);
    app::advance_token(r);
    generation = r.generation;
  }
  // Released early so that the tray update and the state event run without the lock.
  writer.reset();
  o.app.tray().update_tray_labels();
  app::emit_screensaver_state(o.app, o.state());
  schedule_auto_hide(o, generation, kScreensaverAutoHide);
  return {};
}

// A request that no longer fits the state returns an outcome, while a failed lock or window call
// is usually an error. A failed pet hide is the exception: it is logged and reported as an
// outcome.
core::Result<ScreensaverPresentOutcome> present_screensaver(const OverlayContext& o,
                                                            std::uint64_t g) {
  platform::WindowSystem& windows = o.app.window_system();
  if (!windows.has_window(kScreensaverLabel)) {
    return core::err("screensaver window not found");
  }
  const bool pet_exists = windows.has_window(windows::kPetWindowLabel);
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
    app::ScreensaverState& r = **s;
    // Compared first, because the remaining flags mean something for this request only if they
    // belong to its generation.
    if (r.generation != g) {
      return ScreensaverPresentOutcome::StaleGeneration;
    }
    if (!r.is_showing) {
      return ScreensaverPresentOutcome::NotActive;
    }
    if (r.mode == "wellness") {
      return ScreensaverPresentOutcome::WrongMode;
    }
    if (r.screensaver_presentation_started || r.screensaver_presented) {
      return ScreensaverPresentOutcome::AlreadyStarted;
    }
    // Claims the presentation before the lock is dropped, so a second call for the same generation
    // gets AlreadyStarted.
    r.screensaver_presentation_started = true;
    t = app::advance_token(r);
  }
  auto cancel = [&] {
    if (auto s = o.state().screensaver.lock()) {
      cancel_screensaver_presentation_state(**s, g, t);
    }
  };
  bool pet_retired = false;
  if (pet_exists) {
    auto visible = windows.is_visible(windows::kPetWindowLabel);
    if (!visible) {
      cancel();
      return core::err(visible.error());
    }
    // A pet that is already hidden is not marked retired here, since this presentation did not
    // take it away.
    if (*visible) {
      if (auto hidden = hide_pet_window(o.app, o.state()); !hidden) {
        // A failed hide may still have had some effect, so the pet is shown again at once.
        const bool restored = static_cast<bool>(windows.show(windows::kPetWindowLabel));
        if (auto s = o.state().screensaver.lock()) {
          // Called directly rather than through cancel, which would try to take the lock that s
          // already holds.
          cancel_screensaver_presentation_state(**s, g, t);
          // The pet may be in either state: the next hide must try to bring it back.
          if (!restored && (*s)->generation == g && (*s)->token == t) {
            (*s)->screensaver_pet_retired = true;
          }
        }
        core::log_line("screensaver",
                       fmt::format("Pet retirement failed generation={}: {}", g, hidden.error()));
        return restored ? ScreensaverPresentOutcome::PetHideFailed
                        : ScreensaverPresentOutcome::PetHideFailedAndRestoreFailed;
      }
      bool kept = false;
      if (auto s = o.state().screensaver.lock()) {
        app::ScreensaverState& r = **s;
        // The state lock was free while the pet window was being hidden, so the claim is checked
        // again before the retirement is recorded.
        if (r.generation == g && r.token == t && ordinary_showing(r) &&
            r.screensaver_presentation_started) {
          r.screensaver_pet_retired = true;
          kept = true;
        }
      }
      if (!kept) {
        const bool ended = ended_meanwhile(o.state(), g);
        writer.reset();
        // The pet is brought back here only if this same generation was hidden meanwhile. If
        // another generation or operation took over, the pet is left to it.
        if (ended) {
          (void)windows::sync_pet_window_visibility(o.app, o.state(), o.pet_hooks);
        }
        return ScreensaverPresentOutcome::Fenced;
      }
      pet_retired = true;
    }
  }
  if (auto shown = windows.show(kScreensaverLabel); !shown) {
    // Clears the retired mark as well, so the pet must be brought back below or marked again.
    cancel();
    writer.reset();
    if (pet_retired) {
      if (auto back = windows::sync_pet_window_visibility(o.app, o.state(), o.pet_hooks); !back) {
        if (auto s = o.state().screensaver.lock()) {
          // Bringing the pet back failed, so the mark that cancel removed is set again and a later
          // hide will retry.
          if ((*s)->generation == g && ordinary_showing(**s) && !(*s)->screensaver_presented) {
            (*s)->screensaver_pet_retired = true;
          }
        }
        return core::err(fmt::format("screensaver show failed: {}; Pet restore also failed: {}",
                                     shown.error(), back.error()));
      }
    }
    return core::err(fmt::format("screensaver show failed: {}", shown.error()));
  }
  bool presented = false;
  if (auto s = o.state().screensaver.lock()) {
    app::ScreensaverState& r = **s;
    // The same check as after the pet was hidden, now covering the time the show call took.
    if (r.generation == g && r.token == t && ordinary_showing(r) &&
        r.screensaver_presentation_started) {
      r.screensaver_presentation_started = false;
      r.screensaver_presented = true;
      presented = true;
    }
  }
  if (presented) {
    // The overlay is already visible at this point, so a missing focus is logged and the
    // presentation still counts as accepted.
    if (auto focused = windows.set_focus(kScreensaverLabel); !focused) {
      core::log_line("screensaver", fmt::format("fullscreen shown without focus generation={}: {}",
                                                g, focused.error()));
    }
    app::emit_screensaver_state(o.app, o.state());
    return ScreensaverPresentOutcome::Accepted;
  }
  // The overlay is hidden again only if this generation ended while it was being shown; under a
  // newer generation the window may already belong to that one.
  if (ended_meanwhile(o.state(), g)) {
    (void)windows.hide(kScreensaverLabel);
    writer.reset();
    if (pet_retired) {
      (void)windows::sync_pet_window_visibility(o.app, o.state(), o.pet_hooks);
    }
  }
  return ScreensaverPresentOutcome::Fenced;
}

core::Result<FullscreenHideOutcome> hide_ordinary_screensaver_generation(const OverlayContext& o,
                                                                         std::uint64_t g) {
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
    app::ScreensaverState& r = **s;
    if (r.generation != g) {
      return FullscreenHideOutcome::StaleGeneration;
    }
    if (r.mode == "wellness") {
      return FullscreenHideOutcome::WrongMode;
    }
    // A hidden record whose pet is still marked retired goes on, so calling hide again retries a
    // pet return that failed earlier.
    if (!r.is_showing && !r.screensaver_pet_retired) {
      return FullscreenHideOutcome::AlreadyHidden;
    }
    // From here on a presentation holding the older token fails its own commit check.
    t = app::advance_token(r);
  }
  // A window that no longer exists counts as hidden, so the state can still be cleared.
  if (windows.has_window(kScreensaverLabel)) {
    if (auto hidden = windows.hide(kScreensaverLabel); !hidden) {
      return core::err(hidden.error()); // the record still says showing
    }
  }
  bool retired = false;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    app::ScreensaverState& r = **s;
    // Checked again after the window call; if something else has moved the state on, its fields
    // are left alone.
    if (r.generation != g || r.token != t || r.mode == "wellness") {
      return FullscreenHideOutcome::Fenced;
    }
    // Must be read before the mark is cleared below, as it decides whether the pet is brought
    // back.
    retired = r.screensaver_pet_retired;
    r.ends_at_ms = 0;
    r.is_showing = false;
    r.screensaver_presentation_started = false;
    r.screensaver_presented = false;
    r.screensaver_pet_retired = false;
  }
  writer.reset();
  if (retired) {
    if (auto back = windows::sync_pet_window_visibility(o.app, o.state(), o.pet_hooks); !back) {
      if (auto s = o.state().screensaver.lock()) {
        // Stays retired, so that a later hide retries the return.
        if ((*s)->generation == g && (*s)->mode != "wellness" && !(*s)->is_showing) {
          (*s)->screensaver_pet_retired = true;
        }
      }
      return core::err(back.error());
    }
  }
  o.app.tray().update_tray_labels();
  app::emit_screensaver_state(o.app, o.state());
  return FullscreenHideOutcome::Accepted;
}

// Without a generation, whatever is current gets hidden. Mode and generation are read under one
// lock so that they belong together, and the lock is dropped before the chosen function takes it
// again.
core::Result<FullscreenHideOutcome>
hide_screensaver_generation_inner(const OverlayContext& o,
                                  std::optional<std::uint64_t> generation) {
  bool wellness = false;
  std::uint64_t current = 0;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    wellness = (*s)->mode == "wellness";
    current = (*s)->generation;
  }
  const std::uint64_t target = generation.value_or(current);
  return wellness ? hide_wellness_generation(o, target)
                  : hide_ordinary_screensaver_generation(o, target);
}

void schedule_auto_hide(const OverlayContext& o, std::uint64_t generation,
                        std::chrono::seconds delay) {
  // The context is copied but holds references, so what they refer to must still exist when the
  // timer fires.
  o.timers.schedule(delay, [o, generation] {
    {
      // The inner block frees this lock before the hide call, which takes it again. A timer left
      // over from an earlier generation stops here and does not touch the current presentation.
      auto s = o.state().screensaver.lock();
      if (!s || !(*s)->is_showing || (*s)->generation != generation) {
        return;
      }
    }
    (void)hide_screensaver_generation_inner(o, generation);
  });
}

} // namespace zorlan::wellness
