#pragma once

// "versions.json": which version of each slot an asset folder holds. It is what lets a
// download be skipped, a readiness query answer ready or stale, and an invalidation force a
// new download. Companion folders have none.

#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorlan::pet_assets {

inline constexpr std::string_view kVersionManifestName = "versions.json";
// The start of the temporary file's name; a random part follows.
inline constexpr std::string_view kVersionManifestTemporaryName = "versions.json.tmp";

// Slot name to version (1 or greater when written by us).
using VersionManifest = std::map<std::string, std::int64_t, std::less<>>;

// How a manifest read for the cache and readiness paths went.
enum class ManifestState : std::uint8_t { Ok, Missing, Corrupt, Unreadable };

// The compact JSON text of `manifest`.
std::string version_manifest_json(const VersionManifest& manifest);

namespace asset_cache_readiness {

// The folder's manifest and how reading it went. The map is empty unless the state is Ok; a
// value of 0 or below makes the whole manifest Corrupt. Never logs.
std::pair<VersionManifest, ManifestState> read_manifest(const std::filesystem::path& folder);

} // namespace asset_cache_readiness

// The folder's manifest taken as it is (values below 1 included), or an empty map when it is
// absent, unreadable or corrupt; the last two are logged as a reset.
VersionManifest read_version_manifest(const std::filesystem::path& folder);

// Writes a fresh "versions.json.tmp-*" in `folder` and renames it over "versions.json", so a
// failure leaves the previous manifest untouched and no temporary file behind. The folder must
// exist. Callers hold the folder's lock and run this under the activity lock
// (Activity::with_manifest_publication).
core::Status write_version_manifest(const std::filesystem::path& folder,
                                    const VersionManifest& manifest);

// True when the asset file is usable (`file_is_nonempty`) and the manifest records exactly
// `version` for `slot`.
bool cached_asset_version_is_current(const VersionManifest& manifest, std::string_view slot,
                                     std::int64_t version, bool file_is_nonempty);

} // namespace zorlan::pet_assets
