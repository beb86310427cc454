/*
 * Saves and loads one account's cache file in a temporary folder and checks the bytes written, the
 * values read back and the names left in the folder. The tests mostly put something at the cache
 * path, load it, save over it and then look at what remains. A load that finds nothing usable
 * still succeeds with an empty cache, so the cases are told apart by captured log lines. A save
 * returns the validated cache it wrote, which must equal what the next load gives. Uids that
 * cannot form a file name are the exception: both calls fail.
 */
#include "core/clock.h"
#include "core/state_file_limits.h"
#include "pets/user_pet_cache_file.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pets {
namespace {

namespace fs = std::filesystem;

class UserPetCacheFile : public ::testing::Test {
protected:
  // Only builds the path. The folder does not exist until a save or a test creates it, and several
  // tests rely on that to show that nothing was written.
  fs::path file(std::string_view uid = "uid-1") const {
    return folders_->config / "user_pets" / (std::string(uid) + ".json");
  }

  // Every name in the cache folder except the account's own file and the record of its pet
  // folders beside it (pet_folder_record_test.cpp).
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload turns a missing folder into an empty loop instead of an exception.
    // The order of entries is unspecified, so a caller expecting several names has to sort them.
    for (const auto& entry : fs::directory_iterator(folders_->config / "user_pets", ec)) {
      if (entry.path() != file() && entry.path().filename() != "uid-1.pet-folders.json") {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

  // Must stay above folders_, whose initializer calls dir_.path(); members are built in
  // declaration order.
  test::TempDir dir_;
  core::Result<core::AppFolders> folders_ = core::AppFolders::under(dir_.path());
};

// Input that validation has to change, so a save that skipped it would show. The padded id " p1 "
// is trimmed to match the override key and the active id, the blank image URL goes, and the
// override for p9 goes because no such pet is listed.
UserPetCache sample_cache() {
  CachedServerPet pet;
  pet.server_id = " p1 ";
  // The quote and the tab come out escaped, the snowman stays as plain UTF-8, and only the space
  // at the end is trimmed, not the tab inside.
  pet.name = "Mo\"chi \u2603\tcat ";
  pet.species = "cat";
  pet.age_years = 3;
  pet.reference_image_urls = {"u1", " "};
  UserPetOverride o;
  o.play_preference = 1;
  o.companion_id = "c1";
  o.meal_times = {"7:05"};
  return {{pet}, {{"p1", o}, {"p9", UserPetOverride{}}}, "p1"};
}

TEST_F(UserPetCacheFile, WritesTheValidatedCacheInItsExactForm) {
  auto empty = persist_user_pet_cache_to_disk(folders_, "uid-1", UserPetCache{});
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(test::read_text(file()),
            "{\n  \"userPets\": [],\n  \"userPetOverrides\": {},\n  \"activePetId\": null\n}");

  // The padded uid must reach the same file as "uid-1", which is why file() is read again below.
  auto written = persist_user_pet_cache_to_disk(folders_, "  uid-1 ", sample_cache());
  ASSERT_TRUE(written.ok()) << written.error();
  // The text has no newline at its end. Absent ids of a pet are written as null, while an override
  // leaves out residentId and moveInDate altogether. The play preference set as 1 is written as
  // 1.0.
  EXPECT_EQ(test::read_text(file()), R"({
  "userPets": [
    {
      "serverId": "p1",
      "name": "Mo\"chi ☃\tcat",
      "species": "cat",
      "breed": null,
      "ageYears": 3,
      "sex": null,
      "updatedAt": "",
      "generationStatus": null,
      "source": "user",
      "companionId": null,
      "residentId": null,
      "moveInDate": null,
      "displayImageUrl": null,
      "homeDenImageUrl": null,
      "referenceImageUrls": [
        "u1"
      ]
    }
  ],
  "userPetOverrides": {
    "p1": {
      "sex": "unknown",
      "breed": "",
      "temperament": "balanced",
      "ageGroup": "adult",
      "birthday": "",
      "mealTimes": [
        "7:05"
      ],
      "sleepWindow": [
        "23:30",
        "07:00"
      ],
      "playPreference": 1.0,
      "attentionSeeking": 0.45,
      "sourcePhotoPaths": [],
      "referenceSelection": null,
      "generatedImagePaths": [],
      "generatedVideoPaths": [],
      "petVideoPath": null,
      "companionId": "c1"
    }
  },
  "activePetId": "p1"
})");
  // The caller gets the validated form, so it can keep this value in memory without reading the
  // file again.
  EXPECT_EQ(*written, validate_user_pet_cache(sample_cache()));
  // No temporary file may remain after a save. The streamed front() runs only when the check
  // fails, that is when the list has an element.
  EXPECT_TRUE(others().empty()) << others().front();

  auto loaded = load_user_pet_cache_from_disk(folders_, "uid-1");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, *written);
}

TEST_F(UserPetCacheFile, ActivePetNamingNoPetIsWrittenAsNull) {
  CachedServerPet pet;
  pet.server_id = "p1";
  auto written = persist_user_pet_cache_to_disk(folders_, "uid-1", {{pet}, {}, "p2"});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->active_pet_id, std::nullopt);
  // Checks the file as well as the returned value: p2 is not in the list holding only p1, so
  // neither may name it.
  EXPECT_TRUE(test::read_text(file()).ends_with("\"activePetId\": null\n}"));
}

