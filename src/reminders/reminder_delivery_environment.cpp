// What the desktop lends the reminder card, read before the reminders' lock.

#include "app/app.h"
#include "app/app_state.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_window_steps.h"
#include "windows/pet_move_in.h"
#include "windows/pet_placement.h"
#include "windows/pet_wellness_gate.h"

#include <algorithm>

namespace zorlan::reminders {
namespace {

std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// A missing window and a failed query both read as not visible.
bool pet_window_visible(app::App& app) {
  auto& windows = app.window_system();
  if (!windows.has_window(windows::kPetWindowLabel)) {
    return false;
  }
  auto visible = windows.is_visible(windows::kPetWindowLabel);
  return visible && *visible;
}

// Whether the pet may leave the desktop for the card; the later checks only once the earlier
// ones passed, as each takes a lock of its own.
bool pet_claimed_elsewhere(app::AppState& state) {
  if (state.assistant_tutorial_active.load()) {
    return true;
  }
  // A query that fails counts as a claim, as does a lock that cannot be taken further down, so in
  // doubt the pet stays where it is.
  auto suppressed = windows::pet_move_in_suppresses_active_pet(state);
  if (!suppressed || *suppressed) {
    return true;
  }
  if (state.skill_tutorial_open.load()) {
    return true;
  }
  auto away = state.skill_away_request.lock();
  return !away || (*away)->has_value();
}

void read_pet(app::AppState& state, DeliveryEnvironment& env) {
  // Copied out so that the settings lock is released before the cache lock is taken; the two are
  // never held together here.
  std::optional<app::Settings> settings;
  if (auto guard = state.settings.lock()) {
    settings = **guard;
  }
  if (!settings || !settings->pet_enabled) {
    return;
  }
  auto cache = state.user_pet_cache.lock();
  if (!cache) {
    return;
  }
  const auto& loaded = **cache;
  // An active pet in the loaded cache wins over the settings' profile. Its id is set even if it
  // has no override entry, in which case the artwork stays unset.
  if (loaded && loaded->cache.active_pet_id) {
    const std::string& id = *loaded->cache.active_pet_id;
    env.pet_id = id;
    if (auto entry = loaded->cache.user_pet_overrides.find(id);
        entry != loaded->cache.user_pet_overrides.end()) {
      env.pet_artwork = preferred_local_pet_artwork(as_paths(entry->second.generated_video_paths));
    }
    return;
  }
  // Noted before the reset, because loaded refers into the guarded cache and must not be read once
  // the guard is gone.
  const bool cache_loaded = loaded.has_value();
  cache.reset();
  auto profile = std::find_if(settings->pets.begin(), settings->pets.end(),
                              [&](const auto& p) { return p.id == settings->active_pet_id; });
  if (profile == settings->pets.end()) {
    return;
  }
  env.pet_artwork = preferred_local_pet_artwork(as_paths(profile->generated_video_paths));
  // The profile's id stands in only while the cache has not been loaded. A loaded cache without an
  // active pet yields the profile's artwork but no id.
  if (!cache_loaded) {
    env.pet_id = profile->id;
  }
}

} // namespace

// The sources are read one after another, each under its own lock, so two fields may stem from
// slightly different moments. Callers must not hold the reminders' lock here.
DeliveryEnvironment sample_delivery_environment(app::App& app, app::AppState& state,
                                                AssistantTutorialAccess& tutorial) {
  DeliveryEnvironment env;
  const bool window_visible = pet_window_visible(app);
  bool renderer_ready = true; // a poisoned lock reads as ready
  if (auto readiness = state.pet_renderer_readiness.lock()) {
    renderer_ready = (*readiness)->presented.has_value();
  }
  const bool input_ready = state.pet_input_ready.load();
  const auto flags = state.desktop_overlays.snapshot();
  env.ask_visible = flags.ask_visible;
  // Starts closed: if the screensaver lock cannot be taken, neither pet field below is worked out
  // and both keep their defaults.
  bool gated = true;
  if (auto screensaver = state.screensaver.lock()) {
    gated = windows::pet_window_wellness_gate(**screensaver, false) != windows::WellnessGate::Allow;
  }
  const bool presentable = window_visible && (renderer_ready || input_ready);
  if (!gated) {
    env.pet_off_desktop = !presentable;
    // With the pet window hidden but the ask overlay visible, presentable is false and wanted is
    // true: the pet counts as off the desktop, yet can be lent unless something else claims it.
    const bool wanted =
        flags.ask_visible || flags.reminder_demand || flags.reminder_pet_presence || presentable;
    env.pet_lendable = wanted && !pet_claimed_elsewhere(state);
  }
  read_pet(state, env);
  if (auto run = tutorial.running_run()) {
    env.tutorial_run_id = run->run_id;
    env.tutorial_artwork = video_artwork(run->front_video);
  }
  return env;
}

std::optional<ReminderDeliveryPresentation>
current_delivery_presentation(app::App& app, app::AppState& state,
                              AssistantTutorialAccess& tutorial) {
  // Sampled before the lock below, so the locks taken while sampling never nest inside the
  // reminders' lock.
  const DeliveryEnvironment env = sample_delivery_environment(app, state, tutorial);
  auto guard = state.reminders.lock();
  if (!guard) {
    // A poisoned lock reads as nothing to present, and the refresh then hides or closes the card.
    return std::nullopt;
  }
  return delivery_presentation(**guard, env);
}

} // namespace zorlan::reminders
