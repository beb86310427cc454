#pragma once

// Where an account's pet data lies on disk. Every uid and pet id that becomes a path component
// is checked here first, so nothing from the interface or the server can leave its folder.

#include "core/app_folders.h"
#include "core/result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::pets {

inline constexpr std::size_t kMaxUidBytes = 128;
// Below the configuration folder: one cache file per account, "{uid}.json", and beside it the
// record of the pet folders made for the account, "{uid}.pet-folders.json".
inline constexpr std::string_view kUserPetsFolder = "user_pets";
inline constexpr std::string_view kUserPetCacheSuffix = ".json";
inline constexpr std::string_view kPetFolderRecordSuffix = ".pet-folders.json";
// Below the data folder: one folder per pet, named by its id.
inline constexpr std::string_view kPetsFolder = "pets";

// The uid trimmed; fails with "uid cannot be empty." or "uid contains invalid characters."
// (over 128 bytes, or anything but ASCII letters, digits, '_' and '-').
core::Result<std::string> sanitize_uid(std::string_view uid);

// "user_pets/{uid}.json" in the configuration folder.
core::Result<std::filesystem::path>
user_pet_cache_path(const core::Result<core::AppFolders>& folders, std::string_view uid);

// "user_pets/{uid}.pet-folders.json" in the configuration folder.
core::Result<std::filesystem::path>
pet_folder_record_path(const core::Result<core::AppFolders>& folders, std::string_view uid);

// Whether a pet id may name a folder of its own: 1 to 160 ASCII letters, digits, '_' and '-'.
bool is_pet_folder_id(std::string_view pet_id);

// "pets/{pet id}" in the data folder; fails with "Invalid pet id: {id}" unless the id is ASCII
// letters, digits, '_' and '-' only.
core::Result<std::filesystem::path> pet_assets_dir(const core::Result<core::AppFolders>& folders,
                                                   std::string_view pet_id);

} // namespace zorlan::pets
