/*
 * Exercises changes to the signed-in account's pet cache, first through the full update and then
 * as plain functions on a cache. An update takes a change as a callback, validates the outcome,
 * writes it to disk and reports the cache now held in memory. If the sign-in check, the callback
 * or the write fails, memory must be as it was before. The fixture owns the shared state, and its
 * bundle gives the update access to it, so the tests can look at memory, disk and the recovery
 * counter afterwards.
 */
#include "core/executor.h"
#include "pets/active_pet.h"
#include "pets/user_pet_cache_file.h"
#include "pets/user_pet_cache_update.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorlan::pets {
namespace {

namespace fs = std::filesystem;

// The status decides who may become active by default: in these tests a pet with "ready" is picked
// and one without a status is not.
CachedServerPet pet(std::string id, std::optional<std::string> status = std::nullopt) {
  CachedServerPet p;
  p.server_id = std::move(id);
  p.generation_status = std::move(status);
  return p;
}

// The order of the members matters: folders_ is initialized from dir_, and files_ from lane_. The
// runtime starts empty, which stands for being signed out, until sign_in fills it.
class UpdateFrame : public ::testing::Test {
protected:
  // As in the application's state: held across the write, never by the main thread.
  UpdateFrame() { commit_.keep_across_io(); }
  UserPetCacheStore store() { return {runtime_, recovery_, folders_, clock_, commit_, files_}; }
  // The guard is a temporary, so the lock is released at the end of the statement and is free
  // again for the update that follows.
  void sign_in(UserPetCache cache) { **runtime_.lock() = UserPetCacheRuntime{"uid-1", cache}; }
  // Copies the cache out while the lock is held. Needs an earlier sign-in, because the optional is
  // dereferenced directly, and a lock that is not poisoned.
  UserPetCache in_memory() { return (**runtime_.lock())->cache; }
  std::uint64_t generation() { return (*recovery_.lock())->generation(); }

