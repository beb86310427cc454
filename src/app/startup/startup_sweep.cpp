/*
 * Clears away temporary files that earlier runs left in the config, data and cache folders.
 * start_startup_sweep hands the work to the asset sweep as a callback, which runs
 * sweep_state_leftovers and then the installation's own sweep. The helpers pick files by name
 * alone: a name must lead back to a target the application writes, and remove_unclaimed then
 * spares it if this run has claimed that target. One tally is passed through them all and adds up
 * the removals.
 */
#include "app/startup/startup_sweep.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/assistant_tutorial_folder.h"
#include "app/pet_media_paths.h"
#include "app/pet_photo_data_import.h"
#include "app/settings_store.h"
#include "app/web_storage_wipe.h"
#include "core/files.h"
#include "core/temporary_claims.h"
#include "device/device_access.h"
#include "diagnostics/heartbeat_file.h"
#include "pet_assets/leftover_sweep.h"
#include "pets/pet_paths.h"
#include "reminders/reminder_routines.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace zorlan::app {
namespace fs = std::filesystem;
namespace {

using core::NoFollowFolder;
using NameTest = bool (*)(std::string_view);

constexpr std::string_view kLogArea = "startup";
constexpr std::string_view kTemporaryMark = ".tmp-";

// Removes `name` from `folder` unless a writer of this run claims `target` there.
void remove_unclaimed(const NoFollowFolder& folder, const std::string& name,
                      std::string_view target, core::RemovalTally& tally) {
  if (!core::is_temporary_target_claimed(folder.path() / target)) {
    folder.remove_file(name, kLogArea, tally);
  }
}

// The temporary copies atomic_write left of the files in `folder` that `is_target` names.
void sweep_state_temporaries(const NoFollowFolder& folder, const auto& is_target,
                             core::RemovalTally& tally) {
  for (const std::string& name : folder.entry_names()) {
    // The last mark is the one that counts, since the target's own name could contain ".tmp-". For
    // "settings.json.tmp-7" the mark is at 13 and the target is "settings.json".
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string::npos) {
      continue;
    }
    const std::string_view target = std::string_view(name).substr(0, mark);
    // Both tests are needed: the target must be a known file, and the whole name must have the
    // form of a temporary beside it. Other files in the folder are left alone.
    if (is_target(target) && core::is_temporary_beside_name(name, target)) {
      remove_unclaimed(folder, name, target, tally);
    }
  }
}

// Accepts a name only if the part before the suffix comes out of sanitize_uid unchanged, so a name
// that sanitizing would alter or refuse is not taken for one of ours. The suffix test comes first,
// which keeps the subtraction below from wrapping round.
bool is_uid_file(std::string_view name, std::string_view suffix) {
  if (!name.ends_with(suffix)) {
    return false;
  }
  const std::string_view uid = name.substr(0, name.size() - suffix.size());
  auto sanitized = pets::sanitize_uid(uid);
  return sanitized && *sanitized == uid;
}

bool is_progress_file(std::string_view name) {
  constexpr std::size_t kDigestLength = 64;
  // 64 digest characters and the 5 of ".json" make 69. Upper-case hex digits are refused. The
  // length test comes first, so the substr below covers a full digest.
  return name.size() == kDigestLength + 5 && name.ends_with(".json") &&
         std::ranges::all_of(name.substr(0, kDigestLength), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The copies an import was making in `folder` when it was killed.
void sweep_copy_temporaries(const NoFollowFolder& folder, NameTest is_target,
                            core::RemovalTally& tally) {
  for (const std::string& name : folder.entry_names()) {
    // Import copies have their own naming, so copy_temporary_target finds the target here instead
    // of a search for the mark.
    const auto target = copy_temporary_target(name);
    if (target && is_target(*target)) {
      remove_unclaimed(folder, name, *target, tally);
    }
  }
}

void sweep_pet_folders(const NoFollowFolder& data, core::RemovalTally& tally) {
  // Each level is opened through its parent NoFollowFolder rather than from a joined path, down to
  // the photos inside a pet's folder.
  const NoFollowFolder pets_folder(data, pets::kPetsFolder);
  for (const std::string& id : pets_folder.entry_names()) {
    if (!pets::is_pet_folder_id(id)) {
      continue; // no folder the application made
    }
    const NoFollowFolder pet(pets_folder, id);
    sweep_copy_temporaries(pet, is_pet_video_copy_name, tally);
    sweep_copy_temporaries(NoFollowFolder(pet, "source-photos"), is_source_photo_name, tally);
  }
}

// Every photo there was on its way into a pet's folder when its run ended.
void sweep_incoming_photos(const NoFollowFolder& cache, core::RemovalTally& tally) {
  const NoFollowFolder incoming(cache, kIncomingPhotosFolder);
  for (const std::string& name : incoming.entry_names()) {
    const std::size_t mark = name.rfind(kTemporaryMark);
    // Without a mark the file is a finished photo and is its own target, so the claim check then
    // looks at the file itself. With one, the name must also pass the temporary-name test.
    const std::string_view target =
        mark == std::string::npos ? std::string_view(name) : std::string_view(name).substr(0, mark);
    if (is_incoming_photo_name(target) &&
        (mark == std::string::npos || core::is_temporary_beside_name(name, target))) {
      remove_unclaimed(incoming, name, target, tally);
    }
  }
}

bool is_any_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

} // namespace

// Goes through config, data and cache in turn, with a separate name test for each folder. A new
// state file written through a temporary copy must be added to the matching test, or its leftovers
// stay on disk.
core::RemovalTally sweep_state_leftovers(const core::AppFolders& folders) {
  core::RemovalTally tally;
  const NoFollowFolder config(folders.config);
  sweep_state_temporaries(
      config,
      [](std::string_view name) {
        return is_any_of(name, {kSettingsFileName, device::kDeviceAccessFileName});
      },
      tally);
  sweep_state_temporaries(
      NoFollowFolder(config, pets::kUserPetsFolder),
      [](std::string_view name) {
        return is_uid_file(name, pets::kUserPetCacheSuffix) ||
               is_uid_file(name, pets::kPetFolderRecordSuffix);
      },
      tally);

  const NoFollowFolder data(folders.data);
  sweep_state_temporaries(
      data,
      [](std::string_view name) {
        return is_any_of(name, {reminders::kStateFileName, diagnostics::kAppHeartbeatFileName,
                                kWebStorageWipeMarker});
      },
      tally);
  sweep_state_temporaries(NoFollowFolder(data, kAssistantTutorialFolder), is_progress_file, tally);
  sweep_pet_folders(data, tally);

  sweep_incoming_photos(NoFollowFolder(folders.cache), tally);
  return tally;
}

void start_startup_sweep(App& app, std::function<core::RemovalTally()> installation) {
  // Without known folders nothing is swept, and `installation` is not run either.
  if (!app.folders()) {
    return;
  }
  // The callback owns copies of the folders and of `installation`, because it runs on the sweep's
  // thread after this function may have returned. The shared state must already be managed, since
  // its folder locks are passed on here.
  pet_assets::start_asset_leftover_sweep(
      app.state().asset_folder_locks, app.folders(), app.blocking_pool(),
      [folders = *app.folders(), installation = std::move(installation)] {
        core::RemovalTally swept = sweep_state_leftovers(folders);
        // StartupSteps answers an empty function by default, and calling that would throw.
        if (installation) {
          swept += installation();
        }
        return swept;
      });
}

} // namespace zorlan::app
