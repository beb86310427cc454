#pragma once

// The pet's saved place ("petPosition": its stage's top-left in physical pixels), and putting
// the pet back where it was before the displays changed.

#include "core/result.h"

#include <cstdint>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

enum class PetPositionPersistOutcome : std::uint8_t {
  Persisted,          // written to the settings file and stored
  Unchanged,          // already the stored position; nothing written
  DeferredByRecovery, // a display recovery is active; nothing written
};

// Stores the stage position unless recovery is active or it is already stored. Holds the
// settings writer, recovery-state and settings locks across the check and the write, so no
// display transition starts in between; validates nothing and tells no window. Fails with the
// poisoned-lock text or the write's error (the stored position stays as it was).
core::Result<PetPositionPersistOutcome>
persist_pet_position(const app::App& app, app::AppState& state, std::int32_t x, std::int32_t y);

// Moves the pet window after a display change: true when the frozen place itself was applied,
// false when the pet was put somewhere else or left where it was.
core::Result<bool> restore_frozen_pet_position(const app::App& app, app::AppState& state,
                                               std::int32_t frozen_x, std::int32_t frozen_y);

} // namespace zorlan::windows
