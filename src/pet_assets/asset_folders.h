#pragma once

// Where the cached pet and companion media lie, and the rules for the names that become their
// path components.

#include "core/app_folders.h"
#include "core/result.h"
#include "pet_assets/keying/green_screen_key.h"
#include "pet_assets/version_manifest.h"

#include <filesystem>
#include <string_view>

namespace zorlan::pet_assets {

// Asset kinds as the interface sends them; they also name the folder locks.
inline constexpr std::string_view kPoseImage = "pose_image";
inline constexpr std::string_view kTransitionVideo = "transition_video";
// The lock kind of a companion's video folder.
inline constexpr std::string_view kCompanionVideo = "companion_video";

// "pets" is where pets::pet_assets_dir puts each pet's folder.
inline constexpr std::string_view kPetsFolder = "pets";
inline constexpr std::string_view kGeneratedImagesFolder = "generated-images";
inline constexpr std::string_view kKeyedVideosFolder = "keyed-videos";
inline constexpr std::string_view kCompanionsFolder = "companions";

// The image formats a pose may be stored in; the download refuses any other extension, and
// readiness looks a pose up under each of them, in this order.
inline constexpr std::string_view kPoseImageExtensions[] = {"png", "jpg", "jpeg", "webp"};
// The stored extension of every keyed video (its content is VP9 WebM with alpha).
inline constexpr std::string_view kKeyedVideoExtension = "mov";

inline constexpr std::size_t kMaxAssetIdentifierLength = 160;
inline constexpr std::size_t kMaxOperationIdLength = 100;

// A pet id or slot: 1 to 160 ASCII letters, digits, '-' or '_'.
bool is_asset_identifier(std::string_view value);
// An operation id: 1 to 100 ASCII letters, digits or '-' (no '_').
bool is_operation_id(std::string_view value);

bool is_pose_image_extension(std::string_view extension);

// What an asset folder holds besides its slots' files (downloads in progress are hidden files
// named ".{slot}.download-*"). A slot may never be named so that its files would be taken for one
// of these.
inline constexpr std::string_view kAssetFolderOwnNames[] = {
    kVersionManifestName,
    kVersionManifestTemporaryName,
    video_key::kKeyingTempFolder,
};

// True when a file of `slot` would share its stem with one of the folder's own names: "versions"
// would be "versions.json". Letter case is ignored, for file systems that ignore it.
bool slot_collides_with_folder_file(std::string_view slot);

// "pets/{pet id}/generated-images" in the data folder ("pose_image" assets).
core::Result<std::filesystem::path>
pet_generated_images_dir(const core::Result<core::AppFolders>& folders, std::string_view pet_id);

// "pets/{pet id}/keyed-videos" in the data folder ("transition_video" assets).
core::Result<std::filesystem::path>
pet_keyed_videos_dir(const core::Result<core::AppFolders>& folders, std::string_view pet_id);

// "companions/{companion id}/keyed-videos" in the data folder; the id must pass
// validate_cache_component ("Invalid companion id: {id}").
core::Result<std::filesystem::path>
companion_keyed_videos_dir(const core::Result<core::AppFolders>& folders,
                           std::string_view companion_id);

} // namespace zorlan::pet_assets
