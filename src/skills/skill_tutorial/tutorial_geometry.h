#pragma once

// The pet window's skill tutorial geometry: the flag and scale override the layout reads, the
// record of the presentation that owns it, and its open and close under the pet window's
// mutation guard. Runs on the main thread.

#include "app/owner_records.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::skills {

inline constexpr const char* kGeometryNeedsCorrelationId =
    "pet tutorial geometry requires a correlation id";

// Swaps the tutorial flag and resizes the pet window between the two layouts; answers the
// resize cover's generation, none when the flag already had that value. Every failure before
// the resize puts the flag back. The caller holds the updating phase.
core::Result<std::optional<std::uint64_t>>
set_pet_skill_tutorial_open_inner(const app::App& app, app::AppState& state, bool open,
                                  bool reveal_from_away);

// Opens (with a correlation id) or closes the tutorial geometry as one pet window mutation.
// A close for a correlation id that does not own the geometry answers false. The geometry lock
// is never held across the resize: the record is checked, released, and written again after.
core::Result<bool> update_pet_skill_tutorial_open(const app::App& app, app::AppState& state,
                                                  windows::PetWindowHooks& hooks, bool open,
                                                  const std::optional<std::string>& correlation_id,
                                                  bool reveal_from_away);

// Stores the hand-off record when the open geometry still belongs to `correlation_id`.
core::Status store_skill_tutorial_handoff(app::AppState& state, std::string_view correlation_id,
                                          app::SkillTutorialHandoff handoff);

// Marks the open geometry acknowledged; false when it belongs to another presentation or none.
core::Result<bool> acknowledge_skill_tutorial_geometry(app::AppState& state,
                                                       std::string_view correlation_id);

} // namespace zorlan::skills
