#include "pet_assets/asset_invalidation.h"
#include "pet_assets/asset_readiness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;
using asset_cache_readiness::AssetState;
using asset_cache_readiness::Entry;
using test::read_text;
using test::write_text;

class FakeInvalidatedAccount final : public InvalidatedAccount {
public:
  std::vector<std::string> dropped; // "{pet}:{kind}:{slot}"
  std::optional<std::string> fail_with;

  core::Status drop_asset_slot(std::string_view pet_id, std::string_view kind,
                               std::string_view slot) override {
    if (fail_with) {
      return core::err(*fail_with);
    }
    dropped.push_back(std::string(pet_id) + ":" + std::string(kind) + ":" + std::string(slot));
    return {};
  }
  core::Result<std::string> current_answer() override { return std::string("current"); }
};

class InvalidationTest : public ::testing::Test {
protected:
  fs::path images() const { return folders_->data / "pets" / "pet-1" / "generated-images"; }
  fs::path videos() const { return folders_->data / "pets" / "pet-1" / "keyed-videos"; }

  core::Result<std::string> invalidate(std::string pet_id, std::string kind, std::string slot,
                                       std::string reason = "media_error") {
    return invalidate_cached_pet_asset(
        {folders_, locks_, activity_, account_},
        {std::move(pet_id), std::move(kind), std::move(slot), std::move(reason)});
  }
  Entry entry(std::string_view key) {
    auto entries = activity_.entries.lock();
    const auto found = (*entries)->find(key);
    return found == (*entries)->end() ? Entry{} : found->second;
  }
  AssetState readiness(std::string_view slot, std::int64_t version) {
    const std::vector<asset_cache_readiness::Requirement> wanted{
        {"pose_image", std::string(slot), version}};
    auto statuses = get_pet_asset_readiness(folders_, activity_, "pet-1", wanted);
    EXPECT_TRUE(statuses.ok());
    return statuses.ok() ? statuses->front().status : AssetState::Busy;
  }

  test::TempDir temp_;
  core::Result<core::AppFolders> folders_ = core::AppFolders::under(temp_.path());
  DirCacheLocks locks_;
  asset_cache_readiness::Activity activity_;
  FakeInvalidatedAccount account_;
};

TEST_F(InvalidationTest, RefusesInTheOrderReasonIdsKindWithoutTouchingAnything) {
  const std::string long_id(200, 'p');
  const struct {
    std::string pet_id, kind, slot, reason, error;
  } refused[] = {
      {"pet-1", "pose_image", "7", "MEDIA_ERROR",
       "Cache invalidation requires an explicit media error"},
      {"pet-1", "pose_image", "7", "media-error",
       "Cache invalidation requires an explicit media error"},
      {"pet-1", "pose_image", "7", "", "Cache invalidation requires an explicit media error"},
      {"a/b", "Pose", "a.b", "Media_Error", "Cache invalidation requires an explicit media error"},
      {"", "pose_image", "7", "media_error", "Invalid pet id: "},
      {"..", "pose_image", "7", "media_error", "Invalid pet id: .."},
      {"pet-1", "pose_image", "a.b", "media_error", "Invalid slot: a.b"},
      {"a/b", "Pose", "a.b", "media_error", "Invalid pet id: a/b"},
      {"pet-1", "Pose_image", "7", "media_error", "Unknown asset type: Pose_image"},
      {long_id, "pose_image", "a.b", "media_error", "Invalid slot: a.b"},
  };
  write_text(images() / "7.png", "png");
  for (const auto& c : refused) {
    auto failed = invalidate(c.pet_id, c.kind, c.slot, c.reason);
    ASSERT_FALSE(failed.ok()) << c.error;
    EXPECT_EQ(failed.error(), c.error);
  }
  EXPECT_EQ(read_text(images() / "7.png"), "png");
  EXPECT_TRUE(activity_.entries.lock().value()->empty()) << "no mark was set";
  EXPECT_TRUE(account_.dropped.empty());

  auto long_pet = invalidate(long_id, "transition_video", "walk");
  EXPECT_TRUE(long_pet.ok()) << "no length limit on the pet id here";
}

TEST_F(InvalidationTest, DeletesTheSlotsFilesByStemAndItsManifestEntryOnly) {
  for (const char* name : {"7.png", "7.webp", "7", "17.png", "7.greenscreen.mp4", "8.png"}) {
    write_text(images() / name, name);
  }
  fs::create_directories(images() / "7.jpg");
  write_text(images() / ".keying" / "7.png", "keying");
  write_text(images() / "versions.json", R"({"17":2,"7":3,"8":1})");

  auto answer = invalidate("pet-1", "pose_image", "7");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "current");

  const struct {
    const char* name;
    bool kept;
  } expected[] = {{"7.png", false},        {"7.webp", false}, {"7", false},
                  {"17.png", true},        {"8.png", true},   {"7.greenscreen.mp4", true},
                  {".keying/7.png", true}, {"7.jpg", true}};
  for (const auto& e : expected) {
    EXPECT_EQ(fs::exists(images() / e.name), e.kept) << e.name;
  }
  EXPECT_EQ(read_text(images() / "versions.json"), R"({"17":2,"8":1})");
  EXPECT_EQ(account_.dropped, std::vector<std::string>{"pet-1:pose_image:7"});
  EXPECT_EQ(entry("pet-1:pose_image:7"), (Entry{0, false, true}))
      << "repair marked, not busy, not published";
}

