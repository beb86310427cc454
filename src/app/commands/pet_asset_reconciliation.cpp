/*
 * Brings one pet's stored image and video path lists into line with the files found for it, and
 * answers the page with the resulting account state. AppReconciledAccount::reconcile hands the
 * work to reconcile_under_locks, which compares, updates a copy, queues the file write, commits
 * and then waits for the write. The result becomes JSON, and is also kept in recovered_ when the
 * active pet changed. A later announce() broadcasts that text once and clears it, so it has an
 * effect only after such a reconcile.
 */
#include "app/commands/pet_asset_reconciliation.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/pet_mutation_result.h"
#include "app/settings_store.h"
#include "core/log.h"
#include "pets/user_pet_cache_file.h"
#include "pets/user_pet_cache_update.h"

#include <algorithm>
#include <utility>

namespace zorlan::app {

namespace {

using pet_assets::PetAssetCacheCommandError;
using Failure = core::Unexpected<PetAssetCacheCommandError>;

// Also used for a poisoned lock, so a caller cannot tell that case from a failed write by the
// error's kind, only by its message.
Failure filesystem(std::string message) {
  return core::err_with(PetAssetCacheCommandError::publish_filesystem(std::move(message)));
}

Failure account_changed(std::string message) {
  return core::err_with(PetAssetCacheCommandError::account_changed(std::move(message)));
}

struct Reconciled {
  std::optional<PetMutationResult> answer; // nullopt: everything already agreed
  bool active_pet_changed = false;
};

// A pet without an override entry counts as having two empty lists: finding no files is then no
// difference, while finding one image is.
bool stored_lists_differ(const pets::UserPetCache& cache, const std::string& pet_id,
                         const pet_assets::AssetPathInventories& found) {
  const auto stored = cache.user_pet_overrides.find(pet_id);
  if (stored == cache.user_pet_overrides.end()) {
    return !found.images.empty() || !found.videos.empty();
  }
  return pet_assets::asset_path_inventories_differ(stored->second.generated_image_paths,
                                                   stored->second.generated_video_paths,
                                                   found.images, found.videos);
}

// Everything that must see one account: the three locks are held from the account test to
// the commit, so the loaded account cannot change in between; the write is queued under them
// and awaited after, with only the account cache's commit lock held.
core::Result<Reconciled, PetAssetCacheCommandError>
reconcile_under_locks(const App& app, AppState& state,
                      const pet_assets::ReconcileAssetPathsRequest& request,
                      pet_assets::AssetPathInventories found) {
  // Held until the function returns, so the wait and a possible rollback below are still covered
  // by it after the three inner locks are gone.
  auto serial = state.user_pet_cache_commit.lock();
  if (!serial) {
    return filesystem(core::kPoisonedLock);
  }
  Reconciled reconciled;
  std::optional<core::QueuedWrite> write;
  pets::UserPetCache before;
  pets::UserPetCache valid;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return filesystem(core::kPoisonedLock);
    }
    auto move_in_target = state.pet_move_in_target.lock();
    if (!move_in_target) {
      return filesystem(core::kPoisonedLock);
    }
    auto runtime = state.user_pet_cache.lock();
    if (!runtime) {
      return filesystem(core::kPoisonedLock);
    }
    // A pending move-in decides the pet on its own.
    std::optional<std::string> preferred;
    if (!**move_in_target) {
      preferred = (*settings)->active_pet_id;
    }
    // No loaded account, a request without an account and a different account all end the same
    // way. Past this test request.account_uid has a value, which the rollback relies on when it
    // dereferences it.
    if (!**runtime || !request.account_uid || *request.account_uid != (**runtime)->account_uid) {
      return account_changed(kReconcileAccountChanged);
    }
    const pets::UserPetCache& loaded = (**runtime)->cache;
    const bool known =
        std::ranges::any_of(loaded.user_pets, [&](const pets::CachedServerPet& pet) {
          return pet.server_id == request.pet_id;
        });
    // A pet the account does not list is not an error: the empty result becomes the answer "null",
    // and nothing is written.
    if (!known) {
      return Reconciled{};
    }
    const bool stored_differ = stored_lists_differ(loaded, request.pet_id, found);
    const bool observed_differ = pet_assets::asset_path_inventories_differ(
        request.observed_image_paths, request.observed_video_paths, found.images, found.videos);

