#include "pets/user_pet_cache.h"

#include "core/text.h"
#include "pets/record_json.h"

#include <set>

namespace zorlan::pets {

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

UserPetCache validate_user_pet_cache(UserPetCache cache) {
  cache.user_pets = validate_cached_server_pets(std::move(cache.user_pets));
  std::set<std::string> known_ids;
  for (const CachedServerPet& pet : cache.user_pets) {
    known_ids.insert(pet.server_id);
  }
  cache.user_pet_overrides =
      collect_user_pet_overrides(std::move(cache.user_pet_overrides), &known_ids);
  if (cache.active_pet_id) {
    std::string id(core::trim_white_space(*cache.active_pet_id));
    cache.active_pet_id = known_ids.contains(id) ? std::optional(std::move(id)) : std::nullopt;
  }
  return cache;
}

} // namespace zorlan::pets
