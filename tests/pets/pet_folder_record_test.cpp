/*
 * Checks the small per-account file that lists the pet folders an account has ever had. Saving the
 * pet cache adds ids to it, forgetting a folder takes one out, and ids that vanish from the cache
 * stay listed. Reading is strict, and a record that cannot be read is moved aside by the next
 * write that adds ids.
 */
#include "core/clock.h"
#include "pets/pet_folder_record.h"
#include "pets/pet_paths.h"
#include "pets/user_pet_cache_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorlan::pets {
namespace {
namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

class PetFolderRecord : public testing::Test {
protected:
  fs::path record() const { return *pet_folder_record_path(folders_, "uid-1"); }
  // Reports a failed read as a test failure and goes on with an empty list. A record that does not
  // exist is a successful, empty read.
  Ids listed() {
    auto ids = read_pet_folder_record(folders_, "uid-1");
    EXPECT_TRUE(ids.ok()) << ids.error();
    return ids ? *ids : Ids{};
  }
  static UserPetCache cache_of(const Ids& ids) {
    UserPetCache cache;
    for (const std::string& id : ids) {
      CachedServerPet pet;
      pet.server_id = id;
      cache.user_pets.push_back(pet);
    }
    return cache;
  }

  test::TempDir dir_;
  // Declared after dir_ because its initializer uses that member, and members are initialized in
  // declaration order.
  core::Result<core::AppFolders> folders_ = core::AppFolders::under(dir_.path());
  core::ManualClock clock_;
};

TEST_F(PetFolderRecord, TheCacheWriterListsEveryPetItEverWrote) {
  EXPECT_EQ(listed(), Ids{}) << "no record yet";
  ASSERT_TRUE(persist_user_pet_cache_to_disk(folders_, "uid-1", cache_of({"p2", "p1"})).ok());
  EXPECT_EQ(test::read_text(record()), R"({"version":1,"petIds":["p1","p2"]})");
  // The back end's list no longer has p1 (deleted elsewhere): its folder is still this
  // account's to remove.
  ASSERT_TRUE(persist_user_pet_cache_to_disk(folders_, "uid-1", cache_of({"p2", "p3"})).ok());
  EXPECT_EQ(listed(), (Ids{"p1", "p2", "p3"}));

  const auto written_at = fs::last_write_time(record());
  // Moves the file time back an hour, so that any rewrite would show even where file times are
  // coarse.
  fs::last_write_time(record(), written_at - std::chrono::hours(1));
  ASSERT_TRUE(persist_user_pet_cache_to_disk(folders_, "uid-1", cache_of({"p3"})).ok());
  EXPECT_EQ(fs::last_write_time(record()), written_at - std::chrono::hours(1))
      << "nothing new, nothing written";

  ASSERT_TRUE(forget_pet_folder(folders_, "uid-1", "p1").ok());
  EXPECT_EQ(listed(), (Ids{"p2", "p3"}));
  ASSERT_TRUE(forget_pet_folder(folders_, "uid-2", "p1").ok()) << "no record is nothing to do";
  EXPECT_FALSE(fs::exists(*pet_folder_record_path(folders_, "uid-2")));
}

TEST_F(PetFolderRecord, OnlyARecordThisWriterMadeReads) {
  // Each error is searched for as a part of the message, so the reader may add a position or other
  // context around it.
  const std::pair<const char*, const char*> cases[] = {
      {"", "unexpected end of input"},
      {"null", "invalid type: null"},
      {R"({"version":2,"petIds":[]})", "unsupported version"},
      {R"({"petIds":["p1"]})", "missing field `version`"},
      {R"({"version":1,"petIds":["p1"],"more":1})", "unknown field `more`"},
      {R"({"version":1,"petIds":["p1"],"petIds":[]})", "duplicate field `petIds`"},
      {R"({"version":1,"petIds":["../p1"]})", "not a pet folder id: ../p1"},
      {R"({"version":1,"petIds":[""]})", "not a pet folder id: "},
      {R"({"version":1,"petIds":["p1"]} x)", "trailing characters"},
  };
  for (const auto& [text, error] : cases) {
    auto read = read_pet_folder_record_text(text);
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_NE(read.error().find(error), std::string::npos) << text << ": " << read.error();
  }
  // The writer sorts the ids and removes repeats, so the same set of pets gives the same bytes.
  EXPECT_EQ(*read_pet_folder_record_text(pet_folder_record_text({"b", "a", "b"})), (Ids{"a", "b"}));
}

TEST_F(PetFolderRecord, AnUnreadableRecordIsAnErrorAndTheNextWriteSetsItAside) {
  test::write_text(record(), R"({"version":1,"petIds":["p1")");
  auto read = read_pet_folder_record(folders_, "uid-1");
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(read.error().starts_with(record().string() + ": ")) << read.error();
  // Forgetting succeeds on a record it cannot parse, but leaves the file as it is. Only the adding
  // call below sets it aside.
  ASSERT_TRUE(forget_pet_folder(folders_, "uid-1", "p1").ok());
  EXPECT_EQ(test::read_text(record()), R"({"version":1,"petIds":["p1")") << "left as it was";

  // The fixed wall time becomes the ending of the set-aside file's name, so the test can look for
  // that exact name.
  clock_.set_wall_ms(1700000000000);
  ASSERT_TRUE(record_pet_folders(folders_, "uid-1", {"p2"}, clock_).ok());
  // Nothing is salvaged from the broken text: p1 can be read by eye in it, yet the new record
  // starts with p2 alone.
  EXPECT_EQ(listed(), Ids{"p2"});
  EXPECT_EQ(test::read_text(record().string() + ".corrupt-1700000000000"),
            R"({"version":1,"petIds":["p1")");
}

} // namespace
} // namespace zorlan::pets
