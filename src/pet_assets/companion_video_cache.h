#pragma once

// A companion's green-screen video keyed once into a movie with alpha in the companion's
// folder, then reused for good: no version, no manifest, no events.

#include "core/app_folders.h"
#include "core/executor.h"
#include "core/result.h"
#include "pet_assets/dir_cache_lock.h"
#include "pet_assets/download_policy.h"
#include "pet_assets/video_keyer.h"

#include <string>
#include <string_view>

namespace zorlan::pet_assets {

struct CompanionVideoCache {
  const core::Result<core::AppFolders>& folders;
  DirCacheLocks& folder_locks;
  VideoKeyer& keyer;
  const DownloadPolicy& policy;
  // Runs each transfer; null runs it on the calling thread.
  core::Executor* transfer_pool = nullptr;
};

// The movie's path as text. An existing non-empty "{slot}.mov" is answered without a download;
// otherwise the video is downloaded (under the same policy and time limits as the pet's
// assets) and keyed. Failures are plain texts. Blocks while it waits for the companion's
// folder lock, the transfer and the keying: never call it on the main thread.
core::Result<std::string> cache_companion_video(const CompanionVideoCache& cache,
                                                std::string_view companion_id,
                                                std::string_view slot, std::string_view url);

} // namespace zorlan::pet_assets
