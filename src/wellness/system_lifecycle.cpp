/*
 * Folds lock and display notifications into two flags on the shared lifecycle record and tells
 * pages about a change when the state derived from those flags moves. A change is applied under
 * the lifecycle lock, and the lock is free again before events go out and the follower runs. The
 * command handlers read the same record on request, store the wellness preferences, and turn the
 * desktop's idle seconds into JSON. An unreadable idle time is reported as unavailable, not as
 * zero.
 */
#include "wellness/system_lifecycle.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/dispatcher.h"
#include "app/pet_mutation_result.h"
#include "app/settings_store.h"
#include "core/log.h"
#include "platform/input_idle.h"
#include "windows/window_events.h"

#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <optional>

namespace zorlan::wellness {
namespace {

using windows::WellnessLifecycleChange;

// Each change writes one flag and leaves the other alone, because lock and sleep overlap. Locked,
// DisplaysAsleep, Unlocked leaves `locked` false and `sleeping` still true, so unlocking does not
// count as waking.
void apply(app::WellnessSystemLifecycle& lifecycle, WellnessLifecycleChange change) {
  switch (change) {
  case WellnessLifecycleChange::Locked:
    lifecycle.locked = true;
    break;
  case WellnessLifecycleChange::DisplaysAsleep:
    lifecycle.sleeping = true;
    break;
  case WellnessLifecycleChange::Unlocked:
    lifecycle.locked = false;
    break;
  case WellnessLifecycleChange::DisplaysAwake:
    lifecycle.sleeping = false;
    break;
  }
}

// The derived state after the change, or none when it did not move (or the lock is poisoned).
std::optional<app::SystemState> change_state(app::AppState& state,
                                             WellnessLifecycleChange change) {
  auto lifecycle = state.wellness_system_state.lock();
  if (!lifecycle) {
    core::log_line("wellness", "system lifecycle lock poisoned");
    return std::nullopt;
  }
  // Taken under the same lock as the change, so the comparison with `after` measures this change
  // and not one from another thread.
  const app::SystemState before = (*lifecycle)->state();
  apply(**lifecycle, change);
  const app::SystemState after = (*lifecycle)->state();
  // A repeated notification, such as Locked while already locked, ends here and causes no event.
  if (after == before) {
    return std::nullopt;
  }
  return after;
}

} // namespace

std::string_view system_state_text(app::SystemState state) {
  switch (state) {
  case app::SystemState::Active:
    return "active";
  case app::SystemState::Locked:
    return "locked";
  case app::SystemState::Sleeping:
    return "sleeping";
  }
  // Reached when the value matches no enumerator, which a cast could produce; the function then
  // still returns a word.
  return "active";
}

void update_wellness_system_state(app::App& app, WellnessLifecycleChange change,
                                  const SystemStateFollower& follower) {
  // The lock lives inside change_state, so it is already released here, as the follower expects.
  const std::optional<app::SystemState> changed = change_state(app.state(), change);
  if (!changed) {
    return;
  }
  // Locking and unlocking leave this null and send no power event.
  const char* power = change == WellnessLifecycleChange::DisplaysAsleep
                          ? R"({"displayActive":false,"signal":"sleep"})"
                      : change == WellnessLifecycleChange::DisplaysAwake
                          ? R"({"displayActive":true,"signal":"wake"})"
                          : nullptr;
  if (power != nullptr) {
    if (auto emitted = app.events().emit_all(windows::kPlaybackPowerEvent, power); !emitted) {
      core::log_error("pet-playback", "failed to emit power event", emitted.error());
    }
  }
  const std::string_view text = system_state_text(*changed);
  // The payload must be JSON, so the word gets its quotes here. The words come from
  // system_state_text and need no escaping.
  if (auto emitted = app.events().emit_all("wellness://system-state-changed",
                                           fmt::format("\"{}\"", text));
      !emitted) {
    core::log_error("wellness", "failed to emit system state", emitted.error());
  }
  // Calling an empty std::function would throw, so a caller may pass none.
  if (follower) {
    follower(text);
  }
}

std::string recent_input_activity_json(double idle_seconds) {
  // This must come before the cast below: converting NaN, infinity or a negative whole number to
  // an unsigned integer is undefined.
  if (!std::isfinite(idle_seconds) || idle_seconds < 0) {
    return R"({"available":false,"idleMs":null})";
  }
  const double ms = std::trunc(idle_seconds * 1000.0);
  // 2^64 is the first double past the range; everything from it on saturates.
  constexpr double kPastMax = 18446744073709551616.0;
  // The fraction is dropped, not rounded: 1.2345 seconds is 1234.5 ms and gives 1234. The
  // comparison is needed because casting a double of 2^64 or more is undefined.
  const std::uint64_t idle = ms >= kPastMax ? std::numeric_limits<std::uint64_t>::max()
                                            : static_cast<std::uint64_t>(ms);
  return fmt::format(R"({{"available":true,"idleMs":{}}})", idle);
}

// The idle handler keeps a reference to `idle`, which must therefore outlive the handlers held by
// the dispatcher.
core::Status bind_system_lifecycle_commands(app::commands::Dispatcher& dispatcher,
                                            platform::InputIdle& idle) {
  using app::commands::Call;
  using app::commands::Handler;
  using app::commands::Reply;
  std::pair<const char*, Handler> handlers[] = {
      {"get_wellness_system_state",
       [](Call& call) -> Reply {
         auto lifecycle = call.state().wellness_system_state.lock();
         if (!lifecycle) {
           return app::commands::reject(core::kPoisonedLock);
         }
         return app::commands::resolve(
             fmt::format("\"{}\"", system_state_text((*lifecycle)->state())));
       }},
      {"set_wellness_preferences",
       [](Call& call) -> Reply {
         app::App& app = call.app();
         const bool enabled = call.boolean(0);
         const std::string frequency = call.text(1);
         if (auto stored = app::update_settings(app, app.state(),
                                                [&](app::Settings& s) {
                                                  s.wellness_enabled = enabled;
                                                  s.wellness_frequency = frequency;
                                                });
             !stored) {
           return app::commands::reject(stored.error());
         }
         // Read after the update has succeeded, so the answer is built from the state that follows
         // it. A rejection from here does not undo the stored settings.
         auto answer = app::current_pet_mutation_result(app.state());
         return answer ? app::commands::resolve(app::to_json(*answer))
                       : app::commands::reject(answer.error());
       }},
      {"get_recent_input_activity",
       [&idle](Call&) {
         return app::commands::resolve(recent_input_activity_json(idle.seconds_since_last_input()));
       }},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::wellness
