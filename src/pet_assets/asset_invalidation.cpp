/*
 * Removes one slot's cached files after a media error and brings the records about it into line.
 * The request is checked in full before any lock is taken; then, under the folder lock, the slot
 * is marked busy and for repair, its files are deleted, its manifest entry is dropped and the
 * account's override is updated. The first failing step ends the work, and what was done before it
 * stays done.
 */
#include "pet_assets/asset_invalidation.h"

#include "core/files.h"
#include "core/text.h"
#include "pet_assets/asset_folders.h"
#include "pets/active_pet.h"

#include <fmt/format.h>
#include <system_error>
#include <vector>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;

namespace {

// Deletes every regular file (links followed) of the slot in `folder`; a missing folder has
// none. Stops at the first file that cannot be deleted, leaving the rest and the manifest.
core::Status delete_slot_files(const fs::path& folder, std::string_view slot) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) {
    return {};
  }
  if (ec) {
    return core::err(fmt::format("Failed to inspect cached asset directory {}: {}",
                                 core::path_to_string(folder), core::os_error_text(ec.value())));
  }
  // Collected first: removing entries while the listing runs may skip or repeat some.
  std::vector<fs::path> doomed;
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    // An entry whose type cannot be read counts as not regular and is left alone.
    if (path_has_asset_slot(it->path(), slot) && fs::is_regular_file(it->path(), type_error)) {
      doomed.push_back(it->path());
    }
  }
  for (const fs::path& file : doomed) {
    std::error_code removed;
    // A file that is already gone sets no error, and for a link only the link is removed, not its
    // target.
    fs::remove(file, removed);
    if (removed) {
      return core::err(fmt::format("Failed to invalidate cached asset {}: {}",
                                   core::path_to_string(file),
                                   core::os_error_text(removed.value())));
    }
  }
  return {};
}

} // namespace

bool path_has_asset_slot(const fs::path& path, std::string_view slot) {
  return pets::path_file_stem(path.native()) == slot;
}

core::Result<std::string>
invalidate_cached_pet_asset(const AssetInvalidation& invalidation,
                            const InvalidateCachedPetAssetRequest& request) {
  if (request.reason != kMediaErrorReason) {
    return core::err("Cache invalidation requires an explicit media error");
  }
  if (auto valid = core::validate_cache_component(request.pet_id, "pet id"); !valid) {
    return core::err(valid.error());
  }
  if (auto valid = core::validate_cache_component(request.slot, "slot"); !valid) {
    return core::err(valid.error());
  }
  // Deleting that slot's files would delete the folder's own (slot "versions", the manifest).
  if (slot_collides_with_folder_file(request.slot)) {
    return core::err(fmt::format("Invalid slot: {}", request.slot));
  }
  // Only a starting value: both known kinds replace it, and any other kind returns.
  core::Result<fs::path> folder = core::err("");
  if (request.kind == kPoseImage) {
    folder = pet_generated_images_dir(invalidation.folders, request.pet_id);
  } else if (request.kind == kTransitionVideo) {
    folder = pet_keyed_videos_dir(invalidation.folders, request.pet_id);
  } else {
    return core::err(fmt::format("Unknown asset type: {}", request.kind));
  }
  if (!folder) {
    return core::err(folder.error());
  }

  auto folder_mutex = dir_cache_lock(invalidation.folder_locks, request.pet_id, request.kind);
  if (!folder_mutex) {
    return core::err(folder_mutex.error());
  }
  // Declared before the publication, so it is released after it: the busy mark is cleared while
  // the folder is still locked, and cannot wipe out the mark of the next holder.
  const core::FifoMutex::Lock folder_lock = (*folder_mutex)->lock();
  // Ends unpublished on every path out: the busy mark goes, the revision stays.
  auto publication = invalidation.activity.begin(request.pet_id, request.kind, request.slot);
  if (!publication) {
    return core::err(publication.error());
  }
  // Set before anything is deleted, so that a deletion that fails halfway still leaves the repair
  // request for the next download.
  if (auto marked = invalidation.activity.request_media_error_repair(request.pet_id, request.kind,
                                                                     request.slot);
      !marked) {
    return core::err(marked.error());
  }

  if (auto deleted = delete_slot_files(*folder, request.slot); !deleted) {
    return core::err(deleted.error());
  }
  // Read, changed and written back under the one folder lock, so that no other holder's entry is
  // lost in between.
  VersionManifest manifest = read_version_manifest(*folder);
  // Zero means the slot had no entry, and the manifest is then not rewritten.
  if (manifest.erase(request.slot) > 0) {
    if (auto written = invalidation.activity.with_manifest_publication(*folder, manifest);
        !written) {
      return core::err(written.error());
    }
  }
  if (auto dropped =
          invalidation.account.drop_asset_slot(request.pet_id, request.kind, request.slot);
      !dropped) {
    return core::err(dropped.error());
  }
  return invalidation.account.current_answer();
}

} // namespace zorlan::pet_assets
