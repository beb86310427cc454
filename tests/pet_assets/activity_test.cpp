/*
 * Checks the record kept of asset publications in progress and the readiness answers built on it.
 * Entries sit in one map behind a lock that a failure can poison, keyed by pet, kind and slot, and
 * hold a revision, a busy mark and a repair mark in that order. Beginning a publication raises the
 * busy mark, publishing moves the revision and clears the repair mark, and letting the publication
 * go lowers the busy mark. The InspectTest cases write real files and manifests and compare the
 * status that comes from them together with those marks.
 */
#include "pet_assets/activity.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorlan::pet_assets::asset_cache_readiness {
namespace {

namespace fs = std::filesystem;

// Compared for equality with the error of each refused operation, so the wording has to match the
// lock's own text exactly.
constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

// Goes round the poison so a test can still look at the map after poison() has run. The entry is
// copied out because the guard ends with the function; nullopt means no entry at all, which is
// different from an entry whose marks are all clear.
std::optional<Entry> entry_of(Activity& activity, const std::string& key) {
  auto entries = activity.entries.lock_ignoring_poison();
  const auto found = entries->find(key);
  return found == entries->end() ? std::nullopt : std::optional<Entry>(found->second);
}

// The exception is thrown while the guard is alive, so the guard is destroyed during unwinding and
// leaves the lock poisoned. The exception is caught here so that the test goes on.
void poison(Activity& activity) {
  try {
    auto entries = activity.entries.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

TEST(Activity, RepairMarkIsReadWithoutMakingAnEntry) {
  Activity activity;
  EXPECT_FALSE(*activity.needs_media_error_repair("pet-1", "pose_image", "sit"));
  // A lookup that inserted a default would leave Entry{0, false, false} here.
  EXPECT_EQ(entry_of(activity, "pet-1:pose_image:sit"), std::nullopt);

  ASSERT_TRUE(activity.request_media_error_repair("pet-1", "pose_image", "sit").ok());
  EXPECT_EQ(entry_of(activity, "pet-1:pose_image:sit"), (Entry{0, false, true}));
  EXPECT_TRUE(*activity.needs_media_error_repair("pet-1", "pose_image", "sit"));
  // The repair mark belongs to the whole key: the same pet and slot under another kind stays
  // unmarked.
  EXPECT_FALSE(*activity.needs_media_error_repair("pet-1", "transition_video", "sit"));
}

TEST(Activity, PublicationMarksBusyUntilReleased) {
  Activity activity;
  ASSERT_TRUE(activity.request_media_error_repair("pet-1", "pose_image", "sit").ok());
  {
    auto publication = activity.begin("pet-1", "pose_image", "sit");
    ASSERT_TRUE(publication.ok());
    // Beginning changes the busy mark alone; the repair request stays until something is really
    // published.
    EXPECT_EQ(entry_of(activity, "pet-1:pose_image:sit"), (Entry{0, true, true}));
  }
  // Released without a publication: nothing but the busy mark changed.
  EXPECT_EQ(entry_of(activity, "pet-1:pose_image:sit"), (Entry{0, false, true}));
  {
    auto publication = activity.begin("pet-1", "pose_image", "sit");
    ASSERT_TRUE(publication.ok());
    ASSERT_TRUE(publication->published().ok());
    // Publishing counts at once, 0 to 1, and clears the repair mark, but the slot stays busy for
    // as long as the publication object lives.
    EXPECT_EQ(entry_of(activity, "pet-1:pose_image:sit"), (Entry{1, true, false}));
    Publication moved = std::move(*publication); // released once, by its last owner
  }
  EXPECT_EQ(entry_of(activity, "pet-1:pose_image:sit"), (Entry{1, false, false}));
}

TEST(Activity, RevisionStopsAtTheLargestValue) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  Activity activity;
  (*activity.entries.lock())->insert({"pet-1:pose_image:sit", Entry{kMax, false, false}});
  // One more step from the largest 64-bit value would wrap to 0 and make the newest file look like
  // the oldest, so the revision has to stay where it is.
  auto publication = activity.begin("pet-1", "pose_image", "sit");
  ASSERT_TRUE(publication.ok());
  ASSERT_TRUE(publication->published().ok());
  EXPECT_EQ(entry_of(activity, "pet-1:pose_image:sit")->revision, kMax);
}

TEST(Activity, PoisonedLockFailsEveryOperationAndLeavesTheSlotBusy) {
  test::TempDir temp;
  Activity activity;
  // Begun before the lock is poisoned, since a later begin is refused and there would be no
  // publication left to test.
  auto publication = activity.begin("pet-1", "pose_image", "sit");
  ASSERT_TRUE(publication.ok());
  poison(activity);

  EXPECT_EQ(activity.begin("pet-1", "pose_image", "wave").error(), kPoisoned);
  EXPECT_EQ(publication->published().error(), kPoisoned);
  EXPECT_EQ(activity.request_media_error_repair("pet-1", "pose_image", "sit").error(), kPoisoned);
  EXPECT_EQ(activity.needs_media_error_repair("pet-1", "pose_image", "sit").error(), kPoisoned);
  EXPECT_EQ(activity.with_manifest_publication(temp.path(), {{"sit", 1}}).error(), kPoisoned);
  // The poisoned lock stops the call before the writer runs, so no manifest may appear in the
  // folder.
  EXPECT_FALSE(fs::exists(temp / "versions.json"));
  const Requirement requirement{"pose_image", "sit", 1};
  EXPECT_EQ(activity.inspect("pet-1", temp.path(), temp.path(), "mov", {&requirement, 1}).error(),
            kPoisoned);

  { Publication released = std::move(*publication); }
  // Releasing cannot clear the busy mark through a poisoned lock, so it stays true. The refused
  // publish left the revision at 0 and the refused repair request left its mark unset.
  EXPECT_EQ(entry_of(activity, "pet-1:pose_image:sit"), (Entry{0, true, false}));
  EXPECT_EQ(entry_of(activity, "pet-1:pose_image:wave"), std::nullopt);
}

TEST(Activity, ManifestPublicationAnswersTheWritersOutcome) {
  test::TempDir temp;
  Activity activity;
  ASSERT_TRUE(activity.with_manifest_publication(temp.path(), {{"sit", 2}}).ok());
  EXPECT_EQ(test::read_text(temp / "versions.json"), R"({"sit":2})");

  // Only "gone" is made, so "deeper" does not exist and the temporary file beside the manifest
  // cannot be opened. The system's reason follows the path, hence the test on the start of the
  // message.
  fs::create_directories(temp / "gone");
  const fs::path missing_folder = temp / "gone" / "deeper";
  auto failed = activity.with_manifest_publication(missing_folder, {{"sit", 2}});
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("Failed to write asset version manifest " +
                                         (missing_folder / "versions.json.tmp").string()))
      << failed.error();
}

// Images and videos get separate folders, so each has a manifest of its own or none. Video files
// are looked for with the "mov" extension.
class InspectTest : public ::testing::Test {
protected:
  fs::path images() const { return temp_ / "generated-images"; }
  fs::path videos() const { return temp_ / "keyed-videos"; }

