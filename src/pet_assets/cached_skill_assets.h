#pragma once

// The asset paths that the cache has published for a pet, as the skills ask for them.

#include "pets/pet_profile.h"
#include "pets/user_pet_override.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets {

struct PetCachedSkillAssets {
  std::string pet_id;
  std::vector<std::string> generated_image_paths;
  std::vector<std::string> generated_video_paths;
  friend bool operator==(const PetCachedSkillAssets&, const PetCachedSkillAssets&) = default;
};

// The paths of the loaded account's override of the pet (`account_override`, nullptr when
// there is none), then those of the first of `profiles` whose id or server id is `pet_id`;
// each list sorted by bytes without repeats. Paths are not tested for existence.
PetCachedSkillAssets collect_cached_skill_assets(std::string_view pet_id,
                                                 const pets::UserPetOverride* account_override,
                                                 std::span<const pets::PetProfile> profiles);

// {"petId","generatedImagePaths","generatedVideoPaths"}, compact; empty lists as [].
std::string to_json(const PetCachedSkillAssets& assets);

} // namespace zorlan::pet_assets
