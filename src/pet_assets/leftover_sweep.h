#pragma once

// The start-up sweep: removes from the asset folders what a killed download or keying run left
// behind (the names temporary_names.h recognises), and nothing else. The layers above add the
// leftovers of their own writers to the same run.

#include "core/app_folders.h"
#include "core/executor.h"
#include "core/no_follow_folder.h"
#include "core/result.h"
#include "pet_assets/dir_cache_lock.h"

#include <filesystem>
#include <functional>

namespace zorlan::pet_assets {

using LeftoverSweepResult = core::RemovalTally;
// Sweeps of other writers' leftovers, run in the same task after the asset folders'.
using MoreLeftovers = std::function<core::RemovalTally()>;

// Sweeps pets/*/generated-images, pets/*/keyed-videos and companions/*/keyed-videos under `data`
// and the keyer's working folder in each (removed once empty). Below `data` no link is followed:
// a link under a temporary name is removed as a link, and a linked folder is never entered.
// Disk work: never on the main thread.
LeftoverSweepResult sweep_asset_leftovers(const std::filesystem::path& data);

// At start-up, once the folder locks exist: shuts their gate, so no download starts, and runs
// the sweep and then `more` on `pool`, which logs what they freed and opens the gate again.
void start_asset_leftover_sweep(DirCacheLocks& locks, const core::Result<core::AppFolders>& folders,
                                core::Executor& pool, MoreLeftovers more = {});

} // namespace zorlan::pet_assets
