/*
 * Settles which pet id counts as active, asking the account's cache first and falling back to the
 * settings. The membership check starts from that answer, then looks for it among the cached pets.
 * A poisoned lock ends the lookup with an error instead of leading on to the next source.
 */
#include "app/active_pet_selection.h"

#include "app/app_state.h"

#include <algorithm>
#include <utility>

namespace zorlan::app {

core::Result<std::string> effective_active_pet_id(AppState& state) {
  {
    auto cache = state.user_pet_cache.lock();
    if (!cache) {
      return core::err(core::kPoisonedLock);
    }
    if (const auto& runtime = **cache; runtime && runtime->cache.active_pet_id) {
      return *runtime->cache.active_pet_id;
    }
  }
  // The cache lock is released first: the two locks are never nested here.
  return legacy_selected_pet_id(state);
}

core::Result<std::string> classify_active_pet(AppState& state) {
  auto id = effective_active_pet_id(state);
  if (!id) {
    return core::err(id.error());
  }
  // Locked afresh, since the call above let go of it. An id from the settings, say "local-1", is
  // refused below unless a cached pet has that server id.
  auto cache = state.user_pet_cache.lock();
  if (!cache) {
    return core::err(core::kPoisonedLock);
  }
  const auto& runtime = **cache;
  if (!runtime) {
    return core::err(kNoAccountPetSelected);
  }
  const auto& pets = runtime->cache.user_pets;
  const bool owned = std::ranges::any_of(
      pets, [&](const pets::CachedServerPet& pet) { return pet.server_id == *id; });
  if (!owned) {
    return core::err(kNoAccountPetSelected);
  }
  return std::move(id).value();
}

core::Result<std::string> legacy_selected_pet_id(AppState& state) {
  auto settings = state.settings.lock();
  if (!settings) {
    return core::err(core::kPoisonedLock);
  }
  return (*settings)->active_pet_id;
}

} // namespace zorlan::app
