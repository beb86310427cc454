#pragma once

// Where an account's local data lies: its pet cache file and its pets' media folders, and the
// reader of that cache file.

#include "core/app_folders.h"
#include "core/json.h"
#include "core/result.h"
#include "pets/user_pet_cache.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zorlan::auth {

// The uid trimmed; fails with "uid cannot be empty." or "uid contains invalid characters."
// (over 128 bytes, or anything but ASCII letters, digits, '_' and '-').
core::Result<std::string> sanitize_uid(std::string_view uid);

// "user_pets/{uid}.json" in the configuration folder.
core::Result<std::filesystem::path>
user_pet_cache_path(const core::Result<core::AppFolders>& folders, std::string_view uid);

// The account's validated cache; empty when the file is missing, unreadable or unparsable.
// Fails only when the path cannot be formed.
core::Result<pets::UserPetCache>
load_user_pet_cache_from_disk(const core::Result<core::AppFolders>& folders, std::string_view uid);

// The cache file's text as a `UserPetCache`, before validation.
core::Result<pets::UserPetCache, core::json::Error> read_user_pet_cache(std::string_view text);

// "pets/{pet id}" in the data folder; the id is not checked here.
core::Result<std::filesystem::path> pet_assets_dir(const core::Result<core::AppFolders>& folders,
                                                   std::string_view pet_id);

} // namespace zorlan::auth