    // The update works on a copy, so an error return before the commit leaves the loaded cache as
    // it was.
    pets::UserPetCacheRuntime copy = ***runtime;
    auto updated = pets::update_reconciled_asset_paths_for_account(
        copy, request.account_uid, request.pet_id, std::move(found.images),
        std::move(found.videos), preferred);
    if (!updated) {
      return account_changed(updated.error());
    }
    const bool active_pet_changed = copy.cache.active_pet_id != loaded.active_pet_id;
    // Example: the folder and the stored list both hold a.png but the page reported no images.
    // Only observed_differ is true, so the page gets a full answer and no write is queued.
    if (!stored_differ && !observed_differ && !active_pet_changed) {
      return Reconciled{};
    }
    // Lists the page alone got wrong need only the answer; the account's file is right.
    if (stored_differ || active_pet_changed) {
      valid = pets::validate_user_pet_cache(std::move(copy.cache));
      // Queued before the loaded cache is touched: if queueing fails, memory still matches the old
      // state.
      auto queued = pets::queue_user_pet_cache_write(app.state_files(), app.folders(),
                                                     copy.account_uid, valid, app.clock());
      if (!queued) {
        return filesystem(queued.error());
      }
      write = *queued;
      auto recovery = state.pet_bootstrap_recovery.lock();
      if (!recovery) {
        return filesystem(core::kPoisonedLock);
      }
      (*recovery)->invalidate();
      // `loaded` refers into the cache that the next statement overwrites, so the old value has to
      // be copied out first for the rollback.
      before = loaded;
      (**runtime)->cache = valid;
    }
    // Built while the locks are still held, so the account, settings and cache in the answer
    // belong together.
    reconciled = Reconciled{
        PetMutationResult{(**runtime)->account_uid, **settings, (**runtime)->cache},
        active_pet_changed};
  }
  if (write) {
    // The inner locks are released by now, so the cache may have moved on during the wait. The old
    // value is put back only if the same account is loaded and its cache still equals what was
    // committed here; otherwise a newer change would be lost.
    if (auto written = write->wait(); !written) {
      if (auto runtime = state.user_pet_cache.lock();
          runtime && **runtime && *request.account_uid == (**runtime)->account_uid &&
          (**runtime)->cache == valid) {
        (**runtime)->cache = std::move(before);
      }
      return filesystem(written.error());
    }
  }
  return reconciled;
}

} // namespace

// Only the success or the error of the lookup matters here; the account state it returns is
// dropped.
core::Status AppReconciledAccount::check_account(const std::optional<std::string>& account_uid) {
  auto result = current_pet_mutation_result_for_account(state_, account_uid);
  return result ? core::Status{} : core::err(result.error());
}

core::Result<std::string, PetAssetCacheCommandError>
AppReconciledAccount::reconcile(const pet_assets::ReconcileAssetPathsRequest& request,
                                pet_assets::AssetPathInventories inventories) {
  auto reconciled = reconcile_under_locks(app_, state_, request, std::move(inventories));
  if (!reconciled) {
    return core::err_with(std::move(reconciled).error());
  }
  if (!reconciled->answer) {
    return std::string("null");
  }
  std::string json = to_json(*reconciled->answer);
  // Set only for a changed active pet; a later reconcile without such a change leaves an answer
  // that still waits for announce() in place.
  if (reconciled->active_pet_changed) {
    recovered_ = json;
  }
  return json;
}

// The exchange empties recovered_ as it sends, so a second call does nothing until another
// reconcile changes the active pet. A failed visibility update is logged and not reported to the
// caller.
void AppReconciledAccount::announce() {
  if (!recovered_) {
    return;
  }
  // A window that cannot take the event misses this broadcast only.
  (void)app_.events().emit_all(kSettingsChangedEvent, *std::exchange(recovered_, std::nullopt));
  if (sync_visibility_) {
    if (auto synced = sync_visibility_(); !synced) {
      core::log_error("user-pet-cache", "failed to sync recovered selection", synced.error());
    }
  }
}

} // namespace zorlan::app
