#include "core/json_read.h"
#include "pet_assets/asset_readiness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;
using asset_cache_readiness::Activity;
using asset_cache_readiness::AssetState;
using asset_cache_readiness::Requirement;

core::Result<std::vector<Requirement>, std::string> read(std::string_view text) {
  auto parsed = core::json::parse(text);
  if (!parsed) {
    return core::err("unparsed");
  }
  return core::json::read_value<std::vector<Requirement>>(*parsed, read_asset_requirements);
}

TEST(AssetRequirement, IsReadStrictlyInObjectOrArrayForm) {
  auto both = read(R"([{"kind":"pose_image","slot":"sit","version":2},
                       ["transition_video","walk",3]])");
  ASSERT_TRUE(both.ok()) << both.error();
  ASSERT_EQ(both->size(), 2U);
  EXPECT_EQ((*both)[0].kind, "pose_image");
  EXPECT_EQ((*both)[0].slot, "sit");
  EXPECT_EQ((*both)[0].version, 2);
  EXPECT_EQ((*both)[1].slot, "walk");

  const std::pair<std::string, std::string> refused[] = {
      {R"([{"kind":"pose_image","slot":"sit"}])", "missing field `version`"},
      {R"([{"kind":"pose_image","kind":"x","slot":"sit","version":1}])", "duplicate field `kind`"},
      {R"([{"kind":"pose_image","slot":"sit","version":1,"petId":"p"}])",
       "unknown field `petId`, expected one of `kind`, `slot`, `version`"},
      {R"([["pose_image","sit"]])", "invalid length 2, expected struct Requirement with 3 "
                                    "elements"},
      {R"([{"kind":"pose_image","slot":"sit","version":1.0}])", "invalid type"},
      {R"([{"kind":"pose_image","slot":"sit","version":"1"}])", "invalid type"},
  };
  for (const auto& [text, error] : refused) {
    auto result = read(text);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_TRUE(result.error().starts_with(error)) << result.error();
  }
}

class ReadinessTest : public ::testing::Test {
protected:
  fs::path images() const { return folders_->data / "pets" / "pet-1" / "generated-images"; }

  test::TempDir temp_;
  core::Result<core::AppFolders> folders_ = core::AppFolders::under(temp_.path());
  Activity activity_;
};

TEST_F(ReadinessTest, ChecksThePetIdAndReadsWithoutCreatingFolders) {
  const std::vector<Requirement> one{{"pose_image", "sit", 1}};
  for (const std::string& bad :
       {std::string(161, 'p'), std::string("a.b"), std::string("a/b"), std::string("")}) {
    EXPECT_EQ(get_pet_asset_readiness(folders_, activity_, bad, one).error(), "Invalid pet id");
  }
  const core::Result<core::AppFolders> unresolved = core::err("no home folder");
  EXPECT_EQ(get_pet_asset_readiness(unresolved, activity_, "pet-1", one).error(), "no home folder");
  auto statuses = get_pet_asset_readiness(folders_, activity_, "pet-1", one);
  ASSERT_TRUE(statuses.ok());
  EXPECT_EQ(to_json(*statuses),
            R"([{"kind":"pose_image","slot":"sit","version":1,"localVersion":null,)"
            R"("revision":0,"status":"missing"}])");
  EXPECT_FALSE(fs::exists(folders_->data / "pets"));
}

TEST_F(ReadinessTest, FindsAPoseUnderAnyImageExtensionItWasStoredWith) {
  fs::create_directories(images());
  test::write_text(images() / "sit.jpg", "jpg");
  test::write_text(images() / "lie.webp", "webp");
  test::write_text(images() / "run.jpeg", "");
  test::write_text(images() / "jump.gif", "gif");
  test::write_text(images() / "versions.json", R"({"sit":1,"lie":2,"run":1,"jump":1})");
  const std::vector<Requirement> wanted{{"pose_image", "sit", 1},
                                        {"pose_image", "lie", 2},
                                        {"pose_image", "run", 1},
                                        {"pose_image", "jump", 1}};
  auto statuses = get_pet_asset_readiness(folders_, activity_, "pet-1", wanted);
  ASSERT_TRUE(statuses.ok()) << statuses.error();
  std::vector<AssetState> states;
  for (const auto& status : *statuses) {
    states.push_back(status.status);
  }
  EXPECT_EQ(states, (std::vector<AssetState>{AssetState::Ready, AssetState::Ready,
                                             AssetState::Empty, AssetState::Missing}));
}

} // namespace
} // namespace zorlan::pet_assets
