/*
 * Answers which skill assets a pet has cached by gathering two inputs from shared state and
 * handing them to the collector. The id is validated first, then the account override and the
 * profiles are copied out under their own locks, so the collector runs with neither held. The
 * command turns the result into JSON or a rejection.
 */
#include "skills/cached_skill_assets_command.h"

#include "app/app_state.h"
#include "app/commands/dispatcher.h"
#include "core/text.h"
#include "pet_assets/cached_skill_assets.h"

#include <optional>
#include <vector>

namespace zorlan::skills {

core::Result<pet_assets::PetCachedSkillAssets> cached_skill_assets(app::AppState& state,
                                                                   std::string_view pet_id) {
  if (auto valid = core::validate_cache_component(pet_id, "pet id"); !valid) {
    return core::err(valid.error());
  }
  std::optional<pets::UserPetOverride> account_override;
  {
    auto cache = state.user_pet_cache.lock();
    if (!cache) {
      return core::err(core::kPoisonedLock);
    }
    // The cache may hold no runtime; the override then stays empty, which is no error.
    if (const auto& runtime = **cache) {
      const auto& overrides = runtime->cache.user_pet_overrides;
      if (auto found = overrides.find(std::string(pet_id)); found != overrides.end()) {
        account_override = found->second;
      }
    }
  }
  std::vector<pets::PetProfile> profiles;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    profiles = (*settings)->pets;
  }
  // The pointer refers to the local copy, and null stands for a pet without an override.
  return pet_assets::collect_cached_skill_assets(
      pet_id, account_override ? &*account_override : nullptr, profiles);
}

core::Status bind_cached_skill_assets_command(app::commands::Dispatcher& dispatcher) {
  return dispatcher.bind("get_pet_cached_skill_assets", [](app::commands::Call& call) {
    auto assets = cached_skill_assets(call.state(), call.text(0));
    return assets ? app::commands::resolve(pet_assets::to_json(*assets))
                  : app::commands::reject(assets.error());
  });
}

} // namespace zorlan::skills
