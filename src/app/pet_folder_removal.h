#pragma once

// Removing a pet's folder (photos, imported video, generated and downloaded media, whatever a
// killed copy left) once nothing on this computer uses it any more.

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {

class App;
struct AppState;

enum class PetFolderOutcome : std::uint8_t {
  Removed, // gone, or there was none
  Kept,    // another account, the loaded account or a local pet still uses it
  Failed,  // something in it could not be removed (logged)
};

// Removes "pets/{pet_id}" unless the pet is still listed by the loaded account's cache, by a
// local pet of the settings, or by the pet folder record of an account other than `owner` (an
// unreadable record is logged and protects nothing). The pet's asset folder locks are held
// throughout, so a download in progress finishes first and none writes into the folder as it
// goes. When it is removed, the id leaves `owner`'s record, unless `forget_in_record` is false
// (the account's purge, which holds the cache's commit lock and removes the record itself). An id
// that cannot name a folder is kept. Disk work: on the blocking pool, never on the main thread.
PetFolderOutcome remove_pet_folder(const App& app, AppState& state,
                                   const std::optional<std::string>& owner,
                                   std::string_view pet_id, bool forget_in_record = true);

// remove_pet_folder on the blocking pool; the outcome is logged only when it failed.
void remove_pet_folder_later(const App& app, AppState& state, std::optional<std::string> owner,
                             std::string pet_id);

} // namespace zorlan::app
