#pragma once

// The per-account pet cache file: reading it leniently, writing it whole.
//
// Reading is lenient: a file that cannot be read or parsed loads as the empty cache and is left
// where it is. Writing then renames such a file to "<name>.corrupt-<unix ms>" (with "-1", "-2", …
// added when that name is taken) before it replaces it: writing that empty cache over it would
// otherwise lose the account's local pets for good.

#include "core/app_folders.h"
#include "core/clock.h"
#include "core/result.h"
#include "core/state_file_writer.h"
#include "pets/user_pet_cache.h"

#include <string_view>

namespace zorlan::pets {

// The account's validated cache; empty when there is no file or it cannot be read or parsed
// (a read failure is logged). Fails only when the path cannot be formed.
core::Result<UserPetCache>
load_user_pet_cache_from_disk(const core::Result<core::AppFolders>& folders, std::string_view uid);

// Validates `cache` and replaces the account's file with it atomically, first setting aside a
// file there that cannot be read (failing, and writing nothing, when that is impossible); the
// set-aside name takes its time from `clock`. Answers the validated cache, which is what the
// caller keeps.
core::Result<UserPetCache>
persist_user_pet_cache_to_disk(const core::Result<core::AppFolders>& folders, std::string_view uid,
                               UserPetCache cache, core::Clock& clock = core::system_clock());

// The same write through the account file's one writer: queues the bytes of `valid` (already
// validated) and answers the queued write, which sets aside an unreadable file before it replaces
// it. Touches no disk: call it under the lock the cache was taken under, wait after.
core::Result<core::QueuedWrite>
queue_user_pet_cache_write(core::StateFiles& files, const core::Result<core::AppFolders>& folders,
                           std::string_view uid, const UserPetCache& valid,
                           core::Clock& clock = core::system_clock());

} // namespace zorlan::pets
