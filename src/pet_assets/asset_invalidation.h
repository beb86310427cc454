#pragma once

// Drops one slot from a pet's asset cache after the page could not play its file: deletes the
// slot's files and manifest entry, marks the slot for a media-error repair (so its next
// download is never skipped as current) and removes its paths from the account's override.

#include "core/app_folders.h"
#include "core/result.h"
#include "pet_assets/activity.h"
#include "pet_assets/dir_cache_lock.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::pet_assets {

// The only reason that may delete cached assets.
inline constexpr std::string_view kMediaErrorReason = "media_error";

struct InvalidateCachedPetAssetRequest {
  std::string pet_id;
  std::string kind;
  std::string slot;
  std::string reason;
};

// What invalidation needs of the signed-in account; the application implements it over its
// shared state.
class InvalidatedAccount {
public:
  virtual ~InvalidatedAccount() = default;

  // When the loaded account has the pet: removes the slot's paths from its override list of
  // `kind` (creating the override when missing), writes the account's file and commits it.
  // Nothing when no account is loaded or it has no such pet.
  virtual core::Status drop_asset_slot(std::string_view pet_id, std::string_view kind,
                                       std::string_view slot) = 0;

  // The JSON of the account's current pet data (no account when none is loaded).
  virtual core::Result<std::string> current_answer() = 0;
};

struct AssetInvalidation {
  const core::Result<core::AppFolders>& folders;
  DirCacheLocks& folder_locks;
  asset_cache_readiness::Activity& activity;
  InvalidatedAccount& account;
};

// True when the path's file stem is valid UTF-8 and is exactly `slot`, whatever the extension:
// "7.png" and "7" belong to slot 7, "17.png" and "7.greenscreen.mp4" do not.
bool path_has_asset_slot(const std::filesystem::path& path, std::string_view slot);

// The account's current pet data as JSON, or a plain failure text. The repair mark stays set
// even when a later step fails. Blocks while it waits for the folder lock: never call it on
// the main thread.
core::Result<std::string>
invalidate_cached_pet_asset(const AssetInvalidation& invalidation,
                            const InvalidateCachedPetAssetRequest& request);

} // namespace zorlan::pet_assets
