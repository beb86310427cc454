#pragma once

// The pet folders this computer made for an account, listed in a file beside the account's pet
// cache: everything of the account can be found again when it goes, even when its cache cannot
// be read any more, and a pet of one account is never taken for another's.
//
// The cache writer adds the ids of the pets it writes before it writes them, so every pet whose
// media reached its folder through the cache is listed; an id leaves the list only when its
// folder was removed. The file is written whole (atomic_write) and read strictly: anything but a
// record this writer made is an error, never an empty list.

#include "core/app_folders.h"
#include "core/clock.h"
#include "core/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pets {

inline constexpr std::uint32_t kPetFolderRecordVersion = 1;

// {"version":1,"petIds":[...]}, the ids sorted, each once.
std::string pet_folder_record_text(std::vector<std::string> pet_ids);
// The ids of a record's text; fails on anything else (another version, another key, an id that
// could not name a folder), with the position.
core::Result<std::vector<std::string>> read_pet_folder_record_text(std::string_view text);

// The account's listed ids; none when it has no record. Fails with "{path}: {error}" when the
// record cannot be read or is not one, and with the path's error when there is none.
core::Result<std::vector<std::string>>
read_pet_folder_record(const core::Result<core::AppFolders>& folders, std::string_view uid);

// Lists `pet_ids` (those that can name a folder) for the account, writing only when one is new.
// A record that cannot be read is set aside as "{name}.corrupt-{unix ms}" first, as the cache is,
// and the new record holds the ids given here.
core::Status record_pet_folders(const core::Result<core::AppFolders>& folders, std::string_view uid,
                                const std::vector<std::string>& pet_ids,
                                core::Clock& clock = core::system_clock());

// Takes `pet_id` off the account's list, once its folder is gone. A record that cannot be read
// is left as it is, and so is a missing one.
core::Status forget_pet_folder(const core::Result<core::AppFolders>& folders, std::string_view uid,
                               std::string_view pet_id);

} // namespace zorlan::pets