  core::Result<std::vector<AssetStatus>> inspect(const std::vector<Requirement>& requirements,
                                                 std::string_view pet_id = "pet-1") {
    return activity_.inspect(pet_id, images(), videos(), "mov", requirements);
  }
  // Uses EXPECT because ASSERT needs a function returning void. The size is tested before front(),
  // which must not be called on an empty vector.
  AssetStatus one(const Requirement& requirement) {
    auto statuses = inspect({requirement});
    EXPECT_TRUE(statuses.ok()) << statuses.error();
    return statuses.ok() && statuses->size() == 1 ? statuses->front() : AssetStatus{};
  }

  test::TempDir temp_;
  Activity activity_;
};

TEST_F(InspectTest, RefusesABadRequestBeforeLocking) {
  // The poison works as a probe: a request that got as far as the lock would answer kPoisoned, so
  // any other error shows that the check came first.
  poison(activity_);
  const Requirement requirement{"pose_image", "sit", 1};
  const std::vector<Requirement> none;
  const std::vector<Requirement> too_many(513, requirement);
  EXPECT_EQ(inspect(none).error(), "Invalid asset readiness request");
  EXPECT_EQ(inspect(too_many).error(), "Invalid asset readiness request");
  for (const std::string& pet_id :
       {std::string(161, 'p'), std::string(""), std::string("a.b"), std::string("a/b")}) {
    EXPECT_EQ(inspect({requirement}, pet_id).error(), "Invalid asset readiness request") << pet_id;
  }
  // 160 characters is the longest pet id allowed, so this request passes the check and fails at
  // the lock instead; 161 was refused above.
  EXPECT_EQ(inspect({requirement}, std::string(160, 'p')).error(), kPoisoned);
}

TEST_F(InspectTest, AnswersUpTo512AndFailsWholeOnTheFirstBadRequirement) {
  const Requirement good{"pose_image", "sit", 1};
  // 512 is the largest request taken, one below the 513 refused above. The requirements are all
  // the same, and each still gets its own status.
  auto many = inspect(std::vector<Requirement>(512, good));
  ASSERT_TRUE(many.ok()) << many.error();
  EXPECT_EQ(many->size(), 512U);

  struct Case {
    Requirement bad;
    std::string error;
  };
  // Versions start at 1, and a slot has to be a plain name of 1 to 160 characters. Kinds are
  // matched with their case, and a companion's video is not a kind known here.
  const Case cases[] = {
      {{"pose_image", "sit", 0}, "Invalid asset requirement"},
      {{"pose_image", "sit", -1}, "Invalid asset requirement"},
      {{"pose_image", "", 1}, "Invalid asset requirement"},
      {{"pose_image", std::string(161, 's'), 1}, "Invalid asset requirement"},
      {{"pose_image", "../sit", 1}, "Invalid asset requirement"},
      {{"nonsense", "../sit", 1}, "Invalid asset requirement"}, // slot tested before kind
      {{"POSE_IMAGE", "sit", 1}, "Invalid asset kind"},
      {{"companion_video", "sit", 1}, "Invalid asset kind"},
  };
  for (const Case& c : cases) {
    // Two good requirements come first, yet the answer is the error alone and not a partial list.
    EXPECT_EQ(inspect({good, good, c.bad}).error(), c.error) << c.bad.kind << " " << c.bad.slot;
  }
}

TEST_F(InspectTest, StatusOfEachState) {
  test::write_text(images() / "ready.png", "png");
  test::write_text(images() / "other.png", "png");
  test::write_text(images() / "unrecorded.png", "png");
  test::write_text(images() / "empty.png", "");
  test::write_text(images() / "webp.webp", "webp");
  test::write_text(images() / "repair.png", "png");
  // A folder with an asset's name is not a file, so it counts as missing even though the manifest
  // records version 1 for it.
  fs::create_directories(images() / "folder.png");
  test::write_text(images() / "versions.json",
                   R"({"ready":3,"other":2,"empty":1,"webp":1,"repair":1,"folder":1})");
  test::write_text(videos() / "walk.mov", "mov"); // no manifest in this folder
  ASSERT_TRUE(activity_.request_media_error_repair("pet-1", "pose_image", "repair").ok());
  // Has to stay alive until the cases have run: the slot is busy only while this publication
  // exists. Publishing makes its revision 1 although no file was written.
  auto busy = activity_.begin("pet-1", "pose_image", "absent");
  ASSERT_TRUE(busy.ok());
  ASSERT_TRUE(busy->published().ok());

  struct Case {
    Requirement requirement;
    std::optional<std::int64_t> local_version;
    std::uint64_t revision;
    AssetState state;
  };
  // Shows which test wins. Busy hides the missing file, and a missing or empty file is reported
  // before the manifest is judged. After that the versions must agree: "other" is asked for at 3
  // but recorded at 2, so it is stale. "repair" matches at version 1 and is stale only because of
  // its repair mark.
  const Case cases[] = {
      {{"pose_image", "ready", 3}, 3, 0, AssetState::Ready},
      {{"pose_image", "other", 3}, 2, 0, AssetState::Stale},
      {{"pose_image", "unrecorded", 1}, std::nullopt, 0, AssetState::Stale},
      {{"pose_image", "repair", 1}, 1, 0, AssetState::Stale},
      {{"pose_image", "empty", 1}, 1, 0, AssetState::Empty},
      {{"pose_image", "webp", 1}, 1, 0, AssetState::Ready},
      {{"pose_image", "folder", 1}, 1, 0, AssetState::Missing},
      {{"pose_image", "absent", 1}, std::nullopt, 1, AssetState::Busy},
      {{"transition_video", "walk", 1}, std::nullopt, 0, AssetState::ManifestInvalid},
      {{"transition_video", "ready", 3}, std::nullopt, 0, AssetState::Missing},
  };
  for (const Case& c : cases) {
    const AssetStatus expected{c.requirement.kind, c.requirement.slot, c.requirement.version,
                               c.local_version,    c.revision,         c.state};
    EXPECT_EQ(one(c.requirement), expected) << c.requirement.kind << " " << c.requirement.slot
                                            << " -> " << state_text(one(c.requirement).status);
  }
}

TEST_F(InspectTest, ZeroVersionAnywhereMakesEveryFileOfTheFolderManifestInvalid) {
  test::write_text(images() / "sit.png", "png");
  test::write_text(images() / "zero.png", "");
  // One version below 1 spoils the whole manifest, so "sit" loses its recorded version 1 as well.
  // "zero" still answers Empty because the file's size is looked at first.
  test::write_text(images() / "versions.json", R"({"sit":1,"zero":0})");
  EXPECT_EQ(one({"pose_image", "sit", 1}).status, AssetState::ManifestInvalid);
  EXPECT_EQ(one({"pose_image", "sit", 1}).local_version, std::nullopt);
  EXPECT_EQ(one({"pose_image", "zero", 1}).status, AssetState::Empty);
}

TEST(AssetState, TextsFollowTheContract) {
  const std::pair<AssetState, std::string_view> table[] = {
      {AssetState::Busy, "busy"},   {AssetState::Missing, "missing"},
      {AssetState::Empty, "empty"}, {AssetState::ManifestInvalid, "manifest_invalid"},
      {AssetState::Stale, "stale"}, {AssetState::Ready, "ready"},
  };
  for (const auto& [state, text] : table) {
    EXPECT_EQ(state_text(state), text);
  }
}

} // namespace
} // namespace zorlan::pet_assets::asset_cache_readiness
