#pragma once

// Photos the user picked, copied into a pet's own folder; the pet keeps only the copies.

#include "app/pet_mutation_result.h"
#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::app {

class App;
struct AppState;

// Copies each photo to "source-photos/source-photo-{time}-{position}.{extension}" in the pet's
// folder, one time stamp for the whole call, and answers the copies' paths in input order. The
// first bad photo ends the call; copies made before it stay.
core::Result<std::vector<std::string>>
copy_pet_source_photos(const App& app, std::string_view pet_id, std::vector<std::string> paths);

// Adds photos to an account pet's override: the pet named by `server_id` when it is given and
// not blank, else the active account pet. Only as many as fit under the limit are copied.
core::Result<PetMutationResult> import_pet_photos(const App& app, AppState& state,
                                                  std::vector<std::string> paths,
                                                  const std::optional<std::string>& server_id);

} // namespace zorlan::app
