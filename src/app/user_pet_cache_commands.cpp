/*
 * Runs the commands that load, refresh, edit and clear the signed-in account's cache of pets.
 * get_user_pet_cache installs an account's cache file as the runtime in the application state, and
 * the editing commands then change that cache through the store's update functions. Loading also
 * moves pets still listed in the settings into the cache. Commands that affect the pet window ask
 * for it after the cache has changed, so a failed window request does not undo the change.
 * clear_active_user_pet_cache empties the runtime again and can mark the account as signed out.
 */
#include "app/user_pet_cache_commands.h"

#include "app/active_pet_selection.h"
#include "app/app.h"
#include "app/app_state.h"
#include "app/pet_folder_removal.h"
#include "app/pet_media_paths.h"
#include "app/settings_store.h"
#include "app/user_pet_cache_store.h"
#include "core/log.h"
#include "core/text.h"
#include "pets/active_pet.h"
#include "pets/pet_paths.h"
#include "pets/user_pet_cache_file.h"
#include "pets/user_pet_cache_update.h"

#include <algorithm>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zorlan::app {
namespace {

constexpr std::string_view kLogArea = "user-pet-cache";

// An unbound request counts as done, so a caller may leave out the window functions it does not
// have.
core::Status request(const std::function<core::Status(const App&)>& fn, const App& app) {
  return fn ? fn(app) : core::Status{};
}

bool lists(const std::vector<pets::CachedServerPet>& listed, std::string_view server_id) {
  return std::ranges::any_of(
      listed, [&](const pets::CachedServerPet& pet) { return pet.server_id == server_id; });
}

// Every path the override names; each must be a file in the pet's own folder.
std::vector<std::string> media_paths(const pets::UserPetOverride& o) {
  std::vector<std::string> paths = o.source_photo_paths;
  paths.insert(paths.end(), o.generated_image_paths.begin(), o.generated_image_paths.end());
  paths.insert(paths.end(), o.generated_video_paths.begin(), o.generated_video_paths.end());
  if (o.pet_video_path) {
    paths.push_back(*o.pet_video_path);
  }
  return paths;
}

// Only the surrounding white space goes: " a1 " becomes "a1", while an id of nothing but spaces is
// refused before the cache is touched.
core::Result<std::string> trimmed_server_id(std::string_view server_id) {
  const std::string_view trimmed = core::trim_white_space(server_id);
  if (trimmed.empty()) {
    return core::err(kEmptyServerId);
  }
  return std::string(trimmed);
}

// The three commands that change one listed pet: the id trimmed, then `change` applied to the
// loaded account's cache, written and installed as one update. Answers the trimmed id.
core::Result<std::string> change_account_pet(
    const App& app, AppState& state, std::string_view server_id,
    const std::function<core::Status(pets::UserPetCache&, const std::string&)>& change) {
  auto id = trimmed_server_id(server_id);
  if (!id) {
    return core::err(id.error());
  }
  auto committed = pets::update_active_user_pet_cache(
      user_pet_cache_store(app, state),
      [&](pets::UserPetCache& cache) { return change(cache, *id); });
  if (!committed) {
    return core::err(committed.error());
  }
  return id;
}

// Pets listed (again) by the loaded account may have their folders written once more.
void relist(AppState& state, const pets::UserPetCache& cache) {
  std::vector<std::string> ids;
  for (const pets::CachedServerPet& pet : cache.user_pets) {
    ids.push_back(pet.server_id);
  }
  pet_assets::unmark_pet_folders_removed(state.asset_folder_locks, ids);
}

// The settings' legacy lists go into the account's cache; what the cache already holds wins.
void merge_legacy_pets(pets::UserPetCache& cache, std::vector<pets::CachedServerPet> legacy_pets,
                       pets::UserPetOverrides legacy_overrides,
                       std::optional<std::string> legacy_active_id) {
  std::set<std::string, std::less<>> listed;
  for (const pets::CachedServerPet& pet : cache.user_pets) {
    listed.insert(pet.server_id);
  }
  for (pets::CachedServerPet& pet : legacy_pets) {
    // The set grows with each pet taken, so duplicates within the legacy list are dropped too.
    // With a in the cache and b, a, b in the legacy list, only b is added, once, after the cache's
    // own pets.
    if (listed.insert(pet.server_id).second) {
      cache.user_pets.push_back(std::move(pet));
    }
  }
  for (auto& [server_id, override_] : legacy_overrides) {
    // An override is added only for an id that has none in the cache, whether or not the pet is
    // listed.
    cache.user_pet_overrides.try_emplace(server_id, std::move(override_));
  }
  if (!cache.active_pet_id) {
    cache.active_pet_id = std::move(legacy_active_id);
  }
}

// The settings with the legacy lists taken out, when they held any. A legacy pet that was the
// settings' selection hands the selection back to the first local profile.
struct LegacyMove {
  Settings settings;
  std::vector<pets::CachedServerPet> taken_pets;
  pets::UserPetOverrides taken_overrides;
  std::optional<std::string> active_id;
};

std::optional<LegacyMove> take_legacy_lists(const Settings& current) {
  // With both lists empty there is nothing to move. This is also what makes a repeated call
  // harmless once the move is stored.
  if (current.user_pets.empty() && current.user_pet_overrides.empty()) {
    return std::nullopt;
  }
  LegacyMove move{current, {}, {}, std::nullopt};
  move.taken_pets = std::exchange(move.settings.user_pets, {});
  move.taken_overrides = std::exchange(move.settings.user_pet_overrides, {});
  // With s1 selected and among the taken pets, and local profiles p1 and p2, active_id becomes s1
  // and the settings select p1, or nothing when there is no profile. A selection outside the taken
  // pets stays as it is.
  if (lists(move.taken_pets, move.settings.active_pet_id)) {
    move.active_id = move.settings.active_pet_id;
    move.settings.active_pet_id = move.settings.pets.empty() ? "" : move.settings.pets.front().id;
  }
  return move;
}

} // namespace

