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

// The uid trimmed; fails with "uid cannot be empty." or "uid contains invalid characters."
// (over 128 bytes, or anything but ASCII letters, digits, '_' and '-').
core::Result<std::string> sanitize_uid(std::string_view uid);

// "user_pets/{uid}.json" in the configuration folder.
core::Result<std::filesystem::path>
user_pet_cache_path(const core::Result<core::AppFolders>& folders, std::string_view uid);

// "pets/{pet id}" in the data folder; fails with "Invalid pet id: {id}" unless the id is ASCII
// letters, digits, '_' and '-' only.
core::Result<std::filesystem::path> pet_assets_dir(const core::Result<core::AppFolders>& folders,
                                                   std::string_view pet_id);

} // namespace zorlan::pets
