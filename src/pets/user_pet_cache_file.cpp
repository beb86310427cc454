#include "pets/user_pet_cache_file.h"

#include "core/files.h"
#include "core/free_name_rename.h"
#include "core/log.h"
#include "core/state_file_limits.h"
#include "core/text.h"
#include "pets/pet_folder_record.h"
#include "pets/pet_paths.h"

#include <fmt/format.h>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

namespace zorlan::pets {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogArea = "user-pet-cache";

enum class FileState { Missing, Read, Unreadable };

struct Existing {
  FileState state = FileState::Missing;
  UserPetCache cache;
};

// What lies at `path` now. Read failures (a link, a pipe or an oversized file among them) are
// logged; documents that do not parse are not.
Existing read_existing(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    return {}; // no file of ours to keep
  }
  auto read = core::read_state_file(path, core::kUserPetCacheFileLimit);
  if (!read && read.error().fault == core::StateFileFault::Missing) {
    return {};
  }
  core::Result<std::string> bytes =
      read ? core::Result<std::string>(std::move(*read)) : core::err(read.error().text);
  if (bytes && core::utf8_lossy(*bytes) != *bytes) {
    bytes = core::err(std::string("stream did not contain valid UTF-8"));
  }
  if (!bytes) {
    core::log_error(kLogArea, fmt::format("failed to read {}", core::path_to_string(path)),
                    bytes.error());
    return {FileState::Unreadable, {}};
  }
  auto cache = read_user_pet_cache_text(*bytes);
  if (!cache) {
    return {FileState::Unreadable, {}};
  }
  return {FileState::Read, std::move(*cache)};
}

// Renames an unreadable file out of the way, keeping its bytes for a later look. An earlier copy
// of the same millisecond keeps its name: the new one gets a free name beside it.
core::Status set_aside(const fs::path& path, core::Clock& clock) {
  fs::path stamped = path;
  stamped += fmt::format(".corrupt-{}", clock.wall_ms());
  auto kept = core::rename_to_free_name(path, stamped);
  if (!kept) {
    return core::err(fmt::format("could not set aside unreadable pet cache {}: {}",
                                 core::path_to_string(path), kept.error()));
  }
  core::log_line(kLogArea, fmt::format("kept unreadable {} as {}", core::path_to_string(path),
                                       core::path_to_string(*kept)));
  return {};
}

// What every write does before it replaces the file: keep an unreadable one, and make
// "user_pets/" without following a link, so a planted one cannot lead the write out of the
// configuration folder.
core::Status prepare_for_write(const core::AppFolders& folders, const fs::path& path,
                               core::Clock& clock) {
  // The only place that replaces the file, so the only place that must keep a bad one.
  if (read_existing(path).state == FileState::Unreadable) {
    if (auto kept = set_aside(path, clock); !kept) {
      return core::err(kept.error());
    }
  }
  return core::create_folders_under(folders.config, path.parent_path());
}

} // namespace

core::Result<UserPetCache>
load_user_pet_cache_from_disk(const core::Result<core::AppFolders>& folders, std::string_view uid) {
  auto path = user_pet_cache_path(folders, uid);
  if (!path) {
    return core::err(path.error());
  }
  return validate_user_pet_cache(read_existing(*path).cache);
}

core::Result<UserPetCache>
persist_user_pet_cache_to_disk(const core::Result<core::AppFolders>& folders, std::string_view uid,
                               UserPetCache cache, core::Clock& clock) {
  UserPetCache valid = validate_user_pet_cache(std::move(cache));
  auto path = user_pet_cache_path(folders, uid);
  if (!path) {
    return core::err(path.error());
  }
  if (auto prepared = prepare_for_write(*folders, *path, clock); !prepared) {
    return core::err(prepared.error());
  }
  // Listed before the cache names them: a crash in between leaves an extra id, never a folder
  // that nothing lists.
  std::vector<std::string> pet_ids;
  for (const CachedServerPet& pet : valid.user_pets) {
    pet_ids.push_back(pet.server_id);
  }
  if (auto recorded = record_pet_folders(folders, uid, pet_ids, clock); !recorded) {
    return core::err(recorded.error());
  }
  if (auto written = core::atomic_write(*path, user_pet_cache_file_text(valid)); !written) {
    return core::err(written.error());
  }
  return valid;
}

namespace {

// The pets the latest queued content of one account's cache names, for its pet folder record.
struct RecordedIds {
  std::mutex mutex;
  std::vector<std::string> ids;
};

std::shared_ptr<RecordedIds> recorded_ids_for(const fs::path& path) {
  static std::mutex mutex;
  static std::map<fs::path, std::shared_ptr<RecordedIds>> by_path;
  std::lock_guard lock(mutex);
  auto& slot = by_path[path];
  if (!slot) {
    slot = std::make_shared<RecordedIds>();
  }
  return slot;
}

} // namespace

core::Result<core::QueuedWrite>
queue_user_pet_cache_write(core::StateFiles& files, const core::Result<core::AppFolders>& folders,
                           std::string_view uid, const UserPetCache& valid, core::Clock& clock) {
  auto path = user_pet_cache_path(folders, uid);
  if (!path) {
    return core::err(path.error());
  }
  // The record lists the pets before the cache names them, on the writing thread: a crash in
  // between leaves an extra id, never a folder that nothing lists. Ids of a later content may be
  // listed early; an extra id is harmless.
  const std::shared_ptr<RecordedIds> recorded = recorded_ids_for(*path);
  {
    std::lock_guard lock(recorded->mutex);
    recorded->ids.clear();
    for (const CachedServerPet& pet : valid.user_pets) {
      recorded->ids.push_back(pet.server_id);
    }
  }
  core::StateFileWriter& writer = files.writer(
      *path, [config = *folders, path = *path, account = std::string(uid), recorded, &clock] {
        if (auto prepared = prepare_for_write(config, path, clock); !prepared) {
          return prepared;
        }
        std::vector<std::string> ids;
        {
          std::lock_guard lock(recorded->mutex);
          ids = recorded->ids;
        }
        return record_pet_folders(config, account, ids, clock);
      });
  return writer.queue(user_pet_cache_file_text(valid));
}

} // namespace zorlan::pets
