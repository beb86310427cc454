/*
 * Hides the main window once the pet window has taken over a tutorial, provided nothing has
 * changed since the presentation. The calling thread validates the ids, polls until the pet window
 * shows, then posts one main-thread step and blocks on its answer. That step compares live state
 * with the stored hand-off record, marks the record as finishing under the geometry lock, releases
 * the lock and only then hides the window. True means hidden, false means the pet did not show in
 * time or the hand-off no longer matches, and an error means a call failed.
 */
#include "skills/skill_tutorial/handoff_finish.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/text.h"
#include "skills/pet_window/tutorial_gates.h"
#include "skills/skill_tutorial/main_thread_step.h"
#include "windows/main_window_presentation.h"

#include <chrono>

namespace zorlan::skills {
namespace {

using std::chrono::milliseconds;

constexpr const char* kPet = "pet";
constexpr const char* kMain = "main";
constexpr milliseconds kPetLookInterval{16};
constexpr std::chrono::seconds kPetVisibleWait{1};

bool pet_window_visible(platform::WindowSystem& windows) {
  if (!windows.has_window(kPet)) {
    return false;
  }
  // A failed query counts as not visible, so the polling loop looks again and the final check
  // refuses.
  auto visible = windows.is_visible(kPet);
  return visible && *visible;
}

// Puts `finishing` back after a finish that passed the check and then failed. The lock is
// taken normally: no holder keeps it across a main-thread wait.
void reset_finishing(app::AppState& state, const std::string& correlation_id,
                     std::optional<std::uint64_t> presentation_id, std::uint64_t epoch) {
  auto geometry = state.active_skill_tutorial_geometry.lock();
  if (!geometry || !**geometry || (**geometry)->correlation_id != correlation_id ||
      !(**geometry)->handoff) {
    return;
  }
  app::SkillTutorialHandoff& handoff = *(**geometry)->handoff;
  // The record may have been replaced while the lock was free, so the flag is cleared only where
  // the epoch still matches. Without a presentation id the epoch alone decides.
  if (handoff.epoch == epoch &&
      (!presentation_id || handoff.main_window_presentation_id == *presentation_id)) {
    handoff.finishing = false;
  }
}

core::Result<bool> finish_on_main_thread(const TutorialGeometryServices& s,
                                         const std::string& correlation_id,
                                         const std::string& pet_id) {
  auto account = read_skill_tutorial_account_pet(s.state());
  if (!account) {
    return core::err(account.error());
  }
  platform::WindowSystem& windows = s.app.window_system();
  const bool pet_visible = pet_window_visible(windows);
  const bool main_visible = windows::is_main_window_visible(s.app);
  const std::uint64_t presentation_id = windows::main_window_presentation_id();
  const std::uint64_t epoch = s.state().skill_tutorial_presentation_sequence.load();
  {
    // The main thread must not block here: a held lock is reported as busy at once, and a poisoned
    // one gets its own error.
    auto attempt = s.state().active_skill_tutorial_geometry.try_lock_telling();
    if (!attempt.guard) {
      return core::err(attempt.poisoned ? core::kPoisonedLock : kGeometryLockBusy);
    }
    const SkillTutorialHandoffNow now{correlation_id,  pet_id,          account->active_pet,
                                      account->account_uid, presentation_id, epoch,
                                      pet_visible,     main_visible};
    // A true answer also proves that the geometry and its hand-off exist, which the dereferences
    // that set the flag rely on.
    if (!skill_tutorial_handoff_can_finish(**attempt.guard, now)) {
      return false;
    }
    (**attempt.guard)->handoff->finishing = true;
  }
  // The sequence is read again after the flag is set. If it went from 7 to 8 meanwhile, another
  // presentation has claimed it, so the main window stays visible and the flag is taken back.
  if (s.state().skill_tutorial_presentation_sequence.load() != epoch) {
    reset_finishing(s.state(), correlation_id, std::nullopt, epoch);
    return false;
  }
  // On success `finishing` stays true, so a second finish of the same record returns false.
  if (auto hidden = windows::hide_main_window(s.app); !hidden) {
    reset_finishing(s.state(), correlation_id, presentation_id, epoch);
    return core::err(hidden.error());
  }
  return true;
}

} // namespace

bool skill_tutorial_handoff_can_finish(
    const std::optional<app::ActivePetSkillTutorialGeometry>& geometry,
    const SkillTutorialHandoffNow& now) {
  if (!geometry || geometry->correlation_id != now.correlation_id ||
      now.pet_id != now.active_pet_id || !now.main_window_visible || !now.pet_window_visible ||
      !geometry->acknowledged || !geometry->handoff) {
    return false;
  }
  const app::SkillTutorialHandoff& h = *geometry->handoff;
  return h.pet_id == now.pet_id && h.account_uid == now.account_uid &&
         h.main_window_presentation_id == now.main_window_presentation_id &&
         h.epoch == now.epoch && !h.finishing;
}

core::Result<bool> finish_skill_tutorial_handoff(const TutorialGeometryServices& s,
                                                 std::string_view window,
                                                 const std::string& correlation_id,
                                                 const std::string& pet_id) {
  if (window != kMain) {
    return core::err(kFinishOnlyFromMain);
  }
  if (auto valid = validate_skill_tutorial_correlation_id(correlation_id); !valid) {
    return core::err(valid.error());
  }
  if (auto valid = core::validate_cache_component(pet_id, "pet id"); !valid) {
    return core::err(valid.error());
  }
  // Visibility is tested before the deadline, so a pet already on screen costs no wait. Looking
  // every 16 ms gives roughly 60 tries.
  const core::MonotonicTime deadline = s.app.clock().monotonic() + kPetVisibleWait;
  while (!pet_window_visible(s.app.window_system())) {
    if (s.app.clock().monotonic() >= deadline) {
      return false;
    }
    if (auto waited = wait_on_timers(s.app, s.state(), kPetLookInterval); !waited) {
      return core::err(waited.error());
    }
  }
  // The closure owns copies of the ids because a quit can end this wait while the step is still
  // queued.
  auto finished = run_on_main_thread<bool>(
      s.app, s.state(), [s, correlation_id, pet_id] {
        return finish_on_main_thread(s, correlation_id, pet_id);
      });
  if (!finished && finished.error() == kStepChannelClosed) {
    return core::err(kFinishInterrupted);
  }
  return finished;
}

} // namespace zorlan::skills
