#include "pets/pet_paths.h"

#include "core/text.h"

namespace zorlan::pets {
namespace fs = std::filesystem;

core::Result<std::string> sanitize_uid(std::string_view uid) {
  const std::string_view trimmed = core::trim_white_space(uid);
  if (trimmed.empty()) {
    return core::err("uid cannot be empty.");
  }
  if (trimmed.size() > kMaxUidBytes || !core::validate_cache_component(trimmed, "uid")) {
    return core::err("uid contains invalid characters.");
  }
  return std::string(trimmed);
}

core::Result<fs::path> user_pet_cache_path(const core::Result<core::AppFolders>& folders,
                                           std::string_view uid) {
  auto sanitized = sanitize_uid(uid);
  if (!sanitized) {
    return core::err(sanitized.error());
  }
  if (!folders) {
    return core::err(folders.error());
  }
  return folders->config / "user_pets" / (*sanitized + ".json");
}

core::Result<fs::path> pet_assets_dir(const core::Result<core::AppFolders>& folders,
                                      std::string_view pet_id) {
  if (auto valid = core::validate_cache_component(pet_id, "pet id"); !valid) {
    return core::err(valid.error());
  }
  if (!folders) {
    return core::err(folders.error());
  }
  return folders->data / "pets" / std::string(pet_id);
}

} // namespace zorlan::pets