  test::TempDir dir_;
  core::Result<core::AppFolders> folders_ = core::AppFolders::under(dir_.path());
  core::Guarded<std::optional<UserPetCacheRuntime>> runtime_;
  core::Guarded<pet_bootstrap_recovery::Recovery> recovery_;
  core::ManualClock clock_;
  core::Guarded<core::NoData> commit_;
  core::ManualExecutor lane_;
  core::StateFiles files_{lane_};
};

TEST_F(UpdateFrame, CommitsTheValidatedCacheOnlyAfterItsWrite) {
  sign_in({{pet("p1")}, {}, std::nullopt});
  // The callback leaves the ids padded on purpose. The same trimmed cache must then appear in the
  // result, in memory and on disk.
  auto committed = update_active_user_pet_cache(store(), [](UserPetCache& cache) -> core::Status {
    cache.user_pets.push_back(pet(" p2 "));
    cache.active_pet_id = " p2 ";
    return {};
  });
  ASSERT_TRUE(committed.ok()) << committed.error();
  const UserPetCache expected{{pet("p1"), pet("p2")}, {}, "p2"};
  EXPECT_EQ(*committed, expected);
  EXPECT_EQ(in_memory(), expected);
  EXPECT_EQ(*load_user_pet_cache_from_disk(folders_, "uid-1"), expected);
  // One committed update moves the counter from 0 to 1; the refused ones below leave it at 0.
  EXPECT_EQ(generation(), 1U);
}

TEST_F(UpdateFrame, FailuresLeaveMemoryAndTheRecoveryAsTheyWere) {
  const std::string no_folders = "no config folder";
  const UserPetCache before{{pet("p1")}, {}, "p1"};
  // Empties the cache, so a change that leaked into memory after a failure could not be mistaken
  // for the earlier state.
  const auto drop_all = [](UserPetCache& cache) -> core::Status {
    cache = {};
    return {};
  };

  // Runs before sign_in on purpose, while the runtime is still empty.
  auto signed_out = update_active_user_pet_cache(store(), drop_all);
  ASSERT_FALSE(signed_out.ok());
  EXPECT_EQ(signed_out.error(), kNotSignedIn);

  sign_in(before);
  auto refused = update_active_user_pet_cache(
      store(), [](UserPetCache&) -> core::Status { return core::err("no such pet"); });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no such pet");
  // A refusal by the callback ends the update before the disk is touched, so not even the folder
  // appears.
  EXPECT_FALSE(fs::exists(folders_->config / "user_pets"));

  // Stands for an application that found no folders. Its error text must reach the caller
  // unchanged.
  const core::Result<core::AppFolders> missing = core::err(no_folders);
  auto unwritten = update_active_user_pet_cache(
      {runtime_, recovery_, missing, clock_, commit_, files_}, drop_all);
  ASSERT_FALSE(unwritten.ok());
  EXPECT_EQ(unwritten.error(), no_folders);
  EXPECT_EQ(in_memory(), before);
  EXPECT_EQ(generation(), 0U);

  // The write itself fails ("user_pets" is a file): the change is undone in memory too.
  test::write_text(folders_->config / "user_pets", "in the way");
  auto failed = update_active_user_pet_cache(store(), drop_all);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(in_memory(), before);
  EXPECT_TRUE(fs::is_regular_file(folders_->config / "user_pets"));
}

TEST_F(UpdateFrame, APoisonedRecoveryGateIsSkippedAndAPoisonedCacheRefused) {
  sign_in({});
  // The guard is destroyed while the exception unwinds, which poisons the lock. An update goes on
  // despite a poisoned recovery, but not with a poisoned cache, whose content may be half changed.
  try {
    auto held = recovery_.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  // The template argument is the type of an extra value the callback returns beside the cache; it
  // comes back as second.
  auto committed = update_active_user_pet_cache<std::optional<std::string>>(
      store(), [](UserPetCache& cache) -> core::Result<std::optional<std::string>> {
        // No pet was active, so the ready pet "b" is chosen over "a", and its id is returned as
        // the new selection.
        return replace_user_pets(cache, {pet("a"), pet("b", "ready")}, "");
      });
  ASSERT_TRUE(committed.ok()) << committed.error();
  EXPECT_EQ(committed->second, "b");
  EXPECT_EQ(in_memory().active_pet_id, "b");

  // Comes last, because in_memory() needs this lock and cannot be used once it is poisoned.
  try {
    auto held = runtime_.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  auto poisoned =
      update_active_user_pet_cache(store(), [](UserPetCache&) -> core::Status { return {}; });
  ASSERT_FALSE(poisoned.ok());
  EXPECT_EQ(poisoned.error(), core::kPoisonedLock);
}

TEST_F(UpdateFrame, AnAdmissionRefusalWritesNothing) {
  const UserPetCache before{{pet("p1")}, {}, "p1"};
  // Receives the optional itself, so it has to handle the signed-out case and can name it in its
  // own words. The plain update reports kNotSignedIn there.
  const auto same_account = [](const std::optional<UserPetCacheRuntime>& runtime) -> core::Status {
    if (!runtime) {
      return core::err("signed out");
    }
    return runtime->account_uid == "uid-1" ? core::Status{} : core::err("another account");
  };
  const auto add_pet = [](UserPetCache& cache) -> core::Status {
    cache.user_pets.push_back(pet("p2"));
    return {};
  };

  auto signed_out = update_admitted_user_pet_cache(store(), same_account, add_pet);
  ASSERT_FALSE(signed_out.ok());
  EXPECT_EQ(signed_out.error(), "signed out") << "the admission names the signed-out case";

  **runtime_.lock() = UserPetCacheRuntime{"uid-2", before};
  // The runtime now belongs to uid-2. The refusal must come before the callback's pet reaches
  // memory or disk, or one account's pet would end up in another's cache.
  auto other = update_admitted_user_pet_cache(store(), same_account, add_pet);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "another account");
  EXPECT_EQ(in_memory(), before);
  EXPECT_FALSE(fs::exists(folders_->config / "user_pets"));
  EXPECT_EQ(generation(), 0U);

  // The same two callbacks now succeed, so the refusals above came from the account alone.
  sign_in(before);
  auto admitted = update_admitted_user_pet_cache(store(), same_account, add_pet);
  ASSERT_TRUE(admitted.ok()) << admitted.error();
  EXPECT_EQ(in_memory().user_pets.size(), 2U);
  EXPECT_EQ(*load_user_pet_cache_from_disk(folders_, "uid-1"), in_memory());
}

TEST(PetCacheChanges, ReplacingThePetList) {
  // The incoming " b " is trimmed and still matches the active "b". The blank id is dropped, and
  // the override of "a" goes with its pet, which leaves one.
  UserPetCache cache{{pet("a"), pet("b")}, {{"a", {}}, {"b", {}}}, "b"};
  // The active pet stays in the list, so the preferred ready pet does not replace it.
  EXPECT_EQ(replace_user_pets(cache, {pet(" b "), pet("c", "ready"), pet(" ")}, "c"), std::nullopt);
  EXPECT_EQ(cache.user_pets, (std::vector<CachedServerPet>{pet("b"), pet("c", "ready")}));
  EXPECT_EQ(cache.user_pet_overrides.size(), 1U);
  EXPECT_EQ(cache.active_pet_id, "b");

  // With no pets left the active id and the overrides are cleared too, and the preferred "c"
  // cannot be chosen because it is not in the list.
  EXPECT_EQ(replace_user_pets(cache, {}, "c"), std::nullopt);
  EXPECT_EQ(cache, UserPetCache{});
}

TEST(PetCacheChanges, VideoAndSlotChangesCreateTheOverride) {
  UserPetCache cache;
  // No pet is called "ghost", yet the entry is created: these functions do not validate, and an
  // override without a pet goes only when the cache is validated.
  set_user_pet_video(cache, "ghost", "/v/current-pet.mp4");
  EXPECT_EQ(cache.user_pet_overrides.at("ghost").pet_video_path, "/v/current-pet.mp4");

  UserPetOverride& o = user_pet_override_for(cache, "p1");
  // Entries are matched by file name without folder and extension, so the .mp4, the .webm and the
  // bare name all belong to the slot, and only "b/x.mp4" is left.
  o.generated_video_paths = {"a/05-idle-sphinx-blink.mp4", "05-idle-sphinx-blink", "b/x.mp4",
                             "c/05-idle-sphinx-blink.webm"};
  o.generated_image_paths = {"i/05-idle-sphinx-blink.png"};
  // The kind is compared exactly. With a capital P it does not count as the image kind, so the
  // videos go and the image stays until the call with "pose_image".
  drop_user_pet_asset_slot(cache, "p1", "Pose_image", "05-idle-sphinx-blink");
  EXPECT_EQ(cache.user_pet_overrides.at("p1").generated_video_paths,
            std::vector<std::string>{"b/x.mp4"});
  EXPECT_EQ(cache.user_pet_overrides.at("p1").generated_image_paths.size(), 1U);
  drop_user_pet_asset_slot(cache, "p1", "pose_image", "05-idle-sphinx-blink");
  EXPECT_TRUE(cache.user_pet_overrides.at("p1").generated_image_paths.empty());
}

TEST(PetCacheChanges, ReconciledPathsForTheSameAccountOnly) {
  UserPetCacheRuntime copy{"uid-1", {{pet("a"), pet("b", "ready")}, {}, std::nullopt}};
  // No uid and a different uid are refused alike, so results gathered for one account cannot be
  // stored under the next.
  for (const std::optional<std::string>& uid :
       {std::optional<std::string>(), std::optional<std::string>("uid-2")}) {
    auto refused = update_reconciled_asset_paths_for_account(copy, uid, "a", {}, {}, "");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Pet cache account changed before reconcile completed.");
  }
  // An unknown pet is not an error: the call succeeds with false and must create no override and
  // select nothing.
  auto unknown = update_reconciled_asset_paths_for_account(copy, "uid-1", "zz", {"i"}, {"v"}, "");
  ASSERT_TRUE(unknown.ok());
  EXPECT_FALSE(*unknown);
  EXPECT_TRUE(copy.cache.user_pet_overrides.empty());
  EXPECT_EQ(copy.cache.active_pet_id, std::nullopt);

  // The last argument names a pet that exists, and the active id stays unset although "b" is
  // ready.
  auto kept_selection =
      update_reconciled_asset_paths_for_account(copy, "uid-1", "a", {"i"}, {"v"}, "a");
  ASSERT_TRUE(kept_selection.ok());
  EXPECT_TRUE(*kept_selection);
  EXPECT_EQ(copy.cache.user_pet_overrides.at("a").generated_image_paths,
            std::vector<std::string>{"i"});
  EXPECT_EQ(copy.cache.active_pet_id, std::nullopt);

  // With a blank last argument the same call does fall back to the ready pet, so "b" becomes
  // active.
  ASSERT_TRUE(update_reconciled_asset_paths_for_account(copy, "uid-1", "a", {}, {}, " ").ok());
  EXPECT_EQ(copy.cache.active_pet_id, "b");
}

} // namespace
} // namespace zorlan::pets