TEST_F(InvalidationTest, SlotsNamedLikeTheFoldersOwnFilesAreRefusedAndTouchNothing) {
  // What the folders hold besides slot files: the manifest, a temporary one a write left, the
  // keying work folder.
  const char* own[] = {"versions.json", "versions.json.tmp-abc123", ".keying/7.png"};
  for (const fs::path& folder : {images(), videos()}) {
    for (const char* name : own) {
      write_text(folder / name, R"({"7":1})");
    }
  }
  const struct {
    const char* kind;
    const char* slot;
  } refused[] = {
      {"pose_image", "versions"},
      {"transition_video", "versions"},
      // A file system that ignores case would take these for the manifest too.
      {"pose_image", "Versions"},
      {"transition_video", "VERSIONS"},
  };
  for (const auto& c : refused) {
    auto failed = invalidate("pet-1", c.kind, c.slot);
    ASSERT_FALSE(failed.ok()) << c.kind << " " << c.slot;
    EXPECT_EQ(failed.error(), std::string("Invalid slot: ") + c.slot);
  }
  for (const fs::path& folder : {images(), videos()}) {
    for (const char* name : own) {
      EXPECT_EQ(read_text(folder / name), R"({"7":1})") << folder / name;
    }
  }
  EXPECT_TRUE(activity_.entries.lock().value()->empty()) << "no mark was set";
  EXPECT_TRUE(account_.dropped.empty());

  // Slots that only resemble those names are ordinary slots.
  write_text(images() / "version.png", "png");
  write_text(images() / "versions2.png", "png");
  for (const char* slot : {"version", "versions2"}) {
    auto answer = invalidate("pet-1", "pose_image", slot);
    ASSERT_TRUE(answer.ok()) << slot << ": " << answer.error();
    EXPECT_FALSE(fs::exists(images() / (std::string(slot) + ".png"))) << slot;
  }
  EXPECT_EQ(read_text(images() / "versions.json"), R"({"7":1})");
}

TEST_F(InvalidationTest, LeavesAManifestWithoutTheSlotAndAMissingFolderAlone) {
  write_text(videos() / "versions.json", R"( {"walk": 2} )");
  write_text(videos() / "walk.mov", "movie");
  ASSERT_TRUE(invalidate("pet-1", "transition_video", "sit").ok());
  EXPECT_EQ(read_text(videos() / "versions.json"), R"( {"walk": 2} )") << "not rewritten";
  EXPECT_TRUE(fs::exists(videos() / "walk.mov"));

  auto missing = invalidate("pet-2", "pose_image", "sit");
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_FALSE(fs::exists(folders_->data / "pets" / "pet-2")) << "no folder is made";
  EXPECT_TRUE(entry("pet-2:pose_image:sit").media_error_repair);
}

TEST_F(InvalidationTest, ReadinessSeesTheSlotMissingThenStaleUntilItIsPublishedAgain) {
  write_text(images() / "7.png", "png");
  write_text(images() / "versions.json", R"({"7":3})");
  EXPECT_EQ(readiness("7", 3), AssetState::Ready);

  ASSERT_TRUE(invalidate("pet-1", "pose_image", "7").ok());
  EXPECT_EQ(readiness("7", 3), AssetState::Missing);

  // Put back by hand, without a publication: still due for repair.
  write_text(images() / "7.png", "png");
  write_text(images() / "versions.json", R"({"7":3})");
  EXPECT_EQ(readiness("7", 3), AssetState::Stale);

  {
    auto publication = activity_.begin("pet-1", "pose_image", "7");
    ASSERT_TRUE(publication.ok());
    ASSERT_TRUE(publication->published().ok());
  }
  EXPECT_EQ(readiness("7", 3), AssetState::Ready);
}

TEST_F(InvalidationTest, FailuresAfterTheMarkKeepItAndReleaseTheSlotAndFolder) {
  write_text(images(), "a file where the folder should be");
  auto unlisted = invalidate("pet-1", "pose_image", "7");
  ASSERT_FALSE(unlisted.ok());
  EXPECT_TRUE(unlisted.error().starts_with("Failed to inspect cached asset directory " +
                                           images().string() + ": "))
      << unlisted.error();
  EXPECT_EQ(entry("pet-1:pose_image:7"), (Entry{0, false, true}));

  account_.fail_with = "Not signed in; cannot modify the pet cache.";
  write_text(videos() / "walk.mov", "movie");
  auto refused = invalidate("pet-1", "transition_video", "walk");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), *account_.fail_with);
  EXPECT_FALSE(fs::exists(videos() / "walk.mov")) << "the file went before the account step";
  EXPECT_EQ(entry("pet-1:transition_video:walk"), (Entry{0, false, true}));

  auto folder = dir_cache_lock(locks_, "pet-1", "transition_video");
  ASSERT_TRUE(folder.ok());
  EXPECT_TRUE((*folder)->try_lock().has_value()) << "the folder lock was released";
}

TEST(AssetSlotPath, MatchesTheWholeStemOnly) {
  EXPECT_TRUE(path_has_asset_slot("/x/7.png", "7"));
  EXPECT_TRUE(path_has_asset_slot("/x/7", "7"));
  EXPECT_FALSE(path_has_asset_slot("/x/17.png", "7"));
  EXPECT_FALSE(path_has_asset_slot("/x/7.greenscreen.mp4", "7"));
  EXPECT_FALSE(path_has_asset_slot("/x/.7", "7"));
  EXPECT_FALSE(path_has_asset_slot(fs::path(std::string("/x/7\xff.png")), "7\xff"))
      << "a stem that is not UTF-8 belongs to no slot";
}

} // namespace
} // namespace zorlan::pet_assets
