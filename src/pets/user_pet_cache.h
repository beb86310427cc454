#pragma once

// The signed-in account's pets, their local overrides and its active pet.

#include "core/json.h"
#include "core/json_writer.h"
#include "core/result.h"
#include "pets/server_pet.h"
#include "pets/user_pet_override.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pets {

struct UserPetCache {
  std::vector<CachedServerPet> user_pets;
  UserPetOverrides user_pet_overrides;
  std::optional<std::string> active_pet_id;
  friend bool operator==(const UserPetCache&, const UserPetCache&) = default;
};

// The loaded account's cache in memory.
struct UserPetCacheRuntime {
  std::string account_uid;
  UserPetCache cache;
};

// Object or array form of the three fields; throws core::json::ReadError.
UserPetCache read_user_pet_cache(const core::json::Value& v);
// A cache file's whole text, before validation; errors carry line and column.
core::Result<UserPetCache, core::json::Error> read_user_pet_cache_text(std::string_view text);

void write_user_pet_cache(core::json::Writer& w, const UserPetCache& cache);
// The form of the cache file: pretty-printed, no final line break.
std::string user_pet_cache_file_text(const UserPetCache& cache);

// Pets validated, overrides kept only for surviving pets, active id kept only when it names one.
UserPetCache validate_user_pet_cache(UserPetCache cache);

} // namespace zorlan::pets
