/*
 * Carries an asset invalidation into the loaded account, by dropping the slot from the pet's
 * override through the cache store, and supplies the account's current state as a JSON answer.
 */
#include "app/commands/pet_asset_invalidation.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/pet_mutation_result.h"
#include "app/user_pet_cache_store.h"
#include "pets/user_pet_cache_update.h"

#include <algorithm>

namespace zorlan::app {

core::Status AppInvalidatedAccount::drop_asset_slot(std::string_view pet_id, std::string_view kind,
                                                    std::string_view slot) {
  bool has_pet = false;
  {
    // The guard lives only in this block, so the lock is released before the store below updates
    // the same state.
    auto runtime = state_.user_pet_cache.lock();
    if (!runtime) {
      return core::err(core::kPoisonedLock);
    }
    has_pet = **runtime && std::ranges::any_of((**runtime)->cache.user_pets,
                                               [&](const pets::CachedServerPet& pet) {
                                                 return pet.server_id == pet_id;
                                               });
  }
  // Having no loaded cache, or one without this pet, counts as success, and the store is not
  // touched.
  if (!has_pet) {
    return {};
  }
  const pets::UserPetCacheStore store = user_pet_cache_store(app_, state_);
  const std::string id(pet_id);
  auto updated = pets::update_active_user_pet_cache(store, [&](pets::UserPetCache& cache) {
    pets::drop_user_pet_asset_slot(cache, id, kind, slot);
    return core::Status{};
  });
  return updated ? core::Status{} : core::err(updated.error());
}

core::Result<std::string> AppInvalidatedAccount::current_answer() {
  auto result = current_pet_mutation_result(state_);
  if (!result) {
    return core::err(result.error());
  }
  return to_json(*result);
}

} // namespace zorlan::app
