#include "pet_assets/cached_skill_assets.h"

#include <gtest/gtest.h>
#include <vector>

namespace zorlan::pet_assets {
namespace {

pets::PetProfile profile(std::string id, std::optional<std::string> server_id,
                         std::vector<std::string> images, std::vector<std::string> videos) {
  pets::PetProfile p;
  p.id = std::move(id);
  p.server_id = std::move(server_id);
  p.generated_image_paths = std::move(images);
  p.generated_video_paths = std::move(videos);
  return p;
}

TEST(CachedSkillAssets, MergesOverrideAndFirstMatchingProfileSortedWithoutRepeats) {
  pets::UserPetOverride account_override;
  account_override.generated_image_paths = {"/p/sit.png", "/p/b.png"};
  account_override.generated_video_paths = {"/p/walk.mov"};
  const std::vector<pets::PetProfile> profiles = {
      profile("local-1", std::string("other"), {"/ignored.png"}, {}),
      profile("local-2", std::string("srv-1"), {"/p/sit.png", "/p/a.png"}, {"/p/walk.mov"}),
      profile("srv-1", std::nullopt, {"/second-match.png"}, {}),
  };
  const PetCachedSkillAssets assets =
      collect_cached_skill_assets("srv-1", &account_override, profiles);
  EXPECT_EQ(assets, (PetCachedSkillAssets{
                        "srv-1", {"/p/a.png", "/p/b.png", "/p/sit.png"}, {"/p/walk.mov"}}));
  EXPECT_EQ(to_json(assets), R"({"petId":"srv-1","generatedImagePaths":["/p/a.png","/p/b.png",)"
                             R"("/p/sit.png"],"generatedVideoPaths":["/p/walk.mov"]})");
}

TEST(CachedSkillAssets, NothingPublishedIsTwoEmptyLists) {
  const std::vector<pets::PetProfile> profiles = {profile("local-1", std::nullopt, {"/x"}, {})};
  const PetCachedSkillAssets assets = collect_cached_skill_assets("srv-9", nullptr, profiles);
  EXPECT_EQ(to_json(assets),
            R"({"petId":"srv-9","generatedImagePaths":[],"generatedVideoPaths":[]})");
}

} // namespace
} // namespace zorlan::pet_assets
