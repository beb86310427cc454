#pragma once

// The local pets kept in the settings: saving one (a draft becomes a new pet with its own id and
// its own copies of its photos) and deleting one.

#include "app/pet_mutation_result.h"
#include "app/user_pet_cache_commands.h"
#include "core/result.h"
#include "pets/pet_profile.h"

#include <string>
#include <string_view>

namespace zorlan::app {

class App;
struct AppState;

// The id prefix the interface gives a profile it has not saved yet.
inline constexpr std::string_view kNewPetDraftPrefix = "__new-pet-draft";

// Stores the profile and makes it the active pet. A stored pet keeps its own id, source, server
// id, generated media and video; a draft is appended under a fresh id with its photos copied
// into its folder; any other unknown id changes no pet, and the settings are still written.
core::Result<PetMutationResult> save_pet_profile(const App& app, AppState& state,
                                                 pets::PetProfile profile);

// Removes every profile with exactly this id, then shows the pet; its folder goes on the
// blocking pool unless something else still uses it (pet_folder_removal.h).
core::Result<PetMutationResult> delete_pet(const App& app, AppState& state,
                                           const PetWindowRequests& window,
                                           std::string_view pet_id);

} // namespace zorlan::app
