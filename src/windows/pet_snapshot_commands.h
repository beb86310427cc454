#pragma once

// The pet page's side of the snapshot cover: ending a geometry lease, asking whether a lease is
// still held, the video hand-off, and the evidence of what the window server shows of the pet
// before a lease is let go.

#include "core/json.h"
#include "core/result.h"
#include "platform/pet_panel.h"

namespace zorlan::app {
class App;
} // namespace zorlan::app

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {

class MainWindowHooks;

inline constexpr const char* kPetPanelUnavailable = "the pet panel is not available";
inline constexpr const char* kVideoHandoffWaiting =
    "pet video handoff is waiting for a Skill Menu snapshot release";
inline constexpr const char* kVideoHandoffCaptureFailed =
    "pet video handoff snapshot capture failed";
inline constexpr const char* kHandoffEvidenceNeedsGeneration =
    "pet video handoff evidence requires an exact generation";

// The lease name of `is_pet_snapshot_lease_active`; throws core::json::ReadError for another.
platform::PetSnapshotLeaseOwner read_lease_owner(const core::json::Value& v);

// The desktop's pet panel, or kPetPanelUnavailable.
core::Result<platform::PetPanel*> available_pet_panel(const app::App& app);

// `hooks` must outlive the dispatcher: a finished hand-off retries a skill tutorial's geometry
// close that waited for the cover.
core::Status bind_pet_snapshot_commands(app::commands::Dispatcher& dispatcher,
                                        MainWindowHooks& hooks);

} // namespace zorlan::windows
