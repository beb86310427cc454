#pragma once

// Every file this machine keeps for one account, named in one table: the purge removes what
// the table matches, so a subsystem that stores a file per account adds its pattern here.

#include "app/assistant_tutorial_folder.h"
#include "core/app_folders.h"
#include "core/result.h"
#include "pets/pet_paths.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace zorlan::auth {

enum class AccountFileRoot : std::uint8_t { config, data };

// A file of the account is named by its uid (or, with `hashed`, the SHA-256 of it in lower-case
// hexadecimal) followed by `after_uid`: the whole rest of the name, or, with `any_tail`, the
// start of it. `after_uid` begins with '.', which no uid holds, so the files of "ab" are never
// taken for those of "abc".
struct AccountFilePattern {
  AccountFileRoot root;
  std::string_view folder; // below the root
  std::string_view after_uid;
  bool any_tail = false;
  bool hashed = false;
};

inline constexpr AccountFilePattern kAccountFilePatterns[] = {
    // The pet cache, the unreadable copies its writer set aside ("-<n>" may follow the time),
    // and a temporary copy that a write cut short left behind; the same for the record of the
    // account's pet folders.
    {AccountFileRoot::config, pets::kUserPetsFolder, ".json"},
    {AccountFileRoot::config, pets::kUserPetsFolder, ".json.corrupt-", true},
    {AccountFileRoot::config, pets::kUserPetsFolder, ".json.tmp-", true},
    {AccountFileRoot::config, pets::kUserPetsFolder, ".pet-folders.json"},
    {AccountFileRoot::config, pets::kUserPetsFolder, ".pet-folders.json.corrupt-", true},
    {AccountFileRoot::config, pets::kUserPetsFolder, ".pet-folders.json.tmp-", true},
    // The assistant tutorial's progress and a temporary copy of it.
    {AccountFileRoot::data, app::kAssistantTutorialFolder, ".json", false, true},
    {AccountFileRoot::data, app::kAssistantTutorialFolder, ".json.tmp-", true, true},
};
static_assert(std::ranges::all_of(kAccountFilePatterns, [](const AccountFilePattern& pattern) {
  return pattern.after_uid.starts_with('.');
}));

// `uid_name` is the uid, or its digest for a hashed pattern.
bool is_account_file_name(std::string_view name, std::string_view uid_name,
                          const AccountFilePattern& pattern);

// The files (or anything else at a matching name) of `uid`, a sanitized uid, that stand now,
// folder by folder in table order. A missing folder has none; any other listing failure fails
// with "could not list {folder}: {error}".
core::Result<std::vector<std::filesystem::path>> account_files(const core::AppFolders& folders,
                                                               std::string_view uid);

} // namespace zorlan::auth
