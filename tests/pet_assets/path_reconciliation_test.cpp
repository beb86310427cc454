/*
 * Tests how the media files in a pet's asset folders are listed, compared and handed to the
 * account that reconciles them. The scanning, comparison and locking steps are tested on their own
 * first. The fixture then runs the whole operation with a fake account: identities are checked,
 * then the account, then the folders are scanned under their locks and both inventories passed on.
 * The fake records what reaches it, so a failing case can also show how far the operation got.
 */
#include "pet_assets/asset_folders.h"
#include "pet_assets/path_reconciliation.h"
#include "support/temp_dir.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;
using test::write_text;

std::vector<std::string> scan_images(const fs::path& folder) {
  auto found = scan_asset_dir(folder, kPoseImageExtensions);
  EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.error());
  // The marker keeps a failed scan from looking like an empty folder, which one caller expects.
  // The check above does not stop the test, since a fatal assertion cannot be used in a function
  // that returns a value.
  return found.ok() ? *found : std::vector<std::string>{"<failed>"};
}

TEST(ScanAssetDir, KeepsNonEmptyMediaFilesSortedByBytes) {
  test::TempDir temp;
  const fs::path folder = temp / "generated-images";
  write_text(folder / "a.PNG", "a");
  write_text(folder / "B.png", "b");
  write_text(folder / "c.JpEg", "c");
  write_text(folder / "d.webp", "d");
  write_text(folder / "2.png", "");                           // empty
  write_text(folder / "3.greenscreen.mp4", "green");          // not an image extension
  write_text(folder / "versions.json", R"({"a":1})");         // the manifest
  write_text(folder / "noextension", "x");                    // no extension
  write_text(folder / ".png", "hidden");                      // a dot file has no extension
  write_text(folder / ".keying" / "5.png", "keying");         // inside a sub-folder
  fs::create_directories(folder / "6.png");                   // a folder with an image's name
  fs::create_symlink(temp / "nowhere.png", folder / "7.png"); // a dangling link

  // Extensions match in either case, but the paths keep the spelling on disk. "B" is byte 42 hex
  // and "a" is 61, so B.png comes before a.PNG, unlike in a dictionary.
  const std::string base = folder.string();
  EXPECT_EQ(scan_images(folder), (std::vector<std::string>{base + "/B.png", base + "/a.PNG",
                                                           base + "/c.JpEg", base + "/d.webp"}))
      << "capitals sort first, byte by byte";
}

TEST(ScanAssetDir, FollowsLinksToFilesAndTakesOnlyTheGivenExtensions) {
  test::TempDir temp;
  const fs::path folder = temp / "keyed-videos";
  write_text(temp / "elsewhere" / "clip.bin", "movie");
  write_text(folder / "walk.mov", "movie");
  write_text(folder / "walk.webm", "movie");
  write_text(folder / "walk.png", "image");
  // The link's own name has to decide: its target ends in .bin, yet the link is listed, under its
  // own path and not the target's.
  fs::create_symlink(temp / "elsewhere" / "clip.bin", folder / "4.mov");
  const std::string_view videos[] = {kKeyedVideoExtension};
  auto found = scan_asset_dir(folder, videos);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found,
            (std::vector<std::string>{folder.string() + "/4.mov", folder.string() + "/walk.mov"}));
}

TEST(ScanAssetDir, AMissingFolderIsEmptyAndAnUnlistableOneFails) {
  test::TempDir temp;
  EXPECT_EQ(scan_images(temp / "absent"), std::vector<std::string>{});
  write_text(temp / "file", "not a folder");
  // A plain file stands where the folder should be. Unlike a missing folder this must be an error,
  // or its assets would be reported as gone.
  auto failed = scan_asset_dir(temp / "file", kPoseImageExtensions);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(
      failed.error().starts_with("failed to read asset dir " + (temp / "file").string() + ": "))
      << failed.error();
}

