/*
 * Runs a wellness break as a small state machine in the shared screensaver record: shown,
 * released, started, then presented once the page confirms a visible frame. Showing opens a new
 * generation, and timers or page calls that carry an older one are turned away. Each step that
 * works on windows claims a token, lets the record's lock go, and checks the token again before
 * writing. The pet visibility writer keeps showing, presenting, acknowledging and timing out from
 * interleaving their window work. A break that stalls before or after its window appears is ended
 * by a timeout, which also brings the pet back.
 */
#include "wellness/wellness_presentation.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/pet_media_paths.h"
#include "core/guarded.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8_text.h"
#include "wellness/overlay_window.h"
#include "wellness/pet_retirement.h"
#include "wellness/screensaver_presentation.h"
#include "windows/pet_placement.h"
#include "windows/pet_visibility.h"

#include <array>
#include <fmt/format.h>

namespace zorlan::wellness {
namespace {

using app::WellnessPresentOutcome;
using Ack = app::WellnessVisibleFrameAckOutcome;

// Matched exactly, case included; show_wellness refuses an id outside this list.
constexpr std::array<std::string_view, 3> kWellnessEventIds = {"drink-water", "co-breathe",
                                                               "stretch"};
// A count of characters, not bytes, so text outside ASCII gets the same room and is not cut inside
// a character.
constexpr std::size_t kMessageScalars = 120;

bool is_wellness_event_id(std::string_view id) {
  for (std::string_view known : kWellnessEventIds) {
    if (id == known) {
      return true;
    }
  }
  return false;
}

std::string_view phase_name(WellnessTimeoutPhase phase) {
  return phase == WellnessTimeoutPhase::Preparation ? "Preparation" : "VisibleFrame";
}

// The ordinary screensaver uses the same record, so `is_showing` alone does not say that a break
// is up.
bool wellness_showing(const app::ScreensaverState& s) {
  return s.is_showing && s.mode == "wellness";
}

// Lifts the pet's retirement after a failed or abandoned presentation. The generation check keeps
// a late cleanup from lifting the retirement of a newer break.
void clear_wellness_pet_retirement_after_physical_hide(app::AppState& state,
                                                       std::uint64_t generation) {
  if (auto s = state.screensaver.lock()) {
    if ((*s)->generation == generation && (*s)->mode == "wellness") {
      (*s)->screensaver_pet_retired = false;
    }
  }
}

// The timer is not cancelled when the break moves on. It carries its generation and phase, and
// expirable() makes it harmless once either no longer fits.
void schedule_timeout(const OverlayContext& o, std::uint64_t generation,
                      WellnessTimeoutPhase phase) {
  const auto delay = phase == WellnessTimeoutPhase::Preparation ? kWellnessPrepareTimeout
                                                                : kWellnessVisibleFrameTimeout;
  o.timers.schedule(delay,
                    [o, generation, phase] { expire_wellness_presentation(o, generation, phase); });
}

// Whether the break is still where `phase` expects it.
bool expirable(const app::ScreensaverState& s, std::uint64_t generation,
               WellnessTimeoutPhase phase) {
  // Preparation expects a break that has not started, VisibleFrame one that has. A Preparation
  // timer that fires after present_wellness was accepted finds `wellness_presentation_started`
  // true and does nothing.
  const bool started_expected = phase == WellnessTimeoutPhase::VisibleFrame;
  return wellness_showing(s) && s.generation == generation && !s.wellness_presented &&
         s.wellness_presentation_started == started_expected;
}

} // namespace

std::string normalize_wellness_message(std::string_view text, std::string_view fallback) {
  // Trimming comes first, so text of nothing but spaces gets the fallback and leading spaces do
  // not use up the character limit. The fallback itself is not shortened.
  const std::string_view trimmed = core::trim_white_space(text);
  if (trimmed.empty()) {
    return std::string(fallback);
  }
  return std::string(core::utf8::first_chars(trimmed, kMessageScalars));
}

// Checks the announcement, readies window and page, then publishes the break under a new
// generation. Nothing is on screen yet: present_wellness shows the window once the page has had
// its break released.
core::Result<std::uint64_t> show_wellness(const OverlayContext& o, WellnessAnnouncement a) {
  if (!is_wellness_event_id(a.event_id)) {
    return core::err(fmt::format("invalid wellness event id: {}", a.event_id));
  }
  // Must precede the media check, which uses the id together with the app's folders.
  if (auto valid = core::validate_cache_component(a.pet_id, "pet id"); !valid) {
    return core::err(valid.error());
  }
  if (a.video_paths.empty()) {
    return core::err("wellness video sequence is empty");
  }
  // The page turns these paths into addresses it plays: only the pet's own media may be named.
  if (auto inside = app::require_pet_media_files(o.app.folders(), a.pet_id, a.video_paths);
      !inside) {
    return core::err(inside.error());
  }
  a.title = normalize_wellness_message(a.title, "A little pause?");
  a.description = normalize_wellness_message(a.description, "Take three deep breaths.");

  platform::WindowSystem& windows = o.app.window_system();
  // Held until the break is published. The order is this lock first and the screensaver lock
  // inside it, the latter for short blocks; taking them the other way round could deadlock.
  auto writer = o.state().pet_visibility_writer.lock();
  if (!writer) {
    return core::err(core::kPoisonedLock);
  }
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    if ((*s)->is_showing) {
      if ((*s)->mode != "wellness") {
        return core::err("another fullscreen overlay is already showing");
      }
      // The running break is reused, whatever its activity.
      const std::uint64_t running = (*s)->generation;
      // Both locks are let go before the page call and the emit, with the generation copied out
      // beforehand. The new announcement's texts and videos are dropped, and no second timeout is
      // started.
      s.reset();
      writer.reset();
      (void)windows.ensure_page_loaded(kScreensaverLabel);
      app::emit_screensaver_state(o.app, o.state());
      return running;
    }
  }
  if (!windows.has_window(windows::kPetWindowLabel)) {
    return core::err("pet window not found");
  }
  auto monitor = windows::monitor_for_visible_pet_stage(o.app, o.state(), windows::kPetWindowLabel);
  if (!monitor) {
    return core::err(monitor.error());
  }
  // An error and an empty result are different cases: the lookup can succeed and still find no
  // monitor.
  if (!*monitor) {
    return core::err("no monitor available for wellness window");
  }
  if (!windows.has_window(kScreensaverLabel)) {
    return core::err("screensaver window not found");
  }
  // Window work comes before the record is touched, so a failure in these steps returns with the
  // previous state intact and needs no rollback.
  if (auto configured = configure_overlay_window(windows); !configured) {
    return core::err(configured.error());
  }
  if (auto placed = place_wellness_overlay_on_monitor(o.app, o.state()); !placed) {
    return core::err(placed.error());
  }
  // The page drives the break: it must be there before the state announces it.
  if (auto loading = windows.ensure_page_loaded(kScreensaverLabel); !loading) {
    return core::err(loading.error());
  }
  std::uint64_t generation = 0;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    // The whole break is written under one lock, so a reader cannot see the new title with the old
    // videos. Flags of both kinds are reset, since the record may still carry those of an earlier
    // presentation.
    app::ScreensaverState& r = **s;
    r.description = std::move(a.description);
    r.title = std::move(a.title);
    r.pet_id = std::move(a.pet_id);
    r.event_id = std::move(a.event_id);
    r.video_paths = std::move(a.video_paths);
    r.mode = "wellness";
    r.is_showing = true;
    r.duration_seconds = 30;
    // The 30'000 ms must match `duration_seconds` above: a wall clock of 1'000'000 ms gives an end
    // of 1'030'000.
    r.ends_at_ms = app::saturating_end_ms(o.app.clock().wall_ms(), 30'000);
    r.screensaver_presentation_started = false;
    r.screensaver_presented = false;
    r.screensaver_pet_retired = false;
    r.wellness_presentation_released = false;
    r.wellness_presentation_started = false;
    r.wellness_presented = false;
    // From here on, calls and timers with the previous generation are stale. The token moves too,
    // so a step still in flight fails its recheck.
    r.generation = app::next_generation(r.generation);
    app::advance_token(r);
    generation = r.generation;
  }
  writer.reset();
  app::emit_screensaver_state(o.app, o.state());
  // Started after the state is published, so the timer finds the break it is meant for. It ends
  // the break if present_wellness has not marked it started in time.
  schedule_timeout(o, generation, WellnessTimeoutPhase::Preparation);
  return generation;
}

