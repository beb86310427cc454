#pragma once

// Photos a page holds only as bytes (the move-in registration's picked files have no path the
// page can name), kept on the account pet like photos imported from paths.

#include "app/pet_mutation_result.h"
#include "core/result.h"

#include <cstddef>
#include <string_view>

namespace zorlan::app {

class App;
struct AppState;

// The largest photo the pet's photo upload accepts, and so the largest one worth keeping.
inline constexpr std::size_t kMaxPetPhotoBytes = 8 * 1024 * 1024;

// In the cache folder: the photos on their way into a pet's folder, each "{uuid}.{extension}".
inline constexpr std::string_view kIncomingPhotosFolder = "incoming-photos";
bool is_incoming_photo_name(std::string_view name);

// Adds one photo, given as Base64 with the picked file's name (only its extension is used), to
// the account pet `server_id` through `import_pet_photos`: the same checks, limit and copy. The
// bytes pass through a private file in the cache folder, removed whatever happens (and, after a
// kill, by the start-up sweep).
core::Result<PetMutationResult> import_pet_photo_data(const App& app, AppState& state,
                                                      std::string_view server_id,
                                                      std::string_view name,
                                                      std::string_view data_base64);

} // namespace zorlan::app
