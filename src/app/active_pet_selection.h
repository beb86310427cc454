#pragma once

// Which pet is active, read from the signed-in account's cache and the local settings. Each
// function takes one lock at a time and holds none when it returns.

#include "core/result.h"

#include <string>

namespace zorlan::app {

struct AppState;

inline constexpr const char* kNoAccountPetSelected = "No account pet is currently selected.";

// The account's active pet when a cache is loaded and names one; else the settings' selection,
// which may be empty or a local id.
core::Result<std::string> effective_active_pet_id(AppState& state);

// The effective active pet id when it is one of the loaded account's pets (by server id); the
// photo and video commands change only such a pet.
core::Result<std::string> classify_active_pet(AppState& state);

// A copy of the settings' own selection, whatever the account's cache says.
core::Result<std::string> legacy_selected_pet_id(AppState& state);

} // namespace zorlan::app
