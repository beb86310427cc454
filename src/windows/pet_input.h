#pragma once

// The pet page's two reports about input: whether it is ready for the pointer, and which of its
// regions hold hints. When the window actually takes the pointer is the visibility decision's
// rule.

#include "app/owner_records.h"
#include "core/json.h"
#include "core/result.h"

#include <optional>
#include <string_view>
#include <vector>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class PetWindowHooks;

inline constexpr std::size_t kMaxHintRegions = 32;
inline constexpr double kMaxHintCoordinate = 16384;

// Click-through: while on, the pointer's events reach whatever lies below the pet.
core::Status set_pet_ignore_cursor_events(const app::App& app, bool ignore);

// Stores the flag and decides the pet's visibility again (also when nothing changed).
core::Status set_pet_input_ready(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                                 std::string_view window, bool ready);

// At most 32 regions, each with finite |x|, |y| ≤ 16384 and 0 < width, height ≤ 16384.
bool valid_hint_input_regions(const std::vector<app::PetHintInputRect>& regions);

// Replaces the stored list whole; none clears it. An invalid list keeps the stored one. The
// pet window takes the pointer over the stored regions besides what it draws.
core::Status set_pet_hint_input_regions(const app::App& app, app::AppState& state,
                                        std::string_view window,
                                        std::optional<std::vector<app::PetHintInputRect>> regions);

// A list of regions, each {"x","y","width","height"} with exactly these keys, or [x, y, width,
// height]; throws core::json::ReadError otherwise.
std::vector<app::PetHintInputRect> read_hint_input_regions(const core::json::Value& value);

} // namespace zorlan::windows
