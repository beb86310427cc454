/*
 * Carries an owed wipe across runs through an empty marker file: the request writes it, and the
 * wipe clears the engine's data and cache folders, then drops the marker only if no removal
 * failed.
 */
#include "app/web_storage_wipe.h"

#include "core/files.h"
#include "core/log.h"

#include <fmt/format.h>
#include <system_error>

namespace zorlan::app {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogArea = "account";

} // namespace

core::Status request_web_storage_wipe(const core::AppFolders& folders) {
  return core::atomic_write(folders.data / kWebStorageWipeMarker, "");
}

core::RemovalTally wipe_web_storage_if_requested(const core::AppFolders& folders) {
  const fs::path marker = folders.data / kWebStorageWipeMarker;
  std::error_code ec;
  // symlink_status looks at the marker itself, so even a dangling link there counts as an owed
  // wipe.
  if (!fs::exists(fs::symlink_status(marker, ec))) {
    return {};
  }
  core::RemovalTally wiped =
      core::remove_tree_no_follow(folders.data / kWebStorageFolder, kLogArea);
  wiped += core::remove_tree_no_follow(folders.cache / kWebStorageFolder, kLogArea);
  if (wiped.failed == 0) {
    fs::remove(marker, ec);
  }
  core::log_line(kLogArea, fmt::format("wiped the pages' storage: {} entries, {} bytes freed",
                                       wiped.removed, wiped.bytes_freed));
  return wiped;
}

} // namespace zorlan::app
