/*
 * Lists a pet's image and video files on disk and hands both lists to the account, which corrects
 * its stored paths. reconcile_pet_asset_paths() first validates the request and the account, then
 * works out the two folders and their locks, and only then takes both locks, scans and calls
 * reconcile(). The locks span the scan and the update but are released before announce(). Failures
 * of the request's own values become InvalidMetadata, an account mismatch becomes account_changed,
 * and folder, lock or scan trouble becomes a filesystem failure.
 */
#include "pet_assets/path_reconciliation.h"

#include "core/files.h"
#include "core/text.h"
#include "pet_assets/asset_folders.h"
#include "pets/pet_paths.h"

#include <algorithm>
#include <fmt/format.h>
#include <system_error>
#include <thread>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;

namespace {

using Failure = core::Unexpected<PetAssetCacheCommandError>;

Failure invalid(std::string message) {
  return core::err_with(PetAssetCacheCommandError::make(PetAssetCacheFailureStage::Publish,
                                                        PetAssetCacheFailureCode::InvalidMetadata,
                                                        std::move(message)));
}

Failure filesystem(std::string message) {
  return core::err_with(PetAssetCacheCommandError::publish_filesystem(std::move(message)));
}

// For "pose.PNG" the extension ".PNG" loses its dot and is folded to "png" before the lookup, so
// the accepted extensions must be given in lower case without a dot. An extension that is not
// valid UTF-8 is changed by utf8_lossy and so refused.
bool has_accepted_extension(const fs::path& path, std::span<const std::string_view> extensions) {
  std::string extension = path.extension().string();
  if (extension.empty()) {
    return false;
  }
  extension.erase(0, 1);
  if (core::utf8_lossy(extension) != extension) {
    return false;
  }
  const std::string folded = core::ascii_lowercase(extension);
  return std::ranges::find(extensions, std::string_view(folded)) != extensions.end();
}

// Status follows links, so a link to a non-empty file counts and a dangling one does not. An error
// means "no" for this file alone and does not end the scan.
bool is_nonempty_regular_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(path, ec)) || ec) {
    return false;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  return !ec && size > 0;
}

std::vector<std::string> sorted(std::span<const std::string> paths) {
  std::vector<std::string> copy(paths.begin(), paths.end());
  std::ranges::sort(copy);
  return copy;
}

} // namespace

core::Result<std::vector<std::string>>
scan_asset_dir(const fs::path& folder, std::span<const std::string_view> extensions) {
  std::vector<std::string> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) {
    return found;
  }
  if (ec) {
    return core::err(fmt::format("failed to read asset dir {}: {}", core::path_to_string(folder),
                                 core::os_error_text(ec.value())));
  }
  // An entry that cannot be read ends the listing with what was found so far.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (has_accepted_extension(path, extensions) && is_nonempty_regular_file(path)) {
      found.push_back(core::path_to_string(path));
    }
  }
  // Directory order is unspecified; sorting makes the same files give the same list on every run.
  std::ranges::sort(found);
  return found;
}

// Sorted copies are compared, so {a, b} equals {b, a} but {a, a} differs from {a}.
bool asset_path_inventories_differ(std::span<const std::string> images_a,
                                   std::span<const std::string> videos_a,
                                   std::span<const std::string> images_b,
                                   std::span<const std::string> videos_b) {
  return sorted(images_a) != sorted(images_b) || sorted(videos_a) != sorted(videos_b);
}

// Hold one, try the other; when it is busy let go and start from the other side.
std::pair<core::FifoMutex::Lock, core::FifoMutex::Lock> lock_pet_asset_folders(core::FifoMutex& images,
                                                                   core::FifoMutex& videos) {
  for (;;) {
    {
      // When the try below fails, this lock is released at the end of its block, before the other
      // mutex is waited for.
      core::FifoMutex::Lock held = images.lock();
      if (auto other = videos.try_lock()) {
        return {std::move(held), std::move(*other)};
      }
    }
    {
      core::FifoMutex::Lock held = videos.lock();
      if (auto other = images.try_lock()) {
        // Here the images lock is the one just tried, so the two are swapped to keep the pair in
        // the order images, videos.
        return {std::move(*other), std::move(held)};
      }
    }
    std::this_thread::yield();
  }
}

core::Result<std::string, PetAssetCacheCommandError>
reconcile_pet_asset_paths(const PathReconciliation& reconciliation,
                          const ReconcileAssetPathsRequest& given) {
  // Copied so that the sanitized uid replaces the given one for both check_account() and
  // reconcile().
  ReconcileAssetPathsRequest request = given;
  if (request.account_uid) {
    auto uid = pets::sanitize_uid(*request.account_uid);
    if (!uid) {
      return invalid(uid.error());
    }
    request.account_uid = std::move(uid).value();
  }
  // The id names a folder: nothing is listed for one that could leave the pets folder.
  if (!is_asset_identifier(request.pet_id)) {
    return invalid("Invalid cache asset identity");
  }
  // Checked before any lock is waited for, so a request for another account fails at once instead
  // of after a long download.
  if (auto account = reconciliation.account.check_account(request.account_uid); !account) {
    return core::err_with(PetAssetCacheCommandError::account_changed(account.error()));
  }

  auto images_folder = pet_generated_images_dir(reconciliation.folders, request.pet_id);
  if (!images_folder) {
    return filesystem(images_folder.error());
  }
  auto videos_folder = pet_keyed_videos_dir(reconciliation.folders, request.pet_id);
  if (!videos_folder) {
    return filesystem(videos_folder.error());
  }
  auto images_mutex = dir_cache_lock(reconciliation.folder_locks, request.pet_id, kPoseImage);
  if (!images_mutex) {
    return filesystem(images_mutex.error());
  }
  auto videos_mutex = dir_cache_lock(reconciliation.folder_locks, request.pet_id, kTransitionVideo);
  if (!videos_mutex) {
    return filesystem(videos_mutex.error());
  }
  // The lambda exists to limit how long the locks are held: they are released when it returns,
  // with the answer already built. Code moved out of it would run unprotected.
  auto answer = [&]() -> core::Result<std::string, PetAssetCacheCommandError> {
    // Held until the lists are updated: no download or invalidation changes a folder between
    // the scan and the update.
    const auto held = lock_pet_asset_folders(**images_mutex, **videos_mutex);

    AssetPathInventories inventories;
    auto images = scan_asset_dir(*images_folder, kPoseImageExtensions);
    // A folder that cannot be opened ends the work before reconcile(); treated as empty, it would
    // make the account drop paths whose files still exist.
    if (!images) {
      return filesystem(images.error());
    }
    inventories.images = std::move(images).value();
    const std::string_view video_extensions[] = {kKeyedVideoExtension};
    auto videos = scan_asset_dir(*videos_folder, video_extensions);
    if (!videos) {
      return filesystem(videos.error());
    }
    inventories.videos = std::move(videos).value();
    return reconciliation.account.reconcile(request, std::move(inventories));
  }();
  // Stays outside the lambda because announcing may wait for the main thread, which must not
  // happen while downloads are blocked by the folder locks. A failed reconcile announces nothing.
  if (answer) {
    reconciliation.account.announce();
  }
  return answer;
}

} // namespace zorlan::pet_assets
