#pragma once

// Why a download of a slot runs, as the "pet-assets://cache-change" event names it.

#include "pet_assets/version_manifest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zorlan::pet_assets::asset_cache_readiness {

enum class DownloadReason : std::uint8_t {
  FirstDownload,
  VersionChanged,
  FileMissing,
  FileEmpty,
  ManifestMissing,
  ManifestCorrupt,
  ManifestUnreadable,
  VersionUnrecorded,
  MediaErrorRepair,
};

// "first_download", "version_changed", ... "media_error_repair".
std::string_view reason_text(DownloadReason reason);

// The reason from the asset file as it is now, the folder's manifest state, the slot's version
// in that manifest (absent unless the state is Ok), the requested version, and whether the
// account's override already lists the file. A repair request is the caller's to check first
// (MediaErrorRepair is never answered here). Takes no lock.
DownloadReason download_reason(const std::filesystem::path& asset_file,
                               ManifestState manifest_state,
                               std::optional<std::int64_t> previous_version,
                               std::int64_t requested_version, bool referenced);

} // namespace zorlan::pet_assets::asset_cache_readiness
