/*
 * Makes a newly cached asset part of the loaded account: its path replaces the slot's old ones in
 * the pet's override, the cache is written to disk, and the windows are told. publish() drives
 * this, joining the updated cache with the current settings into one JSON text that is both
 * broadcast and returned. An account that is not loaded, or a pet it does not hold, gives an empty
 * optional and not an error. The update takes its locks in this order: commit, settings, move-in
 * target, cache, bootstrap recovery.
 */
#include "app/commands/pet_asset_publication.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "core/text.h"
#include "pet_assets/asset_folders.h"
#include "pets/active_pet.h"
#include "pets/user_pet_cache_file.h"
#include "pets/user_pet_cache_update.h"

#include <algorithm>

namespace zorlan::app {

namespace {

// Returns a reference into `o`, so edits to the list change the override itself. A kind other than
// kPoseImage selects the video paths, and references() chooses the same way.
std::vector<std::string>& paths_of_kind(pets::UserPetOverride& o, std::string_view kind) {
  return kind == pet_assets::kPoseImage ? o.generated_image_paths : o.generated_video_paths;
}

} // namespace

core::Result<std::optional<CachedAssetPublication>>
update_active_user_pet_cached_asset(const App& app, AppState& state,
                                    const std::optional<std::string>& account_uid,
                                    std::string_view pet_id, std::string_view kind,
                                    std::string_view slot, std::string_view asset_path) {
  // Held to the write's end, so a failed write can be undone; the settings and cache locks are
  // let go before it, so no window waits on the disk.
  auto serial = state.user_pet_cache_commit.lock();
  if (!serial) {
    return core::err(core::kPoisonedLock);
  }
  pets::UserPetCache before;
  pets::UserPetCache valid;
  bool active_pet_changed = false;
  core::QueuedWrite write;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    auto move_in_target = state.pet_move_in_target.lock();
    if (!move_in_target) {
      return core::err(core::kPoisonedLock);
    }
    auto runtime = state.user_pet_cache.lock();
    if (!runtime) {
      return core::err(core::kPoisonedLock);
    }
    // No loaded cache, no account in the request, or another account than the one asked for: in
    // these cases there is nothing to publish, and nothing has been changed yet.
    if (!**runtime || !account_uid || *account_uid != (**runtime)->account_uid) {
      return std::optional<CachedAssetPublication>();
    }
    const pets::UserPetCache& loaded = (**runtime)->cache;
    const bool known =
        std::ranges::any_of(loaded.user_pets, [&](const pets::CachedServerPet& pet) {
          return pet.server_id == pet_id;
        });
    if (!known) {
      return std::optional<CachedAssetPublication>();
    }

    // The edits go to a copy, so a return before the commit leaves the loaded cache as it was.
    pets::UserPetCache copy = loaded;
    std::vector<std::string>& paths =
        paths_of_kind(pets::user_pet_override_for(copy, std::string(pet_id)), kind);
    // A slot is recognized by file stem, not by whole path, so a file with another extension still
    // replaces the old one: for slot idle, idle.png goes when idle.webp arrives, and walk.png
    // stays.
    std::erase_if(paths,
                  [&](const std::string& path) { return pets::path_file_stem(path) == slot; });
    paths.emplace_back(asset_path);
    // Sorting keeps the list independent of the order in which downloads finish.
    std::ranges::sort(paths);

    const std::string& settings_active_id = (*settings)->active_pet_id;
    // The active pet is recovered only if no move-in target is set and the settings' active id is
    // empty or just white space, so a choice made in either place is left alone.
    if (!**move_in_target && core::trim_white_space(settings_active_id).empty()) {
      pets::recover_missing_active_user_pet(copy, settings_active_id);
    }
    // Compared here because the next line moves the copy into validation, whose result is what
    // gets written and committed.
    active_pet_changed = copy.active_pet_id != loaded.active_pet_id;
    valid = pets::validate_user_pet_cache(std::move(copy));
    auto queued = pets::queue_user_pet_cache_write(app.state_files(), app.folders(), *account_uid,
                                                   valid, app.clock());
    // The write is only queued under the locks; write.wait() does the waiting after they are
    // released. If it cannot be queued, the cache in memory has not changed yet.
    if (!queued) {
      return core::err(queued.error());
    }
    write = *queued;
    // The commit: the bootstrap recovery is taken inside the cache lock, as everywhere else.
    auto recovery = state.pet_bootstrap_recovery.lock();
    if (!recovery) {
      return core::err(core::kPoisonedLock);
    }
    (*recovery)->invalidate();
    // `loaded` refers to the very cache that the next statement overwrites, so the copy for a
    // rollback has to be taken first.
    before = loaded;
    (**runtime)->cache = valid;
  }
  if (auto written = write.wait(); !written) {
    // Rolls back only if the same account is still loaded and its cache still equals what was
    // committed. Otherwise someone not holding the commit lock has changed it since, and restoring
    // `before` would lose that change. The write's error is returned either way.
    if (auto runtime = state.user_pet_cache.lock();
        runtime && **runtime && (**runtime)->account_uid == *account_uid &&
        (**runtime)->cache == valid) {
      (**runtime)->cache = std::move(before);
    }
    return core::err(written.error());
  }
  return std::optional<CachedAssetPublication>(
      CachedAssetPublication{*account_uid, std::move(valid), active_pet_changed});
}

