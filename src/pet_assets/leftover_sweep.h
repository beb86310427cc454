#pragma once

// The start-up sweep: removes from the asset folders what a killed download or keying run left
// behind (the names temporary_names.h recognises), and nothing else.

#include "core/app_folders.h"
#include "core/executor.h"
#include "core/result.h"
#include "pet_assets/dir_cache_lock.h"

#include <cstdint>
#include <filesystem>

namespace zorlan::pet_assets {

struct LeftoverSweepResult {
  std::uint64_t removed = 0;     // files and links removed
  std::uint64_t bytes_freed = 0; // the sizes of the regular files among them
  std::uint64_t failed = 0;      // leftovers that could not be removed (each is logged)
};

// Sweeps pets/*/generated-images, pets/*/keyed-videos and companions/*/keyed-videos under `data`
// and the keyer's working folder in each (removed once empty). Below `data` no link is followed:
// a link under a temporary name is removed as a link, and a linked folder is never entered.
// Disk work: never on the main thread.
LeftoverSweepResult sweep_asset_leftovers(const std::filesystem::path& data);

// At start-up, once the folder locks exist: shuts their gate, so no download starts, and runs
// the sweep on `pool`, which logs what it freed and opens the gate again.
void start_asset_leftover_sweep(DirCacheLocks& locks, const core::Result<core::AppFolders>& folders,
                                core::Executor& pool);

} // namespace zorlan::pet_assets