TEST_F(UserPetCacheFile, LoadingIsLenientAndTouchesNothing) {
  test::LogCapture log;
  auto none = load_user_pet_cache_from_disk(folders_, "uid-1");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(*none, UserPetCache{});
  EXPECT_FALSE(fs::exists(folders_->config / "user_pets"));

  // Puts a directory where the file should be. Loading gives the empty cache for this too, and the
  // log stays silent.
  fs::create_directories(file());
  EXPECT_EQ(*load_user_pet_cache_from_disk(folders_, "uid-1"), UserPetCache{});
  // Works because the directory is empty. Its parent stays, and the texts below are written into
  // it.
  fs::remove(file());

  // One bad part discards the whole cache: in the last text the pet "a" is well formed, yet the
  // numeric name of the second pet loses both.
  for (const std::string text : {"null", "", "{\"userPets\": []} more", "{\"activePetId\": 1}",
                                 "{\"userPets\": [{\"serverId\": \"a\"}, {\"name\": 1}]}"}) {
    test::write_text(file(), text);
    EXPECT_EQ(*load_user_pet_cache_from_disk(folders_, "uid-1"), UserPetCache{}) << text;
    // The load must leave the unreadable bytes in place, since keeping them aside is the job of
    // the next save.
    EXPECT_EQ(test::read_text(file()), text);
  }
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  EXPECT_TRUE(others().empty()) << others().front();

  // A file that parses is still validated on load. The override and the active id for p9 go
  // because only p1 is listed.
  test::write_text(file(), R"({"userPets": [{"serverId": "p1"}],
    "userPetOverrides": {"p1": {}, "p9": {}}, "activePetId": "p9"})");
  auto kept = load_user_pet_cache_from_disk(folders_, "uid-1");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->user_pet_overrides.size(), 1U);
  EXPECT_TRUE(kept->user_pet_overrides.contains("p1"));
  EXPECT_EQ(kept->active_pet_id, std::nullopt);
}

TEST_F(UserPetCacheFile, BytesThatAreNotUtf8AreLoggedAsAReadFailure) {
  // The byte 0xff cannot occur in UTF-8. Unlike the malformed texts of the previous test, this
  // counts as a failed read and is logged.
  test::write_text(file(), "{\"activePetId\": \"\xff\"}");
  test::LogCapture log;
  EXPECT_EQ(*load_user_pet_cache_from_disk(folders_, "uid-1"), UserPetCache{});
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_TRUE(
      log.lines()[0].starts_with("[user-pet-cache] failed to read " + file().string() + ": "))
      << log.lines()[0];
}

TEST_F(UserPetCacheFile, WritingKeepsAnUnreadableFileAsideFirst) {
  const std::string garbage = "{\"userPets\": [{\"serverId\": \"p1\", \"ageYears\": \"3\"}]}";
  test::write_text(file(), garbage);
  auto loaded = load_user_pet_cache_from_disk(folders_, "uid-1");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, UserPetCache{});

  test::LogCapture log;
  // The load gave an empty cache, so this save would replace the only copy of the user's data if
  // the old file were not moved aside first.
  ASSERT_TRUE(persist_user_pet_cache_to_disk(folders_, "uid-1", *loaded).ok());
  const std::vector<std::string> aside = others();
  ASSERT_EQ(aside.size(), 1U);
  const std::string prefix = "uid-1.json.corrupt-";
  ASSERT_TRUE(aside[0].starts_with(prefix)) << aside[0];
  const std::string stamp = aside[0].substr(prefix.size());
  EXPECT_FALSE(stamp.empty());
  // With no name clash the suffix is digits only; a clash adds a dash and a counter, as the next
  // test shows.
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
  EXPECT_EQ(test::read_text(folders_->config / "user_pets" / aside[0]), garbage);
  EXPECT_EQ(*load_user_pet_cache_from_disk(folders_, "uid-1"), UserPetCache{});
  // The capture covers the save and the load after it, so the single line also shows that the
  // rewritten file loads without complaint.
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_TRUE(log.lines()[0].starts_with("[user-pet-cache] kept unreadable ")) << log.lines()[0];

  // A readable file is simply replaced.
  ASSERT_TRUE(persist_user_pet_cache_to_disk(folders_, "uid-1", sample_cache()).ok());
  EXPECT_EQ(others().size(), 1U);
}

