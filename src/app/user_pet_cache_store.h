#pragma once

// The shared state's account pet cache as the change frame of pets/user_pet_cache_update.h
// sees it.

#include "app/app.h"
#include "app/app_state.h"
#include "pets/user_pet_cache_update.h"

namespace zorlan::app {

inline pets::UserPetCacheStore user_pet_cache_store(const App& app, AppState& state) {
  return {state.user_pet_cache,       state.pet_bootstrap_recovery, app.folders(), app.clock(),
          state.user_pet_cache_commit, app.state_files()};
}

} // namespace zorlan::app
