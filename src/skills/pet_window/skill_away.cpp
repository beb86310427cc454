/*
 * Hides the pet window while a timed skill is away and brings it back on a deadline or on request.
 * The request id is the claim: it sits in the gate `skill_away_request`, or in the slot
 * `preempted_skill_away` once a tutorial has taken it over. Deadline, cancel and restore all end a
 * claim through settle_pet_skill_away_owner(), so only the first of them finds it. A preemption
 * ends with either a commit or a rollback. Code that needs both locks takes the gate first and
 * then the slot; the reverse order could deadlock.
 */
#include "skills/pet_window/skill_away.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/uuid_text.h"
#include "windows/pet_visibility.h"

#include <chrono>

namespace zorlan::skills {
namespace {

constexpr const char* kPet = "pet";

bool holds(const std::optional<std::string>& claim, std::string_view request_id) {
  return claim && *claim == request_id;
}

std::string return_due_json(std::string_view request_id, bool restored) {
  std::string json = "{\"requestId\":";
  core::json::append_string(json, request_id);
  json += restored ? ",\"restored\":true}" : ",\"restored\":false}";
  return json;
}

// Callers end or move the claim first, so the visibility is worked out without it. Only success or
// the error is passed on.
core::Status resync(const app::App& app, app::AppState& state, windows::PetWindowHooks& hooks) {
  auto synced = windows::sync_pet_window_visibility_inner(app, state, hooks, /*skip_prepare=*/true,
                                                          /*wellness_handoff=*/true);
  return synced ? core::Status() : core::Status(core::err(synced.error()));
}

// The return deadline: the claim ends, the pet window follows the visibility rule again and its
// page hears of it. A claim that already ended is left alone.
void on_away_deadline(const app::App& app, app::AppState& state, windows::PetWindowHooks& hooks,
                      const std::string& request_id) {
  auto settled = settle_pet_skill_away_owner(state, request_id);
  // An error also covers a gate now held by another id, so an old deadline neither shows the pet
  // nor tells the page.
  if (!settled || !*settled) {
    return;
  }
  // A failed resync does not stop the event; it goes out with "restored" false.
  const bool restored = resync(app, state, hooks).ok();
  if (!app.window_system().has_window(kPet)) {
    return;
  }
  if (auto sent = app.events().emit_all(kTimedAwayReturnDueEvent,
                                        return_due_json(request_id, restored));
      !sent) {
    core::log_raw("[skills] failed to emit timed-away Return deadline: " + sent.error());
  }
}

} // namespace

void AwayDeadlines::arm(const std::string& request_id, std::chrono::seconds after,
                        std::function<void()> due) {
  // Timers are not cancelled but outdated by number. If an id begins, is cancelled and begins
  // again, its armings are 1 and 2; the first timer finds 2 recorded and does nothing.
  const std::uint64_t arming = ++armed_;
  latest_[request_id] = arming;
  timers_.schedule(after, [self = shared_from_this(), request_id, arming, due = std::move(due)] {
    const auto latest = self->latest_.find(request_id);
    if (latest == self->latest_.end() || latest->second != arming) {
      return; // a later begin of the same id armed its own deadline
    }
    // Erased before the callback, so an arming made inside it would keep its entry.
    self->latest_.erase(latest);
    due();
  });
}

// Returns the trimmed text in the caller's own spelling, and claims are later compared as plain
// text.
core::Result<std::string> validate_skill_execution_request_id(std::string_view request_id) {
  const std::string_view trimmed = core::trim_white_space(request_id);
  if (trimmed.empty() || !core::parse_uuid(trimmed)) {
    return core::err(kInvalidSkillRequestId);
  }
  return std::string(trimmed);
}

// An empty gate gives false and not an error, so ending a claim twice is harmless; only another
// id's claim is refused.
core::Result<bool> release_pet_skill_away_gate(std::optional<std::string>& gate,
                                               std::string_view request_id) {
  if (!gate) {
    return false;
  }
  if (*gate != request_id) {
    return core::err(kAwayDoesNotOwnPet);
  }
  gate.reset();
  return true;
}

core::Result<bool> settle_pet_skill_away_owner(app::AppState& state, std::string_view request_id) {
  auto gate = state.skill_away_request.lock();
  if (!gate) {
    return core::err(core::kPoisonedLock);
  }
  auto slot = state.preempted_skill_away.lock();
  if (!slot) {
    return core::err(core::kPoisonedLock);
  }
  // The slot is checked first because a preempted id may no longer be in the gate. With A in the
  // slot and B in the gate, settling A succeeds and leaves B's claim alone.
  if (holds(**slot, request_id)) {
    (*slot)->reset();
    // The same id can be in both places if it began again after the preemption.
    if (holds(**gate, request_id)) {
      (*gate)->reset();
    }
    return true;
  }
  return release_pet_skill_away_gate(**gate, request_id);
}

core::Status begin_pet_skill_away(const SkillAwayServices& away, std::string_view request_id,
                                  std::uint64_t seconds) {
  auto id = validate_skill_execution_request_id(request_id);
  if (!id) {
    return core::err(id.error());
  }
  if (seconds == 0 || seconds > kMaxAwaySeconds) {
    return core::err(kInvalidAwayDuration);
  }
  // Stays false when the id already holds the gate: a repeated begin hides the window again but
  // keeps the first deadline, so 60 s followed by 30 s still ends after 60.
  bool armed = false;
  {
    auto gate = away.state.skill_away_request.lock();
    if (!gate) {
      return core::err(core::kPoisonedLock);
    }
    if (!**gate) {
      **gate = *id;
      armed = true;
    } else if (***gate != *id) {
      return core::err(kAnotherAwayOwnsPet);
    }
  }
  // The claim comes before the hiding, so two requests cannot both hide the pet. A failed hide
  // gives the claim up, and no deadline is armed.
  if (auto hidden = away.app.window_system().hide(kPet); !hidden) {
    if (auto gate = away.state.skill_away_request.lock()) {
      (void)release_pet_skill_away_gate(**gate, *id);
    }
    return hidden;
  }
  if (armed) {
    // The application, state and hooks are captured by reference and must outlive the timer; the
    // id is copied.
    away.deadlines->arm(*id, std::chrono::seconds(seconds),
                        [&app = away.app, &state = away.state, &hooks = away.hooks, id = *id] {
                          on_away_deadline(app, state, hooks, id);
                        });
  }
  return {};
}

core::Status cancel_pet_skill_away(app::AppState& state, std::string_view request_id) {
  auto id = validate_skill_execution_request_id(request_id);
  if (!id) {
    return core::err(id.error());
  }
  auto settled = settle_pet_skill_away_owner(state, *id);
  return settled ? core::Status() : core::Status(core::err(settled.error()));
}

core::Status restore_pet_after_skill_away(const app::App& app, app::AppState& state,
                                          windows::PetWindowHooks& hooks,
                                          std::string_view request_id) {
  auto id = validate_skill_execution_request_id(request_id);
  if (!id) {
    return core::err(id.error());
  }
  // Only an error stops here. A claim that has already ended gives false, and the window is still
  // resynced.
  if (auto settled = settle_pet_skill_away_owner(state, *id); !settled) {
    return core::err(settled.error());
  }
  return resync(app, state, hooks);
}

core::Result<std::optional<std::string>>
cancel_pet_skill_away_for_tutorial(const app::App& app, app::AppState& state,
                                   windows::PetWindowHooks& hooks) {
  std::optional<std::string> taken;
  {
    auto gate = state.skill_away_request.lock();
    if (!gate) {
      return core::err(core::kPoisonedLock);
    }
    auto slot = state.preempted_skill_away.lock();
    if (!slot) {
      return core::err(core::kPoisonedLock);
    }
    // Moved from gate to slot under both locks, so a cancel or deadline running meanwhile finds
    // the id in one of them.
    taken = std::exchange(**gate, std::nullopt);
    if (taken) {
      **slot = taken;
    }
  }
  if (!taken) {
    return std::optional<std::string>();
  }
  // The caller gets an error and no id to roll back with, so the preemption is undone here.
  if (auto synced = resync(app, state, hooks); !synced) {
    rollback_pet_skill_away_tutorial_preemption(app, state, hooks, taken);
    return core::err(synced.error());
  }
  return taken;
}

void commit_pet_skill_away_tutorial_preemption(app::AppState& state,
                                               const std::optional<std::string>& request_id) {
  if (!request_id) {
    return;
  }
  // Clears the slot only if it still holds this id; a later preemption's id stays.
  if (auto slot = state.preempted_skill_away.lock(); slot && holds(**slot, *request_id)) {
    (*slot)->reset();
  }
}

void rollback_pet_skill_away_tutorial_preemption(const app::App& app, app::AppState& state,
                                                 windows::PetWindowHooks& hooks,
                                                 const std::optional<std::string>& request_id) {
  if (!request_id) {
    return;
  }
  bool restored = false;
  {
    auto gate = state.skill_away_request.lock();
    if (!gate) {
      return;
    }
    auto slot = state.preempted_skill_away.lock();
    if (!slot) {
      return;
    }
    // If the slot no longer holds the id, the claim was settled during the preemption and must not
    // come back.
    if (holds(**slot, *request_id)) {
      (*slot)->reset();
      // A request that took the free gate in the meantime keeps it, and the old claim is dropped.
      if (!**gate) {
        **gate = *request_id;
        restored = true;
      }
    }
  }
  // Runs after both locks are released, and only if the claim went back into the gate.
  if (restored) {
    (void)windows::sync_pet_window_visibility(app, state, hooks);
  }
}

} // namespace zorlan::skills