TEST_F(UserPetCacheFile, CopiesSetAsideInOneMillisecondKeepDistinctNames) {
  // The clock is not advanced, so all three saves see the same millisecond and would pick the same
  // name without a counter.
  core::ManualClock clock;
  const std::string stamped = "uid-1.json.corrupt-" + std::to_string(clock.wall_ms());
  const std::string damaged[] = {"first {", "second {", "third {"};
  for (const std::string& bytes : damaged) {
    // Each save leaves a readable file behind, so it has to be damaged again before the next one.
    test::write_text(file(), bytes);
    ASSERT_TRUE(persist_user_pet_cache_to_disk(folders_, "uid-1", sample_cache(), clock).ok());
  }
  std::vector<std::string> aside = others();
  // Directory order is unspecified. Sorting puts the bare stamp first, as it is a prefix of the
  // other two.
  std::ranges::sort(aside);
  ASSERT_EQ(aside, (std::vector<std::string>{stamped, stamped + "-1", stamped + "-2"}));
  EXPECT_EQ(test::read_text(folders_->config / "user_pets" / stamped), damaged[0]);
  EXPECT_EQ(test::read_text(folders_->config / "user_pets" / (stamped + "-1")), damaged[1]);
  EXPECT_EQ(test::read_text(folders_->config / "user_pets" / (stamped + "-2")), damaged[2]);
}

TEST_F(UserPetCacheFile, WhatIsNotAShortRegularFileIsRefusedUnreadAndSetAsideOnWrite) {
  for (const test::HostileCase& c : test::hostile_cases()) {
    SCOPED_TRACE(c.name);
    // A new folder per case, so that copies set aside by earlier cases do not disturb the count
    // below.
    test::TempDir dir;
    const auto folders = core::AppFolders::under(dir.path());
    const fs::path cache = folders.config / "user_pets" / "uid-1.json";
    const fs::path outside = dir / "outside.json";
    test::plant(c.kind, cache, core::kUserPetCacheFileLimit, outside);
    test::LogCapture log;

    auto loaded = load_user_pet_cache_from_disk(folders, "uid-1");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(*loaded, UserPetCache{});
    // Counted before the save, which may add a line of its own for the object it sets aside.
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_TRUE(
        log.lines()[0].starts_with("[user-pet-cache] failed to read " + cache.string() + ": "))
        << log.lines()[0];

    auto written = persist_user_pet_cache_to_disk(folders, "uid-1", sample_cache());
    ASSERT_TRUE(written.ok()) << written.error();
    // symlink_status looks at the path itself. Plain status would follow a link and accept one
    // that still points to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache)));
    const auto aside = test::entries_starting_with(cache.parent_path(), "uid-1.json.corrupt-");
    ASSERT_EQ(aside.size(), 1U);
    // The object is moved aside as it was, not replaced by a copy of its content.
    EXPECT_TRUE(test::still_planted(c.kind, aside[0], core::kUserPetCacheFileLimit));
    if (c.kind == test::Hostile::LinkOutside) {
      EXPECT_EQ(test::read_text(outside), "outside");
    }
  }
}

TEST_F(UserPetCacheFile, WritesNeverFollowALinkPlantedAtTheTemporaryNameOrTheFolder) {
  const fs::path outside = dir_ / "outside";
  // The link sits at the cache path plus ".tmp". A save that opened that name through the link
  // would put its JSON into victim, which must still read "outside".
  test::plant(test::Hostile::LinkOutside, file().string() + ".tmp", 0, outside / "victim");
  ASSERT_TRUE(persist_user_pet_cache_to_disk(folders_, "uid-1", sample_cache()).ok());
  EXPECT_EQ(test::read_text(outside / "victim"), "outside");

  test::TempDir other;
  const auto folders = core::AppFolders::under(other.path());
  fs::create_directories(folders.config);
  // Now the folder itself is a link to an existing directory. The save has to refuse it, or the
  // cache would land in outside.
  fs::create_symlink(outside, folders.config / "user_pets");
  auto written = persist_user_pet_cache_to_disk(folders, "uid-1", sample_cache());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), (folders.config / "user_pets").string() + " is a link, not a folder");
  EXPECT_FALSE(fs::exists(outside / "uid-1.json"));
}

TEST_F(UserPetCacheFile, BadUidsTouchNoFile) {
  // The explicit length 5 keeps the zero byte and the x after it in the string; built from the
  // bare literal it would end at "uid". The list also has parent steps and a letter beyond ASCII.
  for (const std::string& uid :
       std::vector<std::string>{"", "../uid-1", "uid-1/..", std::string("uid\0x", 5), "\u00fcid"}) {
    auto loaded = load_user_pet_cache_from_disk(folders_, uid);
    auto written = persist_user_pet_cache_to_disk(folders_, uid, sample_cache());
    ASSERT_FALSE(loaded.ok()) << uid;
    ASSERT_FALSE(written.ok()) << uid;
    EXPECT_EQ(loaded.error(), written.error());
  }
  // Even the save must check the uid before it creates the folder.
  EXPECT_FALSE(fs::exists(folders_->config / "user_pets"));
}

} // namespace
} // namespace zorlan::pets
