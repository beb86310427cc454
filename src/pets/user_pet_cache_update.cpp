/*
 * Applies changes to the loaded account's pet cache by editing a copy, queueing its file write and
 * then putting the copy in memory, and holds the edits meant for such copies. One lock is held for
 * the whole change and a second only while the runtime is read or set, so the new cache can be
 * seen before its write has finished. The edits take no lock and write no file; they work on the
 * cache handed to them.
 */
#include "pets/user_pet_cache_update.h"

#include "core/text.h"
#include "pets/active_pet.h"
#include "pets/user_pet_cache_file.h"

#include <algorithm>
#include <set>

namespace zorlan::pets {

core::Result<UserPetCache>
update_active_user_pet_cache(const UserPetCacheStore& store,
                             const std::function<core::Status(UserPetCache&)>& change) {
  return update_admitted_user_pet_cache(
      store,
      [](const std::optional<UserPetCacheRuntime>& runtime) -> core::Status {
        return runtime ? core::Status{} : core::err(kNotSignedIn);
      },
      change);
}

core::Result<UserPetCache> update_admitted_user_pet_cache(
    const UserPetCacheStore& store,
    const std::function<core::Status(const std::optional<UserPetCacheRuntime>&)>& admit,
    const std::function<core::Status(UserPetCache&)>& change) {
  // Held until return, so a second change cannot start from a cache that a failed write here is
  // about to take back.
  auto serial = store.commit.lock();
  if (!serial) {
    return core::err(core::kPoisonedLock);
  }
  UserPetCacheRuntime previous;
  UserPetCache valid;
  core::QueuedWrite write;
  {
    auto runtime = store.runtime.lock();
    if (!runtime) {
      return core::err(core::kPoisonedLock);
    }
    if (auto admitted = admit(**runtime); !admitted) {
      return core::err(admitted.error());
    }
    if (!**runtime) {
      return core::err(kNotSignedIn);
    }
    // Copied together with its account uid, since the rollback needs both after the runtime lock
    // is released.
    previous = ***runtime;
    UserPetCache working = previous.cache;
    if (auto changed = change(working); !changed) {
      return core::err(changed.error());
    }
    valid = validate_user_pet_cache(std::move(working));
    // Queued before memory changes: if the path cannot be formed, the runtime still holds the
    // previous cache.
    auto queued = queue_user_pet_cache_write(store.files, store.folders, previous.account_uid,
                                             valid, store.clock);
    if (!queued) {
      return core::err(queued.error());
    }
    write = *queued;
    // A poisoned gate only means no ticket can be redeemed any more.
    if (auto recovery = store.bootstrap_recovery.lock()) {
      (*recovery)->invalidate();
    }
    (**runtime)->cache = valid;
  }
  if (auto written = write.wait(); !written) {
    // The runtime lock was free during the wait, so the contents are compared as well as the
    // account: a different cache put there meanwhile stays. The write's error is answered whether
    // or not the rollback took place.
    auto runtime = store.runtime.lock();
    if (runtime && **runtime && (**runtime)->account_uid == previous.account_uid &&
        (**runtime)->cache == valid) {
      (**runtime)->cache = std::move(previous.cache);
    }
    return core::err(written.error());
  }
  return valid;
}

std::optional<std::string> replace_user_pets(UserPetCache& cache, std::vector<CachedServerPet> pets,
                                             std::string_view preferred_id) {
  cache.user_pets = validate_cached_server_pets(std::move(pets));
  std::set<std::string, std::less<>> ids;
  for (const CachedServerPet& pet : cache.user_pets) {
    ids.insert(pet.server_id);
  }
  std::erase_if(cache.user_pet_overrides,
                [&](const auto& entry) { return !ids.contains(entry.first); });
  // Cleared before the recovery below, which would otherwise find an id still set that names no
  // pet in the new list.
  if (cache.active_pet_id && !ids.contains(*cache.active_pet_id)) {
    cache.active_pet_id.reset();
  }
  return recover_missing_active_user_pet(cache, preferred_id);
}

UserPetOverride& user_pet_override_for(UserPetCache& cache, const std::string& pet_id) {
  // try_emplace leaves an existing override as it is. The map keeps its entries in place, so the
  // reference holds until that entry is erased.
  return cache.user_pet_overrides.try_emplace(pet_id).first->second;
}

void set_user_pet_video(UserPetCache& cache, const std::string& pet_id, std::string path) {
  user_pet_override_for(cache, pet_id).pet_video_path = std::move(path);
}

void drop_user_pet_asset_slot(UserPetCache& cache, const std::string& pet_id, std::string_view kind,
                              std::string_view slot) {
  UserPetOverride& o = user_pet_override_for(cache, pet_id);
  std::vector<std::string>& paths =
      kind == "pose_image" ? o.generated_image_paths : o.generated_video_paths;
  // With slot "idle", "a/idle.png" goes and "a/idle2.png" stays.
  std::erase_if(paths, [&](const std::string& path) { return path_file_stem(path) == slot; });
}

core::Result<bool> update_reconciled_asset_paths_for_account(
    UserPetCacheRuntime& copy, const std::optional<std::string>& account_uid,
    const std::string& pet_id, std::vector<std::string> image_paths,
    std::vector<std::string> video_paths, const std::optional<std::string>& fallback_selection) {
  if (!account_uid || *account_uid != copy.account_uid) {
    return core::err("Pet cache account changed before reconcile completed.");
  }
  const bool known = std::ranges::any_of(
      copy.cache.user_pets, [&](const CachedServerPet& pet) { return pet.server_id == pet_id; });
  if (!known) {
    return false;
  }
  UserPetOverride& o = user_pet_override_for(copy.cache, pet_id);
  o.generated_image_paths = std::move(image_paths);
  o.generated_video_paths = std::move(video_paths);
  // An absent selection and a non-blank one both leave the active pet alone; a selection of two
  // spaces trims to empty and starts the recovery.
  if (fallback_selection && core::trim_white_space(*fallback_selection).empty()) {
    recover_missing_active_user_pet(copy.cache, "");
  }
  return true;
}

} // namespace zorlan::pets
