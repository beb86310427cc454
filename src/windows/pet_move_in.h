#pragma once

// The pet the main window presents as moving in. While it names the active pet, that pet stays
// off the desktop; a newer presentation has a larger request id and wins.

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

inline constexpr const char* kMoveInEvent = "pet-window://move-in-presentation";

// {"petId","requestId"}, or null.
std::string move_in_target_json(const std::optional<app::PetMoveInPresentationTarget>& target);

core::Result<std::optional<app::PetMoveInPresentationTarget>>
get_pet_move_in_target(std::string_view window, app::AppState& state);

// Sets (a pet id) or clears (none or blank) the target; answers whether it changed.
core::Result<bool> set_pet_move_in_target(const app::App& app, app::AppState& state,
                                          PetWindowHooks& hooks, std::string_view window,
                                          const std::optional<std::string>& pet_id,
                                          std::uint64_t request_id);

core::Result<bool> pet_move_in_suppresses_active_pet(app::AppState& state);

// A presentation cannot outlive the main page that runs it: when that page starts loading
// again, its target is cleared (and the pet told), so a reload mid-presentation cannot keep the
// pet off the desktop until the next start.
void clear_pet_move_in_target_on_main_reload(const app::App& app, app::AppState& state,
                                             PetWindowHooks& hooks);

} // namespace zorlan::windows
