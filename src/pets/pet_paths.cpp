/*
 * Builds the paths of account files and pet folders from ids that are checked first. The two
 * account files share one helper and differ only in their suffix. An invalid id is reported ahead
 * of an error in `folders`, because the id is tested first.
 */
#include "pets/pet_paths.h"

#include "core/text.h"

namespace zorlan::pets {
namespace fs = std::filesystem;

core::Result<std::string> sanitize_uid(std::string_view uid) {
  const std::string_view trimmed = core::trim_white_space(uid);
  if (trimmed.empty()) {
    return core::err("uid cannot be empty.");
  }
  // The limit counts bytes after trimming: 128 pass and 129 fail, whatever white space stood
  // around them.
  if (trimmed.size() > kMaxUidBytes || !core::validate_cache_component(trimmed, "uid")) {
    return core::err("uid contains invalid characters.");
  }
  return std::string(trimmed);
}

namespace {

core::Result<fs::path> account_file(const core::Result<core::AppFolders>& folders,
                                    std::string_view uid, std::string_view suffix) {
  auto sanitized = sanitize_uid(uid);
  if (!sanitized) {
    return core::err(sanitized.error());
  }
  if (!folders) {
    return core::err(folders.error());
  }
  // The suffix joins the uid before the path is built, so "u1" gives the single component
  // "u1.json".
  return folders->config / kUserPetsFolder / (*sanitized + std::string(suffix));
}

} // namespace

core::Result<fs::path> user_pet_cache_path(const core::Result<core::AppFolders>& folders,
                                           std::string_view uid) {
  return account_file(folders, uid, kUserPetCacheSuffix);
}

core::Result<fs::path> pet_folder_record_path(const core::Result<core::AppFolders>& folders,
                                              std::string_view uid) {
  return account_file(folders, uid, kPetFolderRecordSuffix);
}

bool is_pet_folder_id(std::string_view pet_id) {
  constexpr std::size_t kMaxPetIdLength = 160;
  return pet_id.size() <= kMaxPetIdLength && core::validate_cache_component(pet_id, "").ok();
}

core::Result<fs::path> pet_assets_dir(const core::Result<core::AppFolders>& folders,
                                      std::string_view pet_id) {
  // Must precede the join: ".." would step out of the folder, and an absolute path on the right
  // would replace it altogether.
  if (auto valid = core::validate_cache_component(pet_id, "pet id"); !valid) {
    return core::err(valid.error());
  }
  if (!folders) {
    return core::err(folders.error());
  }
  return folders->data / kPetsFolder / std::string(pet_id);
}

} // namespace zorlan::pets