// Opens the gate that present_wellness checks. It changes one flag and no window, so it does
// without the writer. A second release, or one for another generation, changes nothing and emits
// nothing.
void release_wellness_presentation(const OverlayContext& o, std::uint64_t generation) {
  bool changed = false;
  if (auto s = o.state().screensaver.lock()) {
    app::ScreensaverState& r = **s;
    if (wellness_showing(r) && r.generation == generation && !r.wellness_presentation_released) {
      r.wellness_presentation_released = true;
      changed = true;
    }
  }
  if (changed) {
    app::emit_screensaver_state(o.app, o.state());
  }
}

// Retires and hides the pet, shows the overlay, then marks the break started. The record's lock is
// free during the window calls, so ownership is checked again after them, and each failure undoes
// the steps taken so far.
core::Result<WellnessPresentOutcome> present_wellness(const OverlayContext& o, std::uint64_t g) {
  platform::WindowSystem& windows = o.app.window_system();
  if (!windows.has_window(kScreensaverLabel)) {
    return core::err("screensaver window not found");
  }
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
      return WellnessPresentOutcome::StaleGeneration;
    }
    if (!wellness_showing(r)) {
      return WellnessPresentOutcome::NotActive;
    }
    // A repeated call does no window work. It answers from the first attempt: the pet retired
    // means already started, otherwise the pet could not be hidden.
    if (r.wellness_presentation_started || r.wellness_presented) {
      return r.screensaver_pet_retired ? WellnessPresentOutcome::AlreadyStarted
                                       : WellnessPresentOutcome::PetHideFailed;
    }
    if (!r.wellness_presentation_released) {
      return WellnessPresentOutcome::PresentationNotReleased;
    }
    // Claims this attempt. If a timeout advances the token afterwards, the checks below fail
    // although the generation is unchanged.
    t = app::advance_token(r);
  }
  if (!windows.has_window(windows::kPetWindowLabel)) {
    return WellnessPresentOutcome::PetWindowMissing;
  }
  // Retired before the pet is hidden, so that the gate keeps it hidden from here on.
  auto still_ours = [&](const app::ScreensaverState& r) {
    // The token catches what the generation cannot: a timeout that has claimed this same break but
    // not yet ended it.
    return r.generation == g && r.token == t && wellness_showing(r) &&
           r.wellness_presentation_released && !r.wellness_presentation_started &&
           !r.wellness_presented;
  };
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    if (!still_ours(**s)) {
      return WellnessPresentOutcome::Fenced;
    }
    (*s)->screensaver_pet_retired = true;
  }
  // Remembered so that the undo paths below do not bring back a pet that was already hidden before
  // the break.
  auto visible = windows.is_visible(windows::kPetWindowLabel);
  if (!visible) {
    clear_wellness_pet_retirement_after_physical_hide(o.state(), g);
    return core::err(visible.error());
  }
  const bool pet_was_visible = *visible;
  if (pet_was_visible) {
    // The pet is shown again before its retirement is lifted. The break itself stays showing and
    // unstarted, so the Preparation timeout can still end it.
    if (auto hidden = hide_pet_window(o.app, o.state()); !hidden) {
      const bool restored = static_cast<bool>(windows.show(windows::kPetWindowLabel));
      clear_wellness_pet_retirement_after_physical_hide(o.state(), g);
      core::log_line("wellness", fmt::format("Pet retirement failed before fullscreen presentation "
                                             "generation={}: {}",
                                             g, hidden.error()));
      return restored ? WellnessPresentOutcome::PetHideFailed
                      : WellnessPresentOutcome::PetHideFailedAndRestoreFailed;
    }
  }
  auto shown = show_wellness_overlay_window(windows);
  if (shown) {
    bool marked = false;
    if (auto s = o.state().screensaver.lock()) {
      // Checked again because expire_wellness_presentation takes its token before it waits for the
      // writer, so the token can move even while this function holds the writer.
      if (still_ours(**s) && (*s)->screensaver_pet_retired) {
        (*s)->wellness_presentation_started = true;
        marked = true;
      }
    }
    if (marked) {
      // Missing focus does not undo the break, because the overlay is already on screen.
      if (auto focused = windows.set_focus(kScreensaverLabel); !focused) {
        core::log_line("wellness",
                       fmt::format("fullscreen shown without focus: {}", focused.error()));
      }
      app::emit_screensaver_state(o.app, o.state());
      // The second timeout starts with the window on screen and ends the break if the page does
      // not acknowledge a visible frame.
      schedule_timeout(o, g, WellnessTimeoutPhase::VisibleFrame);
      return WellnessPresentOutcome::Accepted;
    }
    bool ended = false;
    // Ownership was lost while the window was being shown. The overlay is hidden here if this very
    // generation has ended; if it is still up or a newer one has replaced it, the window is left
    // alone.
    if (auto s = o.state().screensaver.lock()) {
      ended = (*s)->generation == g && !(*s)->is_showing;
    }
    if (ended) {
      writer.reset();
      // The pet returns just when the overlay is really gone. If hiding fails, its retirement
      // stays, so it does not appear beneath a fullscreen window.
      if (windows.hide(kScreensaverLabel)) {
        clear_wellness_pet_retirement_after_physical_hide(o.state(), g);
        if (pet_was_visible) {
          (void)windows::sync_pet_window_visibility(o.app, o.state(), o.pet_hooks);
        }
      }
    }
    return WellnessPresentOutcome::Fenced;
  }
  // Even a failed show is followed by a hide, since the window may be partly up. If that fails as
  // well, the record is left as it is and the error carries both causes.
  if (auto hidden = windows.hide(kScreensaverLabel); !hidden) {
    return core::err(fmt::format("wellness show failed: {}; fullscreen rollback also failed: {}",
                                 shown.error(), hidden.error()));
  }
  bool rolled_back = false;
  if (auto s = o.state().screensaver.lock()) {
    app::ScreensaverState& r = **s;
    // The break is closed here if this attempt still owns it. With a moved token, the step that
    // moved it is responsible for the record.
    if (r.generation == g && r.token == t && wellness_showing(r) &&
        !r.wellness_presentation_started && !r.wellness_presented) {
      r.is_showing = false;
      r.ends_at_ms = 0;
      r.wellness_presentation_started = false;
      r.screensaver_pet_retired = false;
      rolled_back = true;
    }
  }
  writer.reset();
  if (rolled_back) {
    if (pet_was_visible) {
      (void)windows::sync_pet_window_visibility(o.app, o.state(), o.pet_hooks);
    }
    o.app.tray().update_tray_labels();
    app::emit_screensaver_state(o.app, o.state());
  }
  // A clean rollback is still a failed presentation, so the caller gets the error from the show.
  return core::err(shown.error());
}

