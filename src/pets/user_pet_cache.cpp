/*
 * Loads, saves and normalises the cached server pets together with the user's overrides and the
 * active pet id. Reading and validating are separate steps, so freshly read data may still hold
 * blank ids or an active id that matches no pet.
 */
#include "pets/user_pet_cache.h"

#include "core/json_read.h"
#include "core/text.h"
#include "pets/record_json.h"

#include <array>
#include <set>

namespace zorlan::pets {

namespace json = core::json;

namespace {

// Indexes into kFields; keep both in the same order.
enum Field : std::size_t { kUserPets, kUserPetOverrides, kActivePetId };
constexpr std::array<std::string_view, 3> kFields{"userPets", "userPetOverrides", "activePetId"};

} // namespace

UserPetCache read_user_pet_cache(const json::Value& v) {
  UserPetCache cache;
  json::read_record(v, "UserPetCache", kFields, [&](std::size_t field, const json::Value& value) {
    switch (field) {
    case kUserPets:
      cache.user_pets = json::read_list<CachedServerPet>(value, read_cached_server_pet);
      break;
    case kUserPetOverrides:
      cache.user_pet_overrides = read_user_pet_overrides(value);
      break;
    case kActivePetId:
      cache.active_pet_id = json::read_optional_string(value);
      break;
    default:
      break;
    }
  });
  return cache;
}

// The returned cache is not yet normalised; that takes a call to validate_user_pet_cache.
core::Result<UserPetCache, json::Error> read_user_pet_cache_text(std::string_view text) {
  return json::read_document<UserPetCache>(text, read_user_pet_cache);
}

std::string user_pet_cache_file_text(const UserPetCache& cache) {
  std::string out;
  // Only an initial capacity; longer text makes the string grow.
  out.reserve(128);
  json::Writer w(out, json::Style::Pretty);
  write_user_pet_cache(w, cache);
  return out;
}

void write_user_pet_cache(core::json::Writer& w, const UserPetCache& cache) {
  w.begin_object();
  w.key("userPets");
  w.begin_array();
  for (const CachedServerPet& pet : cache.user_pets) {
    write_cached_server_pet(w, pet);
  }
  w.end_array();
  w.key("userPetOverrides");
  write_user_pet_overrides(w, cache.user_pet_overrides);
  w.key("activePetId");
  detail::write_optional_string(w, cache.active_pet_id);
  w.end_object();
}

// The order matters: pets are validated first, so the id set holds only trimmed ids of pets that
// were kept, and the overrides and the active id are then checked against that set.
UserPetCache validate_user_pet_cache(UserPetCache cache) {
  cache.user_pets = validate_cached_server_pets(std::move(cache.user_pets));
  std::set<std::string> known_ids;
  for (const CachedServerPet& pet : cache.user_pets) {
    known_ids.insert(pet.server_id);
  }
  cache.user_pet_overrides =
      collect_user_pet_overrides(std::move(cache.user_pet_overrides), &known_ids);
  if (cache.active_pet_id) {
    // Trimmed to match the form of the known ids: " p1 " selects pet "p1". An id without a
    // surviving pet becomes absent, so an empty pet list always clears it.
    std::string id(core::trim_white_space(*cache.active_pet_id));
    cache.active_pet_id = known_ids.contains(id) ? std::optional(std::move(id)) : std::nullopt;
  }
  return cache;
}

} // namespace zorlan::pets
