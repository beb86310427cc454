#pragma once

// Downloads one of a pet's generated media into its asset folder, keys a green-screen video
// into a movie with alpha, records the version in the folder's manifest and publishes the
// local path into the signed-in account's override of the pet. Skips all work when the slot
// is already cached at the requested version; serialised per pet and kind by the folder lock,
// which is held across the transfer and the keying; reported through the cache events.

#include "core/app_folders.h"
#include "core/executor.h"
#include "core/result.h"
#include "pet_assets/activity.h"
#include "pet_assets/cache_failure.h"
#include "pet_assets/dir_cache_lock.h"
#include "pet_assets/download_policy.h"
#include "pet_assets/revision_map.h"
#include "pet_assets/video_keyer.h"
#include "platform/event_emitter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::pet_assets {

struct CacheRemotePetAssetRequest {
  std::optional<std::string> account_uid;
  std::string pet_id;
  std::string url;
  std::string kind;
  std::string operation_id;
  std::string slot;
  std::string extension; // pose images only
  std::int64_t version = 0;
};

// What a download needs of the signed-in account and the settings; the application implements
// it over its shared state. Answers are the JSON of the account's current pet data.
class AccountPublication {
public:
  virtual ~AccountPublication() = default;

  // The current answer while the loaded account is `account_uid` (none loaded for nullopt);
  // otherwise the account-changed text.
  virtual core::Result<std::string>
  current_answer(const std::optional<std::string>& account_uid) = 0;

  // Whether the loaded account (when it is `account_uid`) already lists `asset_path` for the
  // pet and kind; fails only on a poisoned lock.
  virtual core::Result<bool> references(const std::optional<std::string>& account_uid,
                                        std::string_view pet_id, std::string_view kind,
                                        std::string_view asset_path) = 0;

  struct Published {
    std::string answer_json; // also sent as "settings://changed"
    bool active_pet_changed = false;
  };
  // Records `asset_path` as the slot's file in the account's override of the pet, writes the
  // account's cache file and announces the change; nothing when there is nothing to publish
  // (another account is loaded, or it has no such pet).
  virtual core::Result<std::optional<Published>>
  publish(const std::optional<std::string>& account_uid, std::string_view pet_id,
          std::string_view kind, std::string_view slot, std::string_view asset_path) = 0;

  // Re-decides the pet window's visibility after the active pet changed. Called with no lock
  // of the download held, since it may wait for the main thread.
  virtual core::Status sync_pet_window_visibility() = 0;
};

struct RemoteAssetCache {
  const core::Result<core::AppFolders>& folders;
  DirCacheLocks& folder_locks;
  asset_cache_readiness::Activity& activity;
  RevisionMap& revisions;
  platform::EventEmitter& events;
  AccountPublication& account;
  VideoKeyer& keyer;
  const DownloadPolicy& policy;
  // Runs each transfer; null runs it on the calling thread.
  core::Executor* transfer_pool = nullptr;
};

// The answer's JSON, or the failure record. Blocks the calling thread while it waits for the
// folder lock, the transfer and the keying: never call it on the main thread.
core::Result<std::string, PetAssetCacheCommandError>
cache_remote_pet_asset(const RemoteAssetCache& cache, const CacheRemotePetAssetRequest& request);

// The extension with its leading dots removed and ASCII letters lower-cased.
std::string normalize_asset_extension(std::string_view extension);

} // namespace zorlan::pet_assets