TEST(AssetPathInventories, DifferInContentOrCountButNotInOrder) {
  const std::vector<std::string> ab{"/a", "/b"};
  const std::vector<std::string> ba{"/b", "/a"};
  const std::vector<std::string> aab{"/a", "/a", "/b"};
  const std::vector<std::string> ac{"/a", "/c"};
  const std::vector<std::string> none;
  // The arguments are the images and videos of one inventory, then those of the other. Each kind
  // is compared with its own kind as a collection in which order is ignored but repeats count.
  EXPECT_FALSE(asset_path_inventories_differ(ab, none, ba, none));
  EXPECT_FALSE(asset_path_inventories_differ(none, ab, none, ba));
  EXPECT_TRUE(asset_path_inventories_differ(aab, none, ab, none)) << "repetition counts";
  EXPECT_TRUE(asset_path_inventories_differ(ab, none, none, ab)) << "images are not videos";
  EXPECT_TRUE(asset_path_inventories_differ(ab, ab, ab, ac));
}

// While a download holds the videos folder, a reconciliation must not sit on the images
// folder: another download of images has to get through. Which of the two threads queues on
// the images folder first is the scheduler's choice, so the round is repeated.
TEST(PetAssetFolderLocks, AreNeverHeldOneWhileWaitingForTheOther) {
  for (int round = 0; round < 50; ++round) {
    core::FifoMutex images;
    core::FifoMutex videos;
    // Declared before the lock, so a failed assertion lets go of it before waiting for them.
    std::future<bool> both;
    // A future from std::async waits for its thread when destroyed, and locals go in reverse
    // order. After a failed assertion the videos lock is released first, then this future with any
    // images lock it still holds, and only then is the reconciliation waited for. Declared the
    // other way round, that last wait could hang.
    std::future<core::FifoMutex::Lock> image_download;
    std::optional<core::FifoMutex::Lock> video_download(videos.lock());

    // The locks live in a local, so they are released before the future becomes ready. The
    // try_lock checks at the end of the round rely on that.
    both = std::async(std::launch::async, [&] {
      auto held = lock_pet_asset_folders(images, videos);
      return true;
    });
    image_download = std::async(std::launch::async, [&] { return images.lock(); });
    ASSERT_EQ(image_download.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the images folder stayed held while the videos folder was busy";
    std::optional<core::FifoMutex::Lock> image_lock(image_download.get());

    // Both folders are taken by others now; the reconciliation gets them once both are free.
    video_download.reset();
    // The videos folder is free by now but the images lock is still held here, so the
    // reconciliation cannot have finished. A wait of zero only asks for the state.
    EXPECT_NE(both.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    image_lock.reset();
    ASSERT_EQ(both.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(both.get());
    EXPECT_TRUE(images.try_lock().has_value()) << "released on return";
    EXPECT_TRUE(videos.try_lock().has_value());
  }
}

class FakeReconciledAccount final : public ReconciledAccount {
public:
  std::optional<std::string> refuse_with;
  // Filled on refused calls as well, so an empty list proves that the account was never asked.
  std::vector<std::optional<std::string>> checked;
  // This and the inventories stay empty until reconcile is called, which is how the tests see that
  // an operation stopped earlier.
  std::optional<ReconcileAssetPathsRequest> request;
  std::optional<AssetPathInventories> inventories;

  core::Status check_account(const std::optional<std::string>& account_uid) override {
    checked.push_back(account_uid);
    return refuse_with ? core::err(*refuse_with) : core::Status{};
  }
  core::Result<std::string, PetAssetCacheCommandError>
  reconcile(const ReconcileAssetPathsRequest& given, AssetPathInventories found) override {
    request = given;
    inventories = std::move(found);
    return std::string("answer");
  }
};

class ReconcileTest : public ::testing::Test {
protected:
  fs::path pet_folder() const { return folders_->data / "pets" / "pet-1"; }
  core::Result<std::string, PetAssetCacheCommandError> reconcile(std::optional<std::string> uid,
                                                                 std::string pet_id) {
    return reconcile_pet_asset_paths({folders_, locks_, account_},
                                     {std::move(uid), std::move(pet_id), {"/seen.png"}, {}});
  }

  test::TempDir temp_;
  // Has to be declared after temp_, whose path it reads while the fixture is being built.
  core::Result<core::AppFolders> folders_ = core::AppFolders::under(temp_.path());
  DirCacheLocks locks_;
  FakeReconciledAccount account_;
};

TEST_F(ReconcileTest, RefusesBadIdentitiesBeforeTheAccountOrAnyFolder) {
  // The first six pairs have a bad pet id and a good account; the last two have a bad account and
  // a good pet id. One bad half is enough for a refusal.
  const std::pair<std::optional<std::string>, std::string> refused[] = {
      {"user-1", "a/b"}, {"user-1", ".."},    {"user-1", "/"},
      {"user-1", ""},    {"user-1", "pet.1"}, {"user-1", std::string(161, 'p')},
      {"  ", "pet-1"},   {"user/1", "pet-1"},
  };
  for (const auto& [uid, pet] : refused) {
    auto failed = reconcile(uid, pet);
    ASSERT_FALSE(failed.ok()) << pet;
    EXPECT_EQ(failed.error().stage, PetAssetCacheFailureStage::Publish);
    EXPECT_EQ(failed.error().code, PetAssetCacheFailureCode::InvalidMetadata) << pet;
  }
  EXPECT_EQ(reconcile("user-1", "..").error().message, "Invalid cache asset identity");
  EXPECT_EQ(reconcile("  ", "pet-1").error().message, "uid cannot be empty.");
  EXPECT_TRUE(account_.checked.empty());
  auto table = locks_.table.lock();
  EXPECT_TRUE((*table)->empty()) << "no folder lock was even looked up";
}

TEST_F(ReconcileTest, ChecksTheTrimmedAccountThenHandsOverBothInventories) {
  account_.refuse_with = "Pet cache account changed before the operation completed.";
  // A missing account id is not a bad identity: it gets as far as the account check, whose message
  // comes back as an account-changed error.
  auto refused = reconcile(std::nullopt, "pet-1");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), PetAssetCacheCommandError::account_changed(*account_.refuse_with));
  EXPECT_FALSE(account_.request.has_value());

  account_.refuse_with.reset();
  write_text(pet_folder() / "generated-images" / "1.png", "png");
  write_text(pet_folder() / "keyed-videos" / "walk.mov", "mov");
  write_text(pet_folder() / "keyed-videos" / "walk.greenscreen.mp4", "green");
  auto answer = reconcile(" user-1 ", "pet-1");
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(*answer, "answer");
  // The last entry is the one to look at, because the refused call above already recorded a
  // nullopt. The spaces around the id are gone both here and in the request below.
  EXPECT_EQ(account_.checked.back(), std::optional<std::string>("user-1"));
  ASSERT_TRUE(account_.request.has_value());
  EXPECT_EQ(account_.request->account_uid, std::optional<std::string>("user-1"));
  EXPECT_EQ(account_.request->observed_image_paths, std::vector<std::string>{"/seen.png"});
  EXPECT_EQ(account_.inventories->images,
            std::vector<std::string>{(pet_folder() / "generated-images" / "1.png").string()});
  EXPECT_EQ(account_.inventories->videos,
            std::vector<std::string>{(pet_folder() / "keyed-videos" / "walk.mov").string()});
}

TEST_F(ReconcileTest, AFolderThatCannotBeListedFailsAsFilesystem) {
  write_text(pet_folder() / "keyed-videos", "a file where the folder should be");
  // The images folder does not exist, which counts as empty, so the failure comes from the videos
  // folder alone.
  auto failed = reconcile("user-1", "pet-1");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, PetAssetCacheFailureCode::Filesystem);
  EXPECT_TRUE(failed.error().message.starts_with("failed to read asset dir "))
      << failed.error().message;
  // No half-finished inventory may reach the account, even though the images could be listed.
  EXPECT_FALSE(account_.request.has_value());
  // Both folder locks were released on the way out.
  auto images = dir_cache_lock(locks_, "pet-1", kPoseImage);
  auto videos = dir_cache_lock(locks_, "pet-1", kTransitionVideo);
  ASSERT_TRUE(images.ok() && videos.ok());
  // The lookups use the same table as the operation, so a lock it had kept would make these
  // attempts fail.
  EXPECT_TRUE((*images)->try_lock().has_value());
  EXPECT_TRUE((*videos)->try_lock().has_value());
}

} // namespace
} // namespace zorlan::pet_assets