// Turns a started break into a presented one when the page reports its first visible frame. It
// checks and claims in one lock, then checks again and commits in a second, with the writer held
// across both.
core::Result<Ack> acknowledge_wellness_visible_frame(const OverlayContext& o, std::uint64_t g) {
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
    const app::ScreensaverState& r = **s;
    if (r.generation != g) {
      return Ack::StaleGeneration;
    }
    if (!wellness_showing(r)) {
      return Ack::NotActive;
    }
    // Comes before the release and start checks, so a repeated acknowledgement is reported as such
    // and does not start another auto-hide.
    if (r.wellness_presented) {
      return Ack::AlreadyAcknowledged;
    }
    if (!r.wellness_presentation_released) {
      return Ack::PresentationNotReleased;
    }
    if (!r.wellness_presentation_started) {
      return Ack::PresentationNotStarted;
    }
    // Decides the race with the VisibleFrame timeout. A timeout that claimed its token earlier and
    // now waits for the writer finds a different token and gives up.
    t = app::advance_token(**s);
  }
  Ack outcome = Ack::Accepted;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return core::err(core::kPoisonedLock);
    }
    app::ScreensaverState& r = **s;
    if (r.generation != g) {
      // A token moved between the two locks means the timeout claimed the break in that gap; the
      // acknowledgement then yields with NotActive.
      outcome = Ack::StaleGeneration;
    } else if (r.token != t || !wellness_showing(r)) {
      outcome = Ack::NotActive;
    } else if (r.wellness_presented) {
      outcome = Ack::AlreadyAcknowledged;
    } else if (!r.wellness_presentation_released) {
      outcome = Ack::PresentationNotReleased;
    } else if (!r.wellness_presentation_started) {
      outcome = Ack::PresentationNotStarted;
    } else if (!r.screensaver_pet_retired) {
      // A break is not accepted as presented unless the pet is still retired, so the two are not
      // meant to be seen together.
      outcome = Ack::PetHideFailed;
    } else {
      r.wellness_presented = true;
    }
  }
  if (outcome == Ack::Accepted) {
    app::emit_screensaver_state(o.app, o.state());
    // Counted from the accepted frame, not from show_wellness, so slow loading does not shorten
    // this delay. Setting `wellness_presented` has already disarmed the pending VisibleFrame
    // timeout.
    schedule_auto_hide(o, g, kWellnessAutoHide);
  } else {
    core::log_line("wellness",
                   fmt::format("ignored visible-frame acknowledgement generation={} outcome={}", g,
                               app::outcome_name(outcome)));
  }
  return outcome;
}

