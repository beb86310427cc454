#pragma once

// The skill menu beside the pet: its flag, the resize that grows the pet window around the
// stage and shrinks it back, and the anchor that returns the stage to where it stood when the
// menu opened, also after the window was moved while the menu was open.

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::skills {

inline constexpr const char* kPetWindowNotFound = "pet window not found";

// Swaps the menu flag and resizes the pet window between the two layouts. Answers the lease
// generation of the resize cover, none when the flag did not change or no cover was taken.
// `guarded` takes the geometry lease and needs the window's position; `reveal_from_away` lets a
// guarded change take over an active video hand-off. The caller holds the updating phase.
core::Result<std::optional<std::uint64_t>>
set_pet_skill_menu_open_inner(const app::App& app, app::AppState& state, bool open,
                              const std::optional<std::string>& trace_id, bool guarded,
                              bool reveal_from_away);

// The pet page's request: one pet window mutation around the inner change, then the deferred
// updates and a visibility sync.
core::Result<std::optional<std::uint64_t>>
set_pet_skill_menu_open(const app::App& app, app::AppState& state, windows::PetWindowHooks& hooks,
                        bool open, const std::optional<std::string>& trace_id);

// Ends the "skill-menu" cover once the page painted the new layout; a generation no longer
// held is ignored.
core::Status finish_pet_skill_menu_resize_transition(const app::App& app, bool open,
                                                     std::uint64_t generation,
                                                     const std::string& trace_id);

} // namespace zorlan::skills
