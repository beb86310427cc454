/*
 * Explains why a slot has to be downloaded by reporting the first thing found wrong: the file on
 * disk, then the manifest, then the recorded version. The order matters, as a missing file hides a
 * corrupt manifest.
 */
#include "pet_assets/download_reason.h"

#include <sys/stat.h>

namespace zorlan::pet_assets::asset_cache_readiness {

std::string_view reason_text(DownloadReason reason) {
  switch (reason) {
  case DownloadReason::FirstDownload:
    return "first_download";
  case DownloadReason::VersionChanged:
    return "version_changed";
  case DownloadReason::FileMissing:
    return "file_missing";
  case DownloadReason::FileEmpty:
    return "file_empty";
  case DownloadReason::ManifestMissing:
    return "manifest_missing";
  case DownloadReason::ManifestCorrupt:
    return "manifest_corrupt";
  case DownloadReason::ManifestUnreadable:
    return "manifest_unreadable";
  case DownloadReason::VersionUnrecorded:
    return "version_unrecorded";
  case DownloadReason::MediaErrorRepair:
    return "media_error_repair";
  }
  // Reached only by a value that is no enumerator. The switch has no default, so compilers can
  // warn when a new reason lacks its text.
  return "version_unrecorded";
}

DownloadReason download_reason(const std::filesystem::path& asset_file,
                               ManifestState manifest_state,
                               std::optional<std::int64_t> previous_version,
                               std::int64_t requested_version, bool referenced) {
  // The word struct is needed because stat alone names the function.
  struct stat info {};
  // Every stat failure lands here, not just an absent file: one in a folder that cannot be
  // searched counts as missing too.
  if (::stat(asset_file.c_str(), &info) != 0) {
    // Nothing was ever here only when nothing else remembers the slot either.
    const bool never_seen =
        manifest_state == ManifestState::Missing && !previous_version && !referenced;
    return never_seen ? DownloadReason::FirstDownload : DownloadReason::FileMissing;
  }
  // A directory or other non-regular entry at the path counts as no file.
  if (!S_ISREG(info.st_mode)) {
    return DownloadReason::FileMissing;
  }
  if (info.st_size == 0) {
    return DownloadReason::FileEmpty;
  }
  switch (manifest_state) {
  case ManifestState::Missing:
    return DownloadReason::ManifestMissing;
  case ManifestState::Corrupt:
    return DownloadReason::ManifestCorrupt;
  case ManifestState::Unreadable:
    return DownloadReason::ManifestUnreadable;
  case ManifestState::Ok:
    break;
  }
  // Recorded 3 and requested 4 give VersionChanged. No recorded version, or an equal one, falls to
  // the last return.
  if (previous_version && *previous_version != requested_version) {
    return DownloadReason::VersionChanged;
  }
  return DownloadReason::VersionUnrecorded;
}

} // namespace zorlan::pet_assets::asset_cache_readiness