// Runs from a timer, so there is no caller to report to: it returns quietly when it lost its claim
// and logs when it acted. The hide comes first, then the record, then the pet.
void expire_wellness_presentation(const OverlayContext& o, std::uint64_t g,
                                  WellnessTimeoutPhase phase) {
  platform::WindowSystem& windows = o.app.window_system();
  const bool window_exists = windows.has_window(kScreensaverLabel);
  std::uint64_t t = 0;
  {
    auto s = o.state().screensaver.lock();
    // Checked before waiting for the writer, so an outdated timer neither blocks nor moves the
    // token.
    if (!s || !expirable(**s, g, phase)) {
      return;
    }
    // Claimed before the writer is taken, so a present_wellness that is busy with the windows
    // right now fails its next ownership check.
    t = app::advance_token(**s);
  }
  auto writer = o.state().pet_visibility_writer.lock();
  if (!writer) {
    return;
  }
  {
    auto s = o.state().screensaver.lock();
    // The wait for the writer may have been long. An acknowledgement accepted meanwhile has moved
    // the token, and the break must then stay up.
    if (!s || (*s)->token != t || !expirable(**s, g, phase)) {
      return;
    }
  }
  const std::string_view name = phase_name(phase);
  // Without a window there is nothing to hide, but the record still has to be closed below.
  if (window_exists) {
    if (auto hidden = windows.hide(kScreensaverLabel); !hidden) {
      // The overlay may still cover the screen, so the record keeps saying that it shows and the
      // pet stays retired.
      writer.reset();
      core::log_line("wellness",
                     fmt::format("presentation timeout could not hide fullscreen generation={} "
                                 "phase={}: {}",
                                 g, name, hidden.error()));
      core::log_line("wellness",
                     fmt::format("presentation timed out generation={} phase={}", g, name));
      return;
    }
  }
  bool changed = false;
  bool retired = false;
  {
    auto s = o.state().screensaver.lock();
    if (!s) {
      return;
    }
    app::ScreensaverState& r = **s;
    if (r.token == t && expirable(r, g, phase)) {
      // Copied before the flag is cleared, because the decision to bring the pet back falls after
      // the lock is gone. A Preparation timeout usually finds it false, as the pet is retired in
      // present_wellness.
      retired = r.screensaver_pet_retired;
      r.is_showing = false;
      r.ends_at_ms = 0;
      r.wellness_presentation_started = false;
      r.screensaver_pet_retired = false;
      changed = true;
    }
  }
  // Released before the tray, the event and the pet's return, none of which run under it here.
  writer.reset();
  if (!changed) {
    return;
  }
  o.app.tray().update_tray_labels();
  app::emit_screensaver_state(o.app, o.state());
  if (retired) {
    // Runs after the retirement flag was cleared, since the gate would otherwise keep the pet
    // hidden.
    if (auto back = windows::sync_pet_window_visibility(o.app, o.state(), o.pet_hooks); !back) {
      if (auto s = o.state().screensaver.lock()) {
        app::ScreensaverState& r = **s;
        // Marks the pet as retired again after a failed return, so the record matches the screen.
        // It does so just for this ended break: a newer generation has its own flag value, which
        // must not be overwritten.
        if (r.generation == g && r.mode == "wellness" && !r.is_showing && !r.wellness_presented) {
          r.screensaver_pet_retired = true;
        }
      }
      core::log_line("wellness",
                     fmt::format("presentation timeout could not restore Pet generation={} "
                                 "phase={}: {}",
                                 g, name, back.error()));
    }
  }
  core::log_line("wellness", fmt::format("presentation timed out generation={} phase={}", g, name));
}

} // namespace zorlan::wellness