core::Result<std::string>
AppAccountPublication::current_answer(const std::optional<std::string>& account_uid) {
  auto result = current_pet_mutation_result_for_account(state_, account_uid);
  if (!result) {
    return core::err(result.error());
  }
  return to_json(*result);
}

// An account that is not loaded and a pet without an override both give false; only a poisoned
// lock is an error. The whole path must match, unlike in the update, which compares stems.
core::Result<bool> AppAccountPublication::references(const std::optional<std::string>& account_uid,
                                                     std::string_view pet_id, std::string_view kind,
                                                     std::string_view asset_path) {
  auto runtime = state_.user_pet_cache.lock();
  if (!runtime) {
    return core::err(core::kPoisonedLock);
  }
  if (!**runtime || !account_uid || *account_uid != (**runtime)->account_uid) {
    return false;
  }
  const auto& overrides = (**runtime)->cache.user_pet_overrides;
  const auto found = overrides.find(std::string(pet_id));
  if (found == overrides.end()) {
    return false;
  }
  const auto& paths = kind == pet_assets::kPoseImage ? found->second.generated_image_paths
                                                     : found->second.generated_video_paths;
  return std::ranges::find(paths, asset_path) != paths.end();
}

core::Result<std::optional<pet_assets::AccountPublication::Published>>
AppAccountPublication::publish(const std::optional<std::string>& account_uid,
                               std::string_view pet_id, std::string_view kind,
                               std::string_view slot, std::string_view asset_path) {
  auto updated = update_active_user_pet_cached_asset(app_, state_, account_uid, pet_id, kind, slot,
                                                     asset_path);
  if (!updated) {
    return core::err(updated.error());
  }
  // Nothing was published, so no event goes out and the caller gets an empty optional.
  if (!*updated) {
    return std::optional<Published>();
  }
  auto settings = current_settings(state_);
  if (!settings) {
    return core::err(settings.error());
  }
  // Only the cache is moved out of the update; active_pet_changed is still read from it below.
  PetMutationResult result{(*updated)->account_uid, std::move(settings).value(),
                           std::move((*updated)->cache)};
  std::string json = to_json(result);
  // A window that cannot take the event misses this broadcast only.
  (void)app_.events().emit_all(kSettingsChangedEvent, json);
  // The text is moved only now, after the broadcast has used it.
  return std::optional<Published>(Published{std::move(json), (*updated)->active_pet_changed});
}

// Without a callback there is nothing to re-decide, and that counts as success.
core::Status AppAccountPublication::sync_pet_window_visibility() {
  return sync_visibility_ ? sync_visibility_() : core::Status();
}

} // namespace zorlan::app
