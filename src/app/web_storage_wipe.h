#pragma once

// What the pages stored (local storage, page databases, the engine's HTTP cache) lives in files
// the web engine only appends to while it runs: a key a page deleted still stands in them as
// bytes. After an account is purged the engine's whole store is wiped once the engine has
// closed it: at the end of the run, or at the next start when the run was killed first. The
// pages keep nothing there that the server cannot give again.

#include "core/app_folders.h"
#include "core/no_follow_folder.h"
#include "core/result.h"

#include <string_view>

namespace zorlan::app {

// "webview" in the data folder (the engine's storage) and in the cache folder (its HTTP cache).
inline constexpr std::string_view kWebStorageFolder = "webview";
// In the data folder while a wipe is owed.
inline constexpr std::string_view kWebStorageWipeMarker = "webview-wipe-pending";

// Marks the store to be wiped. Disk work.
core::Status request_web_storage_wipe(const core::AppFolders& folders);

// When a wipe is owed: removes both stores, then the mark (kept when anything stayed, so the
// next start tries again). Only while no engine has the store open: before the first profile
// is made, or after the last one is gone.
core::RemovalTally wipe_web_storage_if_requested(const core::AppFolders& folders);

} // namespace zorlan::app
