#pragma once

// The command that tells a page which generated images and videos of a pet are on disk, from
// what the application holds in memory.

#include "core/result.h"

namespace zorlan::app {
struct AppState;
namespace commands {
class Dispatcher;
}
} // namespace zorlan::app

namespace zorlan::pet_assets {
struct PetCachedSkillAssets;
}

#include <string_view>

namespace zorlan::skills {

// The account's override of the pet, then the settings' profile; the two locks are taken one
// after the other, never together.
core::Result<pet_assets::PetCachedSkillAssets> cached_skill_assets(app::AppState& state,
                                                                   std::string_view pet_id);

core::Status bind_cached_skill_assets_command(app::commands::Dispatcher& dispatcher);

} // namespace zorlan::skills
