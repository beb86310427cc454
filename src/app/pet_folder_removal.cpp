/*
 * Deletes a pet's asset folder once neither this run's memory nor another account's record on disk
 * names the pet. The removal takes the pet's image and video locks first, then looks for users,
 * marks the folder removed and deletes the tree, and last drops the pet from the owner's record.
 * Those locks stay held through all of it. The deferred form runs the same steps on the blocking
 * pool and logs only a failure.
 */
#include "app/pet_folder_removal.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/executor.h"
#include "core/files.h"
#include "core/log.h"
#include "core/no_follow_folder.h"
#include "pet_assets/asset_folders.h"
#include "pet_assets/path_reconciliation.h"
#include "pets/pet_folder_record.h"
#include "pets/pet_paths.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>

namespace zorlan::app {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogArea = "pets";

bool lists_pet(const std::vector<std::string>& ids, std::string_view pet_id) {
  return std::ranges::find(ids, pet_id) != ids.end();
}

// Another account's record lists the pet. Records are named "{uid}.pet-folders.json".
bool another_record_lists(const core::AppFolders& folders, const std::optional<std::string>& owner,
                          std::string_view pet_id) {
  const core::NoFollowFolder records(folders.config / pets::kUserPetsFolder);
  for (const std::string& name : records.entry_names()) {
    if (!name.ends_with(pets::kPetFolderRecordSuffix)) {
      continue;
    }
    const std::string uid = name.substr(0, name.size() - pets::kPetFolderRecordSuffix.size());
    auto sanitized = pets::sanitize_uid(uid);
    // Skips file names whose uid part is not already in sanitized form, and the owner's own
    // record. With no owner the last comparison is false for every uid, so each account's record
    // counts.
    if (!sanitized || *sanitized != uid || uid == owner) {
      continue;
    }
    auto listed = pets::read_pet_folder_record(folders, uid);
    if (!listed) {
      core::log_error(kLogArea, "could not read another account's pet folder record",
                      listed.error());
      continue;
    }
    if (lists_pet(*listed, pet_id)) {
      return true;
    }
  }
  return false;
}

// What this run holds in memory: the loaded account's pets and the local ones.
core::Result<bool> in_use_in_memory(AppState& state, std::string_view pet_id) {
  {
    // The inner scope releases the cache lock before the settings lock is taken, so the two are
    // not held together here.
    auto runtime = state.user_pet_cache.lock();
    if (!runtime) {
      return core::err(core::kPoisonedLock);
    }
    // The inner optional is empty while no account's cache is loaded; then only the local pets
    // below can match. Account pets are compared by server_id, local ones by id.
    if (**runtime && std::ranges::any_of((**runtime)->cache.user_pets, [&](const auto& pet) {
          return pet.server_id == pet_id;
        })) {
      return true;
    }
  }
  auto settings = state.settings.lock();
  if (!settings) {
    return core::err(core::kPoisonedLock);
  }
  return std::ranges::any_of((*settings)->pets,
                             [&](const pets::PetProfile& pet) { return pet.id == pet_id; });
}

} // namespace

PetFolderOutcome remove_pet_folder(const App& app, AppState& state,
                                   const std::optional<std::string>& owner,
                                   std::string_view pet_id, bool forget_in_record) {
  auto folder = pets::pet_assets_dir(app.folders(), pet_id);
  // A refused id ends as Kept before any lock is taken or file touched.
  if (!folder || !pets::is_pet_folder_id(pet_id)) {
    return PetFolderOutcome::Kept;
  }
  auto images =
      pet_assets::dir_cache_lock(state.asset_folder_locks, pet_id, pet_assets::kPoseImage);
  auto videos =
      pet_assets::dir_cache_lock(state.asset_folder_locks, pet_id, pet_assets::kTransitionVideo);
  if (!images || !videos) {
    // When both lookups fail, the error logged is the one for the images.
    core::log_error(kLogArea, fmt::format("could not lock the folders of pet {}", pet_id),
                    images ? videos.error() : images.error());
    return PetFolderOutcome::Failed;
  }
  // Lives to the end of the function, so it covers the user check, the deletion and the record
  // update.
  const auto held = pet_assets::lock_pet_asset_folders(**images, **videos);
  // Asked under the folder locks: a pet listed again meanwhile keeps its folder.
  auto in_use = in_use_in_memory(state, pet_id);
  // Not knowing the users counts as a failure, not as Kept, so the deferred caller reports it.
  if (!in_use) {
    core::log_error(kLogArea, fmt::format("could not check the users of pet {}", pet_id),
                    in_use.error());
    return PetFolderOutcome::Failed;
  }
  // Memory is asked first; a hit there saves listing and reading the record files.
  if (*in_use || another_record_lists(*app.folders(), owner, pet_id)) {
    return PetFolderOutcome::Kept;
  }
  // Set before the first file goes, while both folder locks are held, and not taken back here if
  // the deletion then fails.
  pet_assets::mark_pet_folder_removed(state.asset_folder_locks, pet_id);
  const core::RemovalTally removed = core::remove_tree_no_follow(*folder, kLogArea);
  // A partly deleted tree leaves before the record is changed, so the owner's record is not made
  // to forget a folder that still has content.
  if (removed.failed > 0) {
    return PetFolderOutcome::Failed;
  }
  if (owner && forget_in_record) {
    // Changes of the account's cache run under its commit lock, which is kept across their
    // writes (never on the main thread); the record changes under it too.
    auto serial = state.user_pet_cache_commit.lock();
    // From here on the folder is gone, so trouble with the record no longer changes the outcome:
    // it stays Removed.
    if (!serial) {
      return PetFolderOutcome::Removed;
    }
    if (auto forgotten = pets::forget_pet_folder(app.folders(), *owner, pet_id); !forgotten) {
      core::log_error(kLogArea, fmt::format("could not update the pet folder record of {}", *owner),
                      forgotten.error());
    }
  }
  return PetFolderOutcome::Removed;
}

void remove_pet_folder_later(const App& app, AppState& state, std::optional<std::string> owner,
                             std::string pet_id) {
  // The strings are moved into the task, but app and state are captured by reference and must
  // outlive it.
  app.blocking_pool().post([&app, &state, owner = std::move(owner), pet_id = std::move(pet_id)] {
    // Kept is no failure: a pet still in use elsewhere leaves no line here.
    if (remove_pet_folder(app, state, owner, pet_id) == PetFolderOutcome::Failed) {
      core::log_line(kLogArea, fmt::format("pet {} was deleted but its folder was not", pet_id));
    }
  });
}

} // namespace zorlan::app
