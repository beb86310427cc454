#pragma once

// The one frame through which the loaded account's pet cache changes (copy, change, write the
// file, commit), and the changes that run in it.

#include "core/app_folders.h"
#include "core/clock.h"
#include "core/guarded.h"
#include "core/result.h"
#include "core/state_file_writer.h"
#include "pets/bootstrap_recovery.h"
#include "pets/user_pet_cache.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorlan::pets {

inline constexpr const char* kNotSignedIn = "Not signed in; cannot modify the pet cache.";

// What the frame works on; the members live in the shared application state.
struct UserPetCacheStore {
  core::Guarded<std::optional<UserPetCacheRuntime>>& runtime;
  core::Guarded<pet_bootstrap_recovery::Recovery>& bootstrap_recovery;
  const core::Result<core::AppFolders>& folders;
  core::Clock& clock; // names the copy of an unreadable file that a write sets aside
  // Held by every change of the account's cache from its copy to the end of its write, so a
  // failed write can be undone; taken before the cache lock, never on the main thread.
  core::Guarded<core::NoData>& commit;
  core::StateFiles& files; // the account file's one writer
};

// Runs `change` on a copy of the loaded cache and, under the cache lock, commits the validated
// copy, invalidates the bootstrap recovery and queues the file's write; then waits for the write
// with the cache lock released. A failed write puts the previous cache back (unless the account
// was switched meanwhile) and answers its error; any other failure leaves memory as it was.
// Answers the committed cache. Off the main thread only; the caller holds neither lock.
core::Result<UserPetCache>
update_active_user_pet_cache(const UserPetCacheStore& store,
                             const std::function<core::Status(UserPetCache&)>& change);

// The same frame, first asking `admit` about the loaded runtime (nullopt when none is loaded)
// under the same lock hold as the write: a change meant for one account can never be written
// into another that was installed between a separate check and the frame. `admit` also decides
// the message for a signed-out cache.
core::Result<UserPetCache> update_admitted_user_pet_cache(
    const UserPetCacheStore& store,
    const std::function<core::Status(const std::optional<UserPetCacheRuntime>&)>& admit,
    const std::function<core::Status(UserPetCache&)>& change);

// The same frame for a change that yields a value of its own.
template <class T>
core::Result<std::pair<UserPetCache, T>>
update_active_user_pet_cache(const UserPetCacheStore& store,
                             const std::function<core::Result<T>(UserPetCache&)>& change) {
  std::optional<T> yielded;
  auto committed = update_active_user_pet_cache(store, [&](UserPetCache& cache) -> core::Status {
    auto result = change(cache);
    if (!result) {
      return core::err(result.error());
    }
    yielded = std::move(result).value();
    return {};
  });
  if (!committed) {
    return core::err(committed.error());
  }
  return std::pair(std::move(committed).value(), std::move(*yielded));
}

// Replaces the pet list with the valid ones of `pets`, drops overrides and an active id that
// name none of them, then recovers a missing active pet preferring `preferred_id`. Answers the
// id the recovery chose.
std::optional<std::string> replace_user_pets(UserPetCache& cache, std::vector<CachedServerPet> pets,
                                             std::string_view preferred_id);

// The pet's override, created from the defaults when it has none.
UserPetOverride& user_pet_override_for(UserPetCache& cache, const std::string& pet_id);

void set_user_pet_video(UserPetCache& cache, const std::string& pet_id, std::string path);

// Removes from the pet's generated images ("pose_image") or videos (any other kind) every path
// whose file stem is `slot`.
void drop_user_pet_asset_slot(UserPetCache& cache, const std::string& pet_id, std::string_view kind,
                              std::string_view slot);

// On a working copy the caller writes and commits itself: replaces the pet's generated path
// lists whole; with a blank fallback selection, recovers a missing active pet. False (nothing
// changed) when the pet is not in the list; fails when `account_uid` is not the copy's account.
core::Result<bool> update_reconciled_asset_paths_for_account(
    UserPetCacheRuntime& copy, const std::optional<std::string>& account_uid,
    const std::string& pet_id, std::vector<std::string> image_paths,
    std::vector<std::string> video_paths, const std::optional<std::string>& fallback_selection);

} // namespace zorlan::pets