// Loads the account's cache file, merges the legacy lists into it, repairs the selection, installs
// the result and waits for the writes. The locks are taken in a fixed order: settings_commit,
// user_pet_cache_commit, then state_writer, settings and user_pet_cache. Code that holds several
// of them must keep to that order, or two threads can wait for each other.
core::Result<PetMutationResult> get_user_pet_cache(const App& app, AppState& state,
                                                   const PetWindowRequests& window,
                                                   std::string_view uid, std::string_view caller) {
  auto account = pets::sanitize_uid(uid);
  if (!account) {
    return core::err(account.error());
  }
  bool moved = false;
  {
    // Every change of the settings or of the account's cache that waits for its write holds
    // these from its copy to the write's end: held from the read on, no publication lands
    // between this read and the install to be lost, and no failed write undoes another's work.
    auto settings_serial = state.settings_commit.lock();
    if (!settings_serial) {
      return core::err(core::kPoisonedLock);
    }
    auto cache_serial = state.user_pet_cache_commit.lock();
    if (!cache_serial) {
      return core::err(core::kPoisonedLock);
    }
    {
      auto signed_out = state.signed_out_accounts.lock();
      if (!signed_out) {
        return core::err(core::kPoisonedLock);
      }
      // Only the session window can bring a signed-out account back, and its call removes the
      // mark. Other callers are refused before the file is read, so a late request cannot load the
      // account again.
      if (caller != kSessionWindow && (*signed_out)->contains(*account)) {
        return core::err(kSignedOutAccount);
      }
      if (caller == kSessionWindow) {
        (*signed_out)->erase(*account);
      }
    }
    auto loaded = pets::load_user_pet_cache_from_disk(app.folders(), *account);
    if (!loaded) {
      return core::err(loaded.error());
    }
    std::optional<pets::UserPetCacheRuntime> previous_runtime;
    pets::UserPetCache cache = std::move(loaded).value();
    std::optional<LegacyMove> legacy;
    core::QueuedWrite cache_write;
    {
      // These three locks cover the step from reading the settings to installing the cache, so
      // neither record can change in between. They are released before the writes are waited for,
      // and only the two commit locks stay held across the disk work.
      auto writer = state.state_writer.lock();
      if (!writer) {
        return core::err(core::kPoisonedLock);
      }
      auto settings = state.settings.lock();
      if (!settings) {
        return core::err(core::kPoisonedLock);
      }
      auto runtime = state.user_pet_cache.lock();
      if (!runtime) {
        return core::err(core::kPoisonedLock);
      }
      legacy = take_legacy_lists(**settings);
      // The selection as it will be after the move: when a legacy pet was selected, this is
      // already the first local profile's id or empty.
      const std::string selection =
          legacy ? legacy->settings.active_pet_id : (*settings)->active_pet_id;
      if (legacy) {
        merge_legacy_pets(cache, std::move(legacy->taken_pets), std::move(legacy->taken_overrides),
                          std::move(legacy->active_id));
      }
      if (auto chosen = pets::recover_missing_active_user_pet(cache, selection)) {
        core::log_line(
            kLogArea, fmt::format("recovered missing activePetId with playable pet '{}'", *chosen));
      }
      cache = pets::validate_user_pet_cache(std::move(cache));
      // Queued before the install, so that a write that cannot be queued returns with the previous
      // runtime still in place.
      auto queued = pets::queue_user_pet_cache_write(app.state_files(), app.folders(), *account,
                                                     cache, app.clock());
      if (!queued) {
        return core::err(queued.error());
      }
      cache_write = *queued;
      // A poisoned recovery lock does not stop the loading here, whereas
      // clear_active_user_pet_cache fails on it.
      if (auto recovery = state.pet_bootstrap_recovery.lock()) {
        (*recovery)->invalidate();
      }
      previous_runtime = **runtime;
      **runtime = pets::UserPetCacheRuntime{*account, cache};
    }
    // After a failed write: the account's cache goes back to what it was, unless a later
    // change has replaced the one installed here.
    auto restore_runtime = [&] {
      // Both the account and the whole cache are compared because clear_active_user_pet_cache
      // takes neither commit lock. If it empties the runtime during the wait, the test fails and
      // the old account is not brought back.
      if (auto runtime = state.user_pet_cache.lock(); runtime && **runtime &&
                                                      (**runtime)->account_uid == *account &&
                                                      (**runtime)->cache == cache) {
        **runtime = std::move(previous_runtime);
      }
    };
    // The cache file first, then the settings file without the legacy lists: whichever write
    // fails, the legacy pets are still in the settings file or already in the cache file, and
    // memory goes back to the state both files agree with.
    if (auto written = cache_write.wait(); !written) {
      restore_runtime();
      return core::err(written.error());
    }
    // Done only after the cache file is written, so a failed write leaves the folder marks alone.
    relist(state, cache);
    if (legacy) {
      // Taken again from the record as it is now: only the legacy lists leave it.
      auto settings_change = SettingsChange::make(
          app, state, [](const Settings& current) -> core::Result<std::optional<Settings>> {
            if (auto again = take_legacy_lists(current)) {
              return std::optional(std::move(again->settings));
            }
            return std::optional<Settings>();
          });
      // By now the cache file holds the legacy pets. If the settings keep their lists, a later
      // load merges them again and the id checks drop the duplicates.
      if (!settings_change) {
        return core::err(settings_change.error());
      }
      moved = settings_change->stored();
      if (auto persisted = settings_change->finish(state); !persisted) {
        // Neither file has the move whole: memory goes back to both as they were.
        restore_runtime();
        return core::err(persisted.error());
      }
    }
  }
  // The lock scope has ended, so the event and the window request run with none of this function's
  // locks held.
  if (moved) {
    emit_settings(app, state);
  }
  if (auto synced = request(window.sync_visibility, app); !synced) {
    return core::err(synced.error());
  }
  return current_pet_mutation_result(state);
}

