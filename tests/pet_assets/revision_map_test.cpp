/*
 * Tests the revision counter that is kept for each pet and kind. take_revision raises the count
 * and stores the request that raised it, current_revision reads the count, and list_revisions
 * copies out the records for to_json. All three go through the one lock in the map, so a poisoned
 * lock makes each of them return an error.
 */
#include "pet_assets/revision_map.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace zorlan::pet_assets {
namespace {

// Gives 0 when the call fails, a number that a successful take in these tests does not return,
// since counting starts at 1.
std::uint64_t take(RevisionMap& map, std::string_view pet, std::string_view kind,
                   std::string_view operation = "op-1") {
  auto record = take_revision(map, std::string("uid-1"), pet, kind, operation);
  EXPECT_TRUE(record.ok()) << record.error();
  return record.ok() ? record->revision : 0;
}

TEST(RevisionMap, CountsPerPetAndKindWhateverTheSlot) {
  RevisionMap map;
  // A pet and kind without a record reads as 0, not as an error.
  EXPECT_EQ(*current_revision(map, "pet-1", "pose_image"), 0U);
  EXPECT_EQ(take(map, "pet-1", "pose_image"), 1U);
  EXPECT_EQ(take(map, "pet-1", "pose_image"), 2U); // another slot of the same folder
  EXPECT_EQ(take(map, "pet-1", "transition_video"), 1U);
  EXPECT_EQ(take(map, "pet-2", "pose_image"), 1U);
  EXPECT_EQ(*current_revision(map, "pet-1", "pose_image"), 2U);
  EXPECT_EQ(*current_revision(map, "pet-1", "transition_video"), 1U);
}

TEST(RevisionMap, RecordsTheLatestRequestAndAnswersIt) {
  RevisionMap map;
  ASSERT_TRUE(take_revision(map, std::string("uid-1"), "pet-1", "pose_image", "op-1").ok());
  // The second request has no account, and its record replaces the first one whole: the uid
  // becomes empty and the operation "op-2", while the count goes on to 2.
  auto second = take_revision(map, std::nullopt, "pet-1", "pose_image", "op-2");
  ASSERT_TRUE(second.ok());
  const PetAssetCacheUpdated expected{std::nullopt, "pet-1", "pose_image", "op-2", 2};
  EXPECT_EQ(*second, expected);
  auto records = map.records.lock();
  ASSERT_TRUE(records);
  ASSERT_EQ((*records)->size(), 1U);
  EXPECT_EQ((*records)->at("pet-1:pose_image"), expected);
}

TEST(RevisionMap, StopsAtTheLargestRevision) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  RevisionMap map;
  {
    // The inner block releases the lock before take() needs it.
    auto records = map.records.lock();
    (**records)["pet-1:pose_image"] = {std::nullopt, "pet-1", "pose_image", "op-0", kMax - 1};
  }
  EXPECT_EQ(take(map, "pet-1", "pose_image"), kMax);
  // The count stays at the maximum instead of wrapping to 0, which would look like a map with no
  // revision.
  EXPECT_EQ(take(map, "pet-1", "pose_image"), kMax);
  EXPECT_EQ(*current_revision(map, "pet-1", "pose_image"), kMax);
}

TEST(RevisionMap, PoisonedLockFailsEveryCall) {
  RevisionMap map;
  try {
    auto records = map.records.lock();
    // Leaving the scope by an exception while the lock is held is what poisons it.
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(current_revision(map, "pet-1", "pose_image").error(),
            "poisoned lock: another task failed inside");
  EXPECT_EQ(take_revision(map, std::nullopt, "pet-1", "pose_image", "op-1").error(),
            "poisoned lock: another task failed inside");
  EXPECT_EQ(list_revisions(map).error(), "poisoned lock: another task failed inside");
}

// Ordering by the joined key would put "a-b:" before "a:", because '-' sorts below ':'. The
// expected list has pet "a" first, and within it pose_image before transition_video, although they
// were taken in another order.
TEST(RevisionMap, ListsCopiesByPetThenKindAsJson) {
  RevisionMap map;
  ASSERT_TRUE(take_revision(map, "u", "a-b", "pose_image", "op-1").ok());
  ASSERT_TRUE(take_revision(map, std::nullopt, "a", "transition_video", "op-2").ok());
  ASSERT_TRUE(take_revision(map, "u", "a", "pose_image", "op-3").ok());
  auto listed = list_revisions(map);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(
      to_json(*listed),
      R"([{"accountUid":"u","petId":"a","kind":"pose_image","operationId":"op-3","revision":1},)"
      R"({"accountUid":null,"petId":"a","kind":"transition_video","operationId":"op-2",)"
      R"("revision":1},)"
      R"({"accountUid":"u","petId":"a-b","kind":"pose_image","operationId":"op-1","revision":1}])");
  EXPECT_EQ(to_json(std::vector<PetAssetCacheUpdated>{}), "[]");
}

} // namespace
} // namespace zorlan::pet_assets
