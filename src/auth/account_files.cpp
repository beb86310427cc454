#include "auth/account_files.h"

#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/text.h"

#include <array>
#include <fmt/format.h>

namespace zorlan::auth {
namespace fs = std::filesystem;
namespace json = core::json;

core::Result<std::string> sanitize_uid(std::string_view uid) {
  const std::string_view trimmed = core::trim_white_space(uid);
  if (trimmed.empty()) {
    return core::err("uid cannot be empty.");
  }
  bool valid = trimmed.size() <= 128;
  for (const char c : trimmed) {
    valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-');
  }
  if (!valid) {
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

core::Result<pets::UserPetCache, json::Error> read_user_pet_cache(std::string_view text) {
  constexpr std::array<std::string_view, 3> kFields{"userPets", "userPetOverrides", "activePetId"};
  return json::read_document<pets::UserPetCache>(text, [&](const json::Value& v) {
    pets::UserPetCache cache;
    json::read_record(v, "UserPetCache", kFields, [&](std::size_t field, const json::Value& value) {
      switch (field) {
      case 0:
        cache.user_pets =
            json::read_list<pets::CachedServerPet>(value, pets::read_cached_server_pet);
        break;
      case 1:
        cache.user_pet_overrides = pets::read_user_pet_overrides(value);
        break;
      default:
        cache.active_pet_id = json::read_optional_string(value);
      }
    });
    return cache;
  });
}

core::Result<pets::UserPetCache>
load_user_pet_cache_from_disk(const core::Result<core::AppFolders>& folders, std::string_view uid) {
  auto path = user_pet_cache_path(folders, uid);
  if (!path) {
    return core::err(path.error());
  }
  std::error_code ec;
  if (!fs::is_regular_file(*path, ec)) {
    return pets::UserPetCache{};
  }
  auto bytes = core::read_file(*path);
  if (bytes && core::utf8_lossy(*bytes) != *bytes) {
    bytes = core::err(std::string("stream did not contain valid UTF-8"));
  }
  if (!bytes) {
    core::log_error("user-pet-cache", fmt::format("failed to read {}", core::path_to_string(*path)),
                    bytes.error());
    return pets::UserPetCache{};
  }
  auto cache = read_user_pet_cache(*bytes);
  if (!cache) {
    return pets::UserPetCache{};
  }
  return pets::validate_user_pet_cache(std::move(*cache));
}

core::Result<fs::path> pet_assets_dir(const core::Result<core::AppFolders>& folders,
                                      std::string_view pet_id) {
  if (!folders) {
    return core::err(folders.error());
  }
  return folders->data / "pets" / std::string(pet_id);
}

} // namespace zorlan::auth
