#include "pet_assets/dir_cache_lock.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zorlan::pet_assets {
namespace {

TEST(DirCacheLock, OneMutexPerIdAndKind) {
  DirCacheLocks locks;
  auto images = dir_cache_lock(locks, "pet-1", "pose_image");
  auto images_again = dir_cache_lock(locks, "pet-1", "pose_image");
  auto videos = dir_cache_lock(locks, "pet-1", "transition_video");
  auto other_pet = dir_cache_lock(locks, "pet-2", "pose_image");
  auto companion = dir_cache_lock(locks, "pet-1", "companion_video");
  ASSERT_TRUE(images.ok() && images_again.ok() && videos.ok() && other_pet.ok() && companion.ok());

  EXPECT_EQ(*images, *images_again);
  EXPECT_NE(*images, *videos);
  EXPECT_NE(*images, *other_pet);
  EXPECT_NE(*videos, *companion);

  auto table = locks.table.lock();
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)->size(), 4U);
  EXPECT_TRUE((*table)->contains("pet-1:pose_image"));
  EXPECT_TRUE((*table)->contains("pet-1:companion_video"));
}

TEST(DirCacheLock, SameFolderWaitsWhileTheOtherKindDoesNot) {
  DirCacheLocks locks;
  auto images = dir_cache_lock(locks, "pet-1", "pose_image");
  ASSERT_TRUE(images.ok());
  core::FifoMutex::Lock downloading = (*images)->lock();

  auto same = dir_cache_lock(locks, "pet-1", "pose_image");
  auto other_kind = dir_cache_lock(locks, "pet-1", "transition_video");
  ASSERT_TRUE(same.ok() && other_kind.ok());
  core::FifoMutex::Ticket second_request = (*same)->enqueue();
  core::FifoMutex::Ticket video_request = (*other_kind)->enqueue();
  EXPECT_FALSE(second_request.ready());
  EXPECT_TRUE(video_request.ready());
}

TEST(DirCacheLock, PoisonedTableFails) {
  DirCacheLocks locks;
  try {
    auto table = locks.table.lock();
    throw std::runtime_error("a task failed while holding the table");
  } catch (const std::runtime_error&) {
  }
  auto refused = dir_cache_lock(locks, "pet-1", "pose_image");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "poisoned lock: another task failed inside");
}

} // namespace
} // namespace zorlan::pet_assets
