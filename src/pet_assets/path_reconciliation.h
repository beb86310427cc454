#pragma once

// Brings a pet's override path lists back in line with the files in its two asset folders,
// for files that vanished or appeared without a download or an invalidation (a folder deleted
// by hand, a publication cut short, a cache file restored from elsewhere). It never changes
// an asset file or a manifest; only the account's lists and possibly its active pet.

#include "core/app_folders.h"
#include "core/result.h"
#include "pet_assets/cache_failure.h"
#include "pet_assets/dir_cache_lock.h"
#include "core/fifo_mutex.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorlan::pet_assets {

// The full path texts of the non-empty regular files (links followed) in `folder` whose
// extension, ASCII case folded, is one of `extensions`; sorted byte by byte. A missing folder
// is empty; any other listing failure is "failed to read asset dir {folder}: {error}".
core::Result<std::vector<std::string>> scan_asset_dir(const std::filesystem::path& folder,
                                                      std::span<const std::string_view> extensions);

// Whether the image lists or the video lists of the two sides differ, ignoring order but not
// repetition.
bool asset_path_inventories_differ(std::span<const std::string> images_a,
                                   std::span<const std::string> videos_a,
                                   std::span<const std::string> images_b,
                                   std::span<const std::string> videos_b);

// Both of a pet's folder locks, taken without ever waiting for one while holding the other:
// a download queued on either folder is never held up by a reconciliation waiting for the
// other one.
std::pair<core::FifoMutex::Lock, core::FifoMutex::Lock> lock_pet_asset_folders(core::FifoMutex& images,
                                                                   core::FifoMutex& videos);

struct ReconcileAssetPathsRequest {
  std::optional<std::string> account_uid;
  std::string pet_id;
  std::vector<std::string> observed_image_paths;
  std::vector<std::string> observed_video_paths;
};

struct AssetPathInventories {
  std::vector<std::string> images;
  std::vector<std::string> videos;
};

// What reconciliation needs of the signed-in account; the application implements it over its
// shared state. Answers are the JSON of the account's current pet data, or "null".
class ReconciledAccount {
public:
  virtual ~ReconciledAccount() = default;

  // Fails with its text unless the loaded account is `account_uid` (none loaded for nullopt).
  virtual core::Status check_account(const std::optional<std::string>& account_uid) = 0;

  // Under the account's locks: compares the stored and observed lists with the inventories,
  // writes and commits the corrected cache. Called with both folder locks held, so it hops to
  // no other thread.
  virtual core::Result<std::string, PetAssetCacheCommandError>
  reconcile(const ReconcileAssetPathsRequest& request, AssetPathInventories inventories) = 0;

  // After reconcile(), once the folder locks are released: announces what it changed (a
  // recovered active pet), which may wait for the main thread.
  virtual void announce() {}
};

struct PathReconciliation {
  const core::Result<core::AppFolders>& folders;
  DirCacheLocks& folder_locks;
  ReconciledAccount& account;
};

// Every failure has the stage "publish". Blocks while it waits for the folder locks, which
// downloads hold for minutes: never call it on the main thread.
core::Result<std::string, PetAssetCacheCommandError>
reconcile_pet_asset_paths(const PathReconciliation& reconciliation,
                          const ReconcileAssetPathsRequest& request);

} // namespace zorlan::pet_assets
