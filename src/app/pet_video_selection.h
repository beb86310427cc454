#pragma once

// The one video file the user picked for the active account pet, and going back to its
// generated media.

#include "app/pet_mutation_result.h"
#include "app/user_pet_cache_commands.h"
#include "core/result.h"

#include <string_view>

namespace zorlan::app {

class App;
struct AppState;

// Copies the chosen file to "current-pet.{extension}" in the active account pet's folder,
// turns the pet on, records the copy in the pet's override, broadcasts the settings (with the
// new video in them) and shows the pet.
core::Result<PetMutationResult> import_pet_video_path(const App& app, AppState& state,
                                                      const PetWindowRequests& window,
                                                      std::string_view path);

// Forgets the active account pet's chosen video; the copy stays on disk. The account's file is
// written even when there was nothing to forget.
core::Result<PetMutationResult> use_default_pet_video(const App& app, AppState& state,
                                                      const PetWindowRequests& window);

} // namespace zorlan::app
