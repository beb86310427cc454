#pragma once

// Serialises the pet window's geometry and visibility changes. One party at a time holds the
// window (Dragging or Updating); requests made meanwhile, or while a display recovery is
// active, are remembered as pending work and run later by whoever ends the phase.

#include "app/owner_records.h"
#include "core/result.h"
#include "platform/geometry.h"

#include <optional>
#include <variant>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

using app::PetWindowOperationPhase;
using app::PetWindowResizeMode;
using app::PetWindowUpdates;

inline constexpr const char* kRecoveryInProgress = "pet display recovery is in progress";
inline constexpr const char* kPetWindowBusy = "pet window is already being dragged or updated";

// The caller now holds Updating and must pass the batch to run_pet_window_updates.
struct RunNow {
  PetWindowUpdates updates;
};
// Remembered; the caller does nothing more.
struct Deferred {};
using PetWindowUpdateDecision = std::variant<RunNow, Deferred>;

// The window work a run applies, in its order: the resize, then (after the position is
// stored) the visibility decision.
class PetWindowSteps {
public:
  virtual ~PetWindowSteps() = default;
  // Resizes the pet window to the current layout; answers the stage's new top-left when known.
  virtual core::Result<std::optional<platform::PhysicalPosition>> apply_pet_window_size_inner() = 0;
  virtual core::Status sync_pet_window_visibility_inner() = 0;
};

// Enters Dragging or Updating when nobody holds the window and no recovery is active.
core::Status enter_pet_window_phase(app::AppState& state, PetWindowOperationPhase phase);

// Asks for a visibility sync (true) or a resize that stores the new position (false).
core::Result<PetWindowUpdateDecision> request_pet_window_update(app::AppState& state,
                                                                bool visibility);

// Runs the batch and everything queued while it runs (resize, stored position, visibility, then
// the next batch), leaving the phase Idle. The caller holds Updating. A failure puts the work
// back, leaves the phase Idle and answers the failing step's message.
core::Status run_pet_window_updates(const app::App& app, app::AppState& state,
                                    PetWindowSteps& steps, PetWindowUpdates updates,
                                    bool allow_position_persistence);

// Ends the holder's own work: the pending batch to run next (the phase stays Updating), or
// none (the phase is Idle). Pending work stays pending while recovery is active.
core::Result<std::optional<PetWindowUpdates>> finish_pet_window_mutation(app::AppState& state);

// Ends a failed phase; pending work is kept for the next holder.
void abort_pet_window_mutation(app::AppState& state);

} // namespace zorlan::windows