// Replaces the loaded account's list with a freshly fetched one. Unlike the loading command it
// never changes which account is loaded, and the answer is built before the window request, whose
// failure is only logged.
core::Result<PetMutationResult> set_user_pets(const App& app, AppState& state,
                                              const PetWindowRequests& window, std::string_view uid,
                                              std::vector<pets::CachedServerPet> fetched) {
  auto account = pets::sanitize_uid(uid);
  if (!account) {
    return core::err(account.error());
  }
  auto selection = legacy_selected_pet_id(state);
  if (!selection) {
    return core::err(selection.error());
  }
  std::optional<std::string> chosen;
  auto committed = pets::update_admitted_user_pet_cache(
      user_pet_cache_store(app, state),
      [&](const std::optional<pets::UserPetCacheRuntime>& runtime) -> core::Status {
        if (!runtime) {
          return core::err(kNotSignedInForRefresh);
        }
        // A list fetched for account a that arrives after b was loaded ends here instead of
        // replacing b's pets.
        if (runtime->account_uid != *account) {
          return core::err(kUidMismatch);
        }
        return {};
      },
      [&](pets::UserPetCache& cache) -> core::Status {
        // The fetched list is moved out, so this change can run only once per command.
        chosen = pets::replace_user_pets(cache, std::move(fetched), *selection);
        return {};
      });
  if (!committed) {
    return core::err(committed.error());
  }
  relist(state, *committed);
  if (chosen) {
    core::log_line(
        kLogArea,
        fmt::format("recovered missing activePetId after refresh with playable pet '{}'", *chosen));
  }
  auto answer = current_pet_mutation_result(state);
  if (!answer) {
    return core::err(answer.error());
  }
  emit_settings(app, state);
  // The list is stored; a window that cannot follow now catches up on its next decision.
  if (auto synced = request(window.sync_visibility, app); !synced) {
    core::log_error(kLogArea, "failed to sync pet window visibility", synced.error());
  }
  return answer;
}

