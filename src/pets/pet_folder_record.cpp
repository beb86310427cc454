/*
 * Keeps an account's list of pet folder ids on disk as a versioned JSON record. Loading sorts the
 * file into missing, read or unreadable, and the operations differ in how they treat the last:
 * reading fails, adding sets the file aside and starts a new list, and forgetting leaves it alone.
 * Each change loads the list, edits it in memory and writes it whole, so changes to one account's
 * record must not overlap.
 */
#include "pets/pet_folder_record.h"

#include "core/files.h"
#include "core/free_name_rename.h"
#include "core/json_closed_record.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "pets/pet_paths.h"

#include <algorithm>
#include <fmt/format.h>

namespace zorlan::pets {
namespace fs = std::filesystem;
namespace json = core::json;

namespace {

constexpr std::string_view kLogArea = "user-pet-cache";
// Thousands of pets fit many times over.
constexpr std::size_t kRecordFileLimit = std::size_t{1} << 20;

std::vector<std::string> read_record(const json::Value& v) {
  static constexpr json::FieldSpec fields[] = {{"version", json::Presence::Required},
                                               {"petIds", json::Presence::Required}};
  std::vector<std::string> ids;
  json::read_closed_record(v, "PetFolderRecord", fields, [&](std::size_t i, const json::Value& f) {
    // The index follows the order of `fields`: 0 is the version, 1 the id list.
    if (i == 0) {
      if (json::read_u32(f) != kPetFolderRecordVersion) {
        json::fail(f, "unsupported version");
      }
      return;
    }
    ids = json::read_string_list(f);
    // One bad id rejects the whole record, rather than being dropped from the list.
    for (const std::string& id : ids) {
      if (!is_pet_folder_id(id)) {
        json::fail(f, fmt::format("not a pet folder id: {}", id));
      }
    }
  });
  return ids;
}

enum class Found : std::uint8_t { Missing, Read, Unreadable };

struct Existing {
  Found found = Found::Missing;
  std::vector<std::string> ids;
  std::string error;
};

// A failed read and text that does not parse both end as Unreadable, and only the error text tells
// them apart.
Existing read_existing(const fs::path& path) {
  auto bytes = core::read_state_file(path, kRecordFileLimit);
  if (!bytes) {
    if (bytes.error().fault == core::StateFileFault::Missing) {
      return {};
    }
    return {Found::Unreadable, {}, bytes.error().text};
  }
  auto ids = read_pet_folder_record_text(*bytes);
  if (!ids) {
    return {Found::Unreadable, {}, ids.error()};
  }
  return {Found::Read, std::move(*ids), {}};
}

core::Status write_record(const core::AppFolders& folders, const fs::path& path,
                          std::vector<std::string> ids) {
  // As the cache does: "user_pets/" made without following a link.
  if (auto made = core::create_folders_under(folders.config, path.parent_path()); !made) {
    return made;
  }
  return core::atomic_write(path, pet_folder_record_text(std::move(ids)));
}

} // namespace

std::string pet_folder_record_text(std::vector<std::string> pet_ids) {
  // unique drops only neighbouring duplicates, so the sort must come first: b, a, b becomes a, b,
  // b and then a, b.
  std::sort(pet_ids.begin(), pet_ids.end());
  pet_ids.erase(std::unique(pet_ids.begin(), pet_ids.end()), pet_ids.end());
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("version");
  w.unsigned_integer(kPetFolderRecordVersion);
  w.key("petIds");
  w.begin_array();
  for (const std::string& id : pet_ids) {
    w.string(id);
  }
  w.end_array();
  w.end_object();
  return out;
}

core::Result<std::vector<std::string>> read_pet_folder_record_text(std::string_view text) {
  auto read = json::read_strict_document<std::vector<std::string>>(text, read_record);
  if (!read) {
    return core::err(read.error().to_string());
  }
  return std::move(*read);
}

core::Result<std::vector<std::string>>
read_pet_folder_record(const core::Result<core::AppFolders>& folders, std::string_view uid) {
  auto path = pet_folder_record_path(folders, uid);
  if (!path) {
    return core::err(path.error());
  }
  Existing existing = read_existing(*path);
  if (existing.found == Found::Unreadable) {
    return core::err(fmt::format("{}: {}", core::path_to_string(*path), existing.error));
  }
  // A missing record arrives here as well, with its default empty list.
  return std::move(existing.ids);
}

core::Status record_pet_folders(const core::Result<core::AppFolders>& folders, std::string_view uid,
                                const std::vector<std::string>& pet_ids, core::Clock& clock) {
  auto path = pet_folder_record_path(folders, uid);
  if (!path) {
    return core::err(path.error());
  }
  Existing existing = read_existing(*path);
  if (existing.found == Found::Unreadable) {
    fs::path stamped = *path;
    // Appends to the file name itself, where the / operator would add a path component:
    // "u1.pet-folders.json" becomes "u1.pet-folders.json.corrupt-" and the time.
    stamped += fmt::format(".corrupt-{}", clock.wall_ms());
    auto kept = core::rename_to_free_name(*path, stamped);
    // Stops here if the old file could not be moved, because the write below would replace it and
    // its contents would be lost.
    if (!kept) {
      return core::err(fmt::format("could not set aside unreadable pet folder record {}: {}",
                                   core::path_to_string(*path), kept.error()));
    }
    core::log_line(kLogArea,
                   fmt::format("kept unreadable {} as {}: {}", core::path_to_string(*path),
                               core::path_to_string(*kept), existing.error));
  }
  // After a file was set aside, a new record is written even if none of the given ids can be used,
  // so the account has a readable list again.
  bool added = existing.found == Found::Unreadable;
  for (const std::string& id : pet_ids) {
    // The search covers ids added in this loop too: with a on disk and a, b, b given, b is added
    // once. Ids that cannot name a folder are passed over without an error.
    if (is_pet_folder_id(id) && std::ranges::find(existing.ids, id) == existing.ids.end()) {
      existing.ids.push_back(id);
      added = true;
    }
  }
  if (!added) {
    return {};
  }
  // `folders` holds a value here, since the path lookup above fails when it holds an error.
  return write_record(*folders, *path, std::move(existing.ids));
}

core::Status forget_pet_folder(const core::Result<core::AppFolders>& folders, std::string_view uid,
                               std::string_view pet_id) {
  auto path = pet_folder_record_path(folders, uid);
  if (!path) {
    return core::err(path.error());
  }
  Existing existing = read_existing(*path);
  if (existing.found != Found::Read) {
    return {};
  }
  // Nothing is written when the id was not listed.
  if (std::erase(existing.ids, pet_id) == 0) {
    return {};
  }
  // Removing the last id leaves a record with an empty list, not a missing file.
  return write_record(*folders, *path, std::move(existing.ids));
}

} // namespace zorlan::pets
