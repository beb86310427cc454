#pragma once

// The pet's saved place ("petPosition": its stage's top-left in physical pixels), and putting
// the pet back where it was before the displays changed.

#include "app/settings.h"
#include "app/settings_store.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string_view>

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

// A position stored in memory whose settings write is still to finish.
struct StoredPetPosition {
  PetPositionPersistOutcome outcome = PetPositionPersistOutcome::Unchanged;
  app::SettingsChange change; // stored when the outcome is Persisted
};

// Stores the stage position unless recovery is active or it is already stored, and queues the
// settings file's write. Holds the settings writer, recovery-state and settings locks across the
// check and the store, so no display transition starts in between; validates nothing, tells no
// window and touches no disk (safe on the main thread). Fails with the poisoned-lock text.
core::Result<StoredPetPosition> store_pet_position(const app::App& app, app::AppState& state,
                                                   std::int32_t x, std::int32_t y);

// Waits for a stored position's write, off the main thread; a failed write puts the previous
// position back (unless something changed the settings since) and answers its error.
core::Status finish_pet_position_write(app::AppState& state, const StoredPetPosition& stored);

// store_pet_position, then its write awaited: fails with the poisoned-lock text or the write's
// error (the stored position then stays as it was). Never on the main thread.
core::Result<PetPositionPersistOutcome>
persist_pet_position(const app::App& app, app::AppState& state, std::int32_t x, std::int32_t y);

// The same from a caller that may be on the main thread, which never waits for the disk: there
// the write finishes behind it, and its failure is logged as "[pet-position] {failure_line}: {}"
// (the position goes back) instead of answered.
core::Result<PetPositionPersistOutcome>
persist_pet_position_from_any_thread(const app::App& app, app::AppState& state, std::int32_t x,
                                     std::int32_t y, std::string_view failure_line);

// Moves the pet window after a display change: true when the frozen place itself was applied,
// false when the pet was put somewhere else or left where it was.
core::Result<bool> restore_frozen_pet_position(const app::App& app, app::AppState& state,
                                               std::int32_t frozen_x, std::int32_t frozen_y);

// Puts the pet window back at (x, y), its top-left in the page's screen points, where a break
// found it, and stores the stage's new place (the write finishes behind a main-thread caller).
// True when the window moved; false when it stands there already, a drag, a window update or a
// display recovery holds it, or no monitor shows the stage there any more. On the main thread.
core::Result<bool> return_pet_window_to(const app::App& app, app::AppState& state, double x,
                                        double y);

} // namespace zorlan::windows
