/*
 * Deletes the temporary files that interrupted writers left in the asset folders and counts them
 * in one RemovalTally passed down through every level. start_asset_leftover_sweep() shuts the
 * download gate and posts the work; sweep_asset_leftovers() then descends from the data folder
 * through owner and asset folders to the keyer's working folder. Each level is opened by name from
 * its parent's NoFollowFolder, not by a full path, which keeps links out of the descent.
 */
#include "pet_assets/leftover_sweep.h"

#include "core/files.h"
#include "core/log.h"
#include "core/no_follow_folder.h"
#include "core/text.h"
#include "pet_assets/asset_folders.h"
#include "pet_assets/temporary_names.h"

#include <fmt/format.h>
#include <string>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;
namespace {

using core::NoFollowFolder;

constexpr std::string_view kLogArea = "cache";

bool is_component(std::string_view name) {
  return core::validate_cache_component(name, "").ok();
}

void keying_folder(const NoFollowFolder& parent, const std::string& name,
                   core::RemovalTally& tally) {
  if (!parent.holds_folder(name)) {
    parent.remove_file(name, kLogArea, tally); // a link (or file) planted where the keyer works
    return;
  }
  {
    // The inner scope ends this folder object's life before the parent tries to remove the folder
    // itself.
    const NoFollowFolder keying(parent, name);
    for (const std::string& entry : keying.entry_names()) {
      if (is_keying_temporary(entry)) {
        keying.remove_file(entry, kLogArea, tally);
      }
    }
  }
  // Only when empty; anything else in it stays, as the keyer itself leaves it.
  parent.remove_empty_folder(name);
}

// Only recognised names are touched; finished assets and unknown files match neither test and
// stay.
void asset_folder(const NoFollowFolder& folder, core::RemovalTally& tally) {
  for (const std::string& name : folder.entry_names()) {
    if (is_keying_folder(name)) {
      keying_folder(folder, name, tally);
    } else if (is_asset_folder_temporary(name)) {
      folder.remove_file(name, kLogArea, tally);
    }
  }
}

void sweep_owners(const NoFollowFolder& data, std::string_view owners,
                  std::initializer_list<std::string_view> asset_folders,
                  core::RemovalTally& tally) {
  const NoFollowFolder all(data, owners);
  for (const std::string& id : all.entry_names()) {
    if (!is_component(id)) {
      continue; // not a folder the cache made
    }
    const NoFollowFolder owner(all, id);
    for (const std::string_view name : asset_folders) {
      asset_folder(NoFollowFolder(owner, name), tally);
    }
  }
}

} // namespace

LeftoverSweepResult sweep_asset_leftovers(const fs::path& data) {
  core::RemovalTally tally;
  const NoFollowFolder root(data);
  if (!root.is_open()) {
    return tally;
  }
  sweep_owners(root, kPetsFolder, {kGeneratedImagesFolder, kKeyedVideosFolder}, tally);
  sweep_owners(root, kCompanionsFolder, {kKeyedVideosFolder}, tally);
  return tally;
}

void start_asset_leftover_sweep(DirCacheLocks& locks, const core::Result<core::AppFolders>& folders,
                                core::Executor& pool, MoreLeftovers more) {
  if (!folders) {
    return;
  }
  // Shut on the calling thread before the task is posted; shutting it inside the task would let a
  // download start while the task is still queued.
  locks.sweep.shut();
  // The data path is copied into the task, but locks is held by reference and must outlive it.
  pool.post([&locks, data = folders->data, more = std::move(more)] {
    // Opened on every way out: a download must never wait for a sweep that has ended.
    struct Reopen {
      SweepGate& gate;
      ~Reopen() { gate.open(); }
    } reopen{locks.sweep};
    LeftoverSweepResult swept = sweep_asset_leftovers(data);
    if (more) {
      swept += more();
    }
    if (swept.removed > 0) {
      core::log_line("startup",
                     fmt::format("start-up sweep removed {} leftover files, {} bytes freed",
                                 swept.removed, swept.bytes_freed));
    }
  });
}

} // namespace zorlan::pet_assets
