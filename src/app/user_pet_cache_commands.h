#pragma once

// The commands that load the signed-in account's pets and change them. Each answers the current
// `PetMutationResult` or an error text that the dispatcher hands back as the call's rejection.

#include "app/pet_mutation_result.h"
#include "core/result.h"
#include "pets/server_pet.h"
#include "pets/user_pet_override.h"

#include <functional>
#include <string_view>
#include <vector>

namespace zorlan::app {

class App;
struct AppState;

inline constexpr const char* kNotSignedInForRefresh = "Not signed in; cannot refresh the pet list.";
inline constexpr const char* kUidMismatch = "uid does not match the currently signed-in user.";
inline constexpr const char* kEmptyServerId = "serverId cannot be empty.";
inline constexpr const char* kSignedOutAccount =
    "Not signed in; the pet cache of a signed-out account is not loaded.";
// The window that holds the session: only its loads and clears say who is signed in.
inline constexpr std::string_view kSessionWindow = "main";

// The pet window's part in these commands; it lives in the window layer above this one. An
// empty function means no pet window is attached, so there is nothing to decide or show.
struct PetWindowRequests {
  std::function<core::Status(const App&)> sync_visibility;
  std::function<core::Status(const App&)> show;
};

// Loads the account's cache, moves the settings' legacy pet lists into it, recovers a missing
// active pet, writes the cache file and then the settings file, and only then installs the
// cache and the changed settings in memory. An account signed out or purged in this run is
// loaded again only by the session window: a late load from another window is refused
// (kSignedOutAccount), so it can neither bring the cache back nor rewrite its file.
core::Result<PetMutationResult> get_user_pet_cache(const App& app, AppState& state,
                                                   const PetWindowRequests& window,
                                                   std::string_view uid,
                                                   std::string_view caller = kSessionWindow);

// Replaces the account's pet list with the one the interface fetched. The account is compared
// inside the frame that writes, so the list never lands in an account installed meanwhile.
core::Result<PetMutationResult> set_user_pets(const App& app, AppState& state,
                                              const PetWindowRequests& window, std::string_view uid,
                                              std::vector<pets::CachedServerPet> fetched);

// Stores a listed pet's override (validated); an unlisted id stores nothing but still writes.
// Every media path of a listed pet's override must name a file in that pet's own folder.
core::Result<PetMutationResult> save_user_pet_override(const App& app, AppState& state,
                                                       std::string_view server_id,
                                                       pets::UserPetOverride override_);

core::Result<PetMutationResult> switch_active_user_pet(const App& app, AppState& state,
                                                       const PetWindowRequests& window,
                                                       std::string_view server_id);

// Forgets the pet in this account's cache (the interface deletes it at the server first), and
// removes its folder on the blocking pool unless something else still uses it.
core::Result<PetMutationResult> delete_user_pet_local(const App& app, AppState& state,
                                                      const PetWindowRequests& window,
                                                      std::string_view server_id);

// Drops the loaded cache from memory; its file stays on disk. From the session window this is a
// sign-out: that account's cache is not loaded again by another window (get_user_pet_cache).
core::Result<PetMutationResult>
clear_active_user_pet_cache(const App& app, AppState& state, const PetWindowRequests& window,
                            std::string_view caller = kSessionWindow);

} // namespace zorlan::app