core::Result<PetMutationResult> save_user_pet_override(const App& app, AppState& state,
                                                       std::string_view server_id,
                                                       pets::UserPetOverride override_) {
  auto changed = change_account_pet(
      app, state, server_id, [&](pets::UserPetCache& cache, const std::string& id) -> core::Status {
        // Saving for a pet that is not listed changes nothing and still succeeds, unlike switching
        // to one, which is an error.
        if (!lists(cache.user_pets, id)) {
          return {};
        }
        pets::UserPetOverride validated = pets::validate_user_pet_override(std::move(override_));
        // The paths are checked after validation, so they are the very ones that will be stored. A
        // refused path returns before the insertion and the pet keeps its earlier override.
        if (auto placed = require_pet_media_files(app.folders(), id, media_paths(validated));
            !placed) {
          return placed;
        }
        // The new override replaces the old one whole; fields it leaves out are not carried over.
        cache.user_pet_overrides.insert_or_assign(id, std::move(validated));
        return {};
      });
  if (!changed) {
    return core::err(changed.error());
  }
  return current_pet_mutation_result(state);
}

core::Result<PetMutationResult> switch_active_user_pet(const App& app, AppState& state,
                                                       const PetWindowRequests& window,
                                                       std::string_view server_id) {
  auto changed = change_account_pet(
      app, state, server_id, [](pets::UserPetCache& cache, const std::string& id) -> core::Status {
        // The selection may only name a listed pet, so the check and the assignment belong in the
        // same update.
        if (!lists(cache.user_pets, id)) {
          return core::err(fmt::format("Cannot switch pet: user pet '{}' is unavailable.", id));
        }
        cache.active_pet_id = id;
        return {};
      });
  if (!changed) {
    return core::err(changed.error());
  }
  emit_settings(app, state);
  // The switch is stored and announced by now, so an error here means only that the window could
  // not be shown.
  if (auto shown = request(window.show, app); !shown) {
    return core::err(shown.error());
  }
  return current_pet_mutation_result(state);
}

// Takes the pet, its override and its selection out of the cache in one update, then has its
// folder removed. An id that is not listed is no error: the erasures find nothing and the folder's
// removal is still asked for.
core::Result<PetMutationResult> delete_user_pet_local(const App& app, AppState& state,
                                                      const PetWindowRequests& window,
                                                      std::string_view server_id) {
  auto id = trimmed_server_id(server_id);
  if (!id) {
    return core::err(id.error());
  }
  std::string account;
  auto changed = pets::update_admitted_user_pet_cache(
      user_pet_cache_store(app, state),
      [&](const std::optional<pets::UserPetCacheRuntime>& runtime) -> core::Status {
        if (!runtime) {
          return core::err(pets::kNotSignedIn);
        }
        // Remembered from the runtime that admitted the update, so the folder removed belongs to
        // that account even if another is loaded afterwards.
        account = runtime->account_uid;
        return {};
      },
      [&](pets::UserPetCache& cache) {
        std::erase_if(cache.user_pets,
                      [&](const pets::CachedServerPet& pet) { return pet.server_id == *id; });
        cache.user_pet_overrides.erase(*id);
        // Only the deleted pet's own selection is cleared: with b active, deleting a leaves b
        // active. No successor is chosen here.
        if (cache.active_pet_id == *id) {
          cache.active_pet_id.reset();
        }
        return core::Status{};
      });
  if (!changed) {
    return core::err(changed.error());
  }
  // The user asked for the pet to go: its photos, video and media go with it.
  remove_pet_folder_later(app, state, std::move(account), std::move(id).value());
  if (auto synced = request(window.sync_visibility, app); !synced) {
    return core::err(synced.error());
  }
  return current_pet_mutation_result(state);
}

// Forgets the loaded account in memory. This function writes no cache file, so the account's pets
// can be loaded again by get_user_pet_cache.
core::Result<PetMutationResult> clear_active_user_pet_cache(const App& app, AppState& state,
                                                            const PetWindowRequests& window,
                                                            std::string_view caller) {
  {
    auto recovery = state.pet_bootstrap_recovery.lock();
    if (!recovery) {
      return core::err(core::kPoisonedLock);
    }
    (*recovery)->invalidate();
  }
  {
    auto runtime = state.user_pet_cache.lock();
    if (!runtime) {
      return core::err(core::kPoisonedLock);
    }
    // The mark and the reset happen under one hold of the runtime's lock, so the account marked is
    // the one being dropped. A call from another window empties the cache without a mark, and the
    // account may then be loaded again by any caller.
    if (**runtime && caller == kSessionWindow) {
      auto signed_out = state.signed_out_accounts.lock();
      if (!signed_out) {
        return core::err(core::kPoisonedLock);
      }
      (*signed_out)->insert((**runtime)->account_uid);
    }
    (*runtime)->reset();
  }
  auto answer = current_pet_mutation_result(state);
  if (!answer) {
    return core::err(answer.error());
  }
  // The result is kept and checked only after the event, so the windows hear of the emptied cache
  // even when the pet window cannot follow.
  const core::Status synced = request(window.sync_visibility, app);
  emit_settings(app, state);
  if (!synced) {
    return core::err(synced.error());
  }
  return answer;
}

} // namespace zorlan::app
