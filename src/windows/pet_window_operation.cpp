/*
 * Guards the pet window with a phase and a small queue, both kept in AppState's
 * pet_window_operation. A caller claims the window through enter_pet_window_phase or
 * request_pet_window_update; update requests that cannot run yet are merged into the two pending
 * fields. run_pet_window_updates applies a batch, then asks finish_pet_window_mutation for the
 * next one until none is left or recovery holds it back. The operation lock covers a check
 * together with the change of phase or queue that follows from it, and is free while the window
 * steps run.
 */
#include "windows/pet_window_operation.h"

#include "app/app_state.h"
#include "windows/pet_position.h"
#include "windows/state_locks.h"

namespace zorlan::windows {
namespace {

// The caller holds the operation lock, so copying and emptying the queue is one step: a request
// arriving later counts as new work, and no batch is taken twice.
PetWindowUpdates take_pending(app::PetWindowOperationState& operation) {
  PetWindowUpdates taken{operation.pending_visibility, operation.pending_resize};
  operation.pending_visibility = false;
  operation.pending_resize.reset();
  return taken;
}

bool has_pending(const app::PetWindowOperationState& operation) {
  return operation.pending_visibility || operation.pending_resize.has_value();
}

// A newer resize already queued wins over the one being put back.
void put_back(app::PetWindowOperationState& operation, const PetWindowUpdates& updates) {
  if (!operation.pending_resize) {
    operation.pending_resize = updates.resize;
  }
  operation.pending_visibility = operation.pending_visibility || updates.visibility;
}

// A resize goes back even when only the storing of its position failed, so the next run resizes
// again and gets another try at the store.
core::Status fail_with_requeue(app::AppState& state, const PetWindowUpdates& updates,
                               std::string message) {
  if (auto operation = state.pet_window_operation.lock()) {
    put_back(**operation, updates);
    (*operation)->phase = PetWindowOperationPhase::Idle;
  }
  return core::err(std::move(message));
}

void become_idle(app::AppState& state) {
  if (auto operation = state.pet_window_operation.lock()) {
    (*operation)->phase = PetWindowOperationPhase::Idle;
  }
}

// What the resize step's stored position came to when it stored nothing itself.
core::Result<PetPositionPersistOutcome> outcome_without_position(app::AppState& state) {
  auto locks =
      StateLocks::take(state, StateLocks::kWriter | StateLocks::kRecovery | StateLocks::kSettings);
  if (!locks) {
    return core::err(locks.error());
  }
  // DeferredByRecovery is answered although there was nothing to store, so that resize_step parks
  // or repeats this resize just like one whose store was deferred.
  return locks->recovery().active ? PetPositionPersistOutcome::DeferredByRecovery
                                  : PetPositionPersistOutcome::Unchanged;
}

enum class AfterResize { Continue, Parked };

// Runs the resize step of `updates`. When recovery started meanwhile the work is parked for
// the end of recovery; when it ended again, `updates` becomes everything pending and the
// resize runs again.
core::Result<AfterResize> resize_step(const app::App& app, app::AppState& state,
                                      PetWindowSteps& steps, PetWindowUpdates& updates) {
  while (updates.resize) {
    auto stage = steps.apply_pet_window_size_inner();
    if (!stage) {
      return core::err(stage.error());
    }
    // A position is stored only when the mode asks for it and the step knew the stage's corner;
    // otherwise the recovery state alone decides how to go on.
    auto outcome = (*stage && *updates.resize == PetWindowResizeMode::ResizeAndPersist)
                       ? persist_pet_position_from_any_thread(app, state, (*stage)->x,
                                                              (*stage)->y,
                                                              "failed to persist resized pet")
                       : outcome_without_position(state);
    if (!outcome) {
      return core::err(outcome.error());
    }
    if (*outcome != PetPositionPersistOutcome::DeferredByRecovery) {
      return AfterResize::Continue;
    }
    // Recovery may have ended since the outcome was read, so it is checked again under the
    // operation lock. Putting the batch back first merges it with requests queued meanwhile: a
    // ResizeOnly batch comes out again as ResizeAndPersist if such a resize was queued.
    auto locks = StateLocks::take(state, StateLocks::kOperation | StateLocks::kRecovery);
    if (!locks) {
      return core::err(locks.error());
    }
    put_back(locks->operation(), updates);
    if (locks->recovery().active) {
      locks->operation().phase = PetWindowOperationPhase::Idle;
      return AfterResize::Parked;
    }
    updates = take_pending(locks->operation());
  }
  return AfterResize::Continue;
}

} // namespace

core::Status enter_pet_window_phase(app::AppState& state, PetWindowOperationPhase phase) {
  auto locks = StateLocks::take(state, StateLocks::kOperation | StateLocks::kRecovery);
  if (!locks) {
    return core::err(locks.error());
  }
  // Recovery is tested before the phase, so a caller meeting both gets kRecoveryInProgress.
  if (locks->recovery().active) {
    return core::err(kRecoveryInProgress);
  }
  app::PetWindowOperationState& operation = locks->operation();
  if (operation.phase != PetWindowOperationPhase::Idle) {
    return core::err(kPetWindowBusy);
  }
  operation.phase = phase;
  if (phase == PetWindowOperationPhase::Dragging) {
    // A new drag must not start with the position left by an earlier one.
    operation.drag_stage_position.reset();
  }
  return {};
}

core::Result<PetWindowUpdateDecision> request_pet_window_update(app::AppState& state,
                                                                bool visibility) {
  auto locks = StateLocks::take(state, StateLocks::kOperation | StateLocks::kRecovery);
  if (!locks) {
    return core::err(locks.error());
  }
  const bool recovering = locks->recovery().active;
  // The flag is already copied. The operation lock stays, so no other caller can claim the window
  // between the phase test and the change to Updating.
  locks->release_recovery();
  app::PetWindowOperationState& operation = locks->operation();
  if (!visibility) {
    operation.pending_resize = PetWindowResizeMode::ResizeAndPersist;
  }
  operation.pending_visibility = operation.pending_visibility || visibility;
  if (recovering || operation.phase != PetWindowOperationPhase::Idle) {
    return PetWindowUpdateDecision(Deferred{});
  }
  operation.phase = PetWindowOperationPhase::Updating;
  // The batch may hold more than this request: after a failed visibility sync, a resize request
  // takes the kept visibility along.
  return PetWindowUpdateDecision(RunNow{take_pending(operation)});
}

core::Status run_pet_window_updates(const app::App& app, app::AppState& state,
                                    PetWindowSteps& steps, PetWindowUpdates updates,
                                    bool allow_position_persistence) {
  // Only the batch handed in loses its persistence; work picked up later keeps its own mode.
  if (!allow_position_persistence && updates.resize) {
    updates.resize = PetWindowResizeMode::ResizeOnly;
  }
  while (true) {
    auto resized = resize_step(app, state, steps, updates);
    if (!resized) {
      return fail_with_requeue(state, updates, resized.error());
    }
    if (*resized == AfterResize::Parked) {
      return {};
    }
    if (updates.visibility) {
      if (auto synced = steps.sync_pet_window_visibility_inner(); !synced) {
        // The resize of this batch is done by now, so only the visibility goes back.
        if (auto operation = state.pet_window_operation.lock()) {
          (*operation)->pending_visibility = true;
          (*operation)->phase = PetWindowOperationPhase::Idle;
        }
        return synced;
      }
    }
    auto next = finish_pet_window_mutation(state);
    if (!next) {
      become_idle(state);
      return core::err(next.error());
    }
    if (!*next) {
      return {};
    }
    updates = **next;
  }
}

core::Result<std::optional<PetWindowUpdates>> finish_pet_window_mutation(app::AppState& state) {
  auto locks = StateLocks::take(state, StateLocks::kOperation | StateLocks::kRecovery);
  if (!locks) {
    return core::err(locks.error());
  }
  const bool recovering = locks->recovery().active;
  locks->release_recovery();
  app::PetWindowOperationState& operation = locks->operation();
  // Without recovery, the operation lock leaves no gap: a request made before this point is in the
  // batch taken here, and one made after the phase turns Idle starts its own run.
  if (!recovering && has_pending(operation)) {
    return std::optional(take_pending(operation));
  }
  operation.phase = PetWindowOperationPhase::Idle;
  return std::optional<PetWindowUpdates>();
}

void abort_pet_window_mutation(app::AppState& state) {
  become_idle(state);
}

} // namespace zorlan::windows
