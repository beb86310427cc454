/*
 * Builds the paths of the cached media folders and tests the names that may become parts of them.
 * The pet folders share pet_subfolder, which adds a fixed name to the pet's own folder, while the
 * companion folder is put together here from the data folder. Nothing here touches the disk, so a
 * returned folder need not exist.
 */
#include "pet_assets/asset_folders.h"

#include "core/text.h"
#include "pets/active_pet.h"
#include "pets/pet_paths.h"

#include <algorithm>
#include <string>

namespace zorlan::pet_assets {
namespace fs = std::filesystem;

namespace {

// Plain ranges instead of std::isalnum, which depends on the locale and is undefined for negative
// char values.
bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

core::Result<fs::path> pet_subfolder(const core::Result<core::AppFolders>& folders,
                                     std::string_view pet_id, std::string_view name) {
  auto pet_folder = pets::pet_assets_dir(folders, pet_id);
  if (!pet_folder) {
    return core::err(pet_folder.error());
  }
  return *pet_folder / name;
}

} // namespace

// Slot "Versions" is lowered to "versions", which equals the stem of "versions.json", so it
// collides; "versions2" does not.
bool slot_collides_with_folder_file(std::string_view slot) {
  const std::string lower_slot = core::ascii_lowercase(slot);
  return std::ranges::any_of(kAssetFolderOwnNames, [&](std::string_view own) {
    return pets::path_file_stem(core::ascii_lowercase(own)) == lower_slot;
  });
}

// With '.' and '/' excluded, an accepted value can neither be ".." nor span two path components.
bool is_asset_identifier(std::string_view value) {
  return !value.empty() && value.size() <= kMaxAssetIdentifierLength &&
         std::ranges::all_of(
             value, [](char c) { return is_ascii_alphanumeric(c) || c == '-' || c == '_'; });
}

bool is_operation_id(std::string_view value) {
  return !value.empty() && value.size() <= kMaxOperationIdLength &&
         std::ranges::all_of(value, [](char c) { return is_ascii_alphanumeric(c) || c == '-'; });
}

bool is_pose_image_extension(std::string_view extension) {
  return std::ranges::find(kPoseImageExtensions, extension) != std::end(kPoseImageExtensions);
}

core::Result<fs::path> pet_generated_images_dir(const core::Result<core::AppFolders>& folders,
                                                std::string_view pet_id) {
  return pet_subfolder(folders, pet_id, kGeneratedImagesFolder);
}

core::Result<fs::path> pet_keyed_videos_dir(const core::Result<core::AppFolders>& folders,
                                            std::string_view pet_id) {
  return pet_subfolder(folders, pet_id, kKeyedVideosFolder);
}

core::Result<fs::path> companion_keyed_videos_dir(const core::Result<core::AppFolders>& folders,
                                                  std::string_view companion_id) {
  // Checked before the join, because operator/ drops everything on its left when the right side is
  // an absolute path.
  if (auto valid = core::validate_cache_component(companion_id, "companion id"); !valid) {
    return core::err(valid.error());
  }
  if (!folders) {
    return core::err(folders.error());
  }
  return folders->data / kCompanionsFolder / std::string(companion_id) / kKeyedVideosFolder;
}

} // namespace zorlan::pet_assets
