/*
 * Checks what purging an account's local data removes, what it leaves, and in what order it fails.
 * Tests lay out cache files, pet folders and other records on disk and in memory, run the purge,
 * and then look at what exists. The account leaves memory first, its pets are found from the cache
 * file and from a separate record of pet folders, and a removal that fails is reported after the
 * rest has been tried. Neighbouring accounts with similar ids or shared pets are there to show
 * that nothing of theirs goes.
 */
#include "app/app_state.h"
#include "app/user_pet_cache_commands.h"
#include "app/web_storage_wipe.h"
#include "auth/account_purge.h"
#include "core/digest.h"
#include "core/state_file_writer.h"
#include "diagnostics/heartbeat_file.h"
#include "pet_assets/asset_folders.h"
#include "pet_assets/dir_cache_lock.h"
#include "pet_assets/path_reconciliation.h"
#include "pets/pet_folder_record.h"
#include "pets/pet_paths.h"
#include "pets/user_pet_cache_file.h"
#include "reminders/reminder_json_read.h"
#include "reminders/reminder_json_write.h"
#include "reminders/reminder_routines.h"
#include "support/app_fixture.h"
#include "support/listed_pet.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <chrono>
#include <set>
#include <thread>

namespace zorlan::auth {
namespace {
namespace fs = std::filesystem;

// Builds accounts by hand: a cache file under the config folder, media folders under the data
// folder, and an optional copy in memory. Each piece can be left out to see how the purge does
// without it.
class PurgeAccountLocalData : public testing::Test {
protected:
  fs::path cache_file(std::string_view uid) const {
    return f_.folders().config / "user_pets" / (std::string(uid) + ".json");
  }
  fs::path pet_folder(std::string_view id) const { return f_.folders().data / "pets" / id; }

  // A cache file listing `ids`, and a media folder with a file for each listed id.
  void write_account(std::string_view uid, const std::vector<std::string>& ids) {
    std::string pets;
    for (const std::string& id : ids) {
      // Puts a comma before every entry but the first. Ids are pasted in unescaped, so they must
      // not contain quotes or backslashes.
      pets += (pets.empty() ? "" : ",") + std::string(R"({"serverId":")") + id + R"("})";
      make_pet_folder(id);
    }
    test::write_text(cache_file(uid),
                     R"({"userPets":[)" + pets + R"(],"userPetOverrides":{},"activePetId":null})");
  }
  // Makes a folder without listing it in a cache file; used alone, it gives a pet that belongs to
  // no account.
  void make_pet_folder(std::string_view id) {
    test::write_text(pet_folder(id) / "generated-images" / "a.png", "png");
  }
  // The first call creates the application state, and later calls replace the cached account.
  // Tests that leave it out purge without any state in memory.
  void cache_in_memory(std::string uid) {
    if (app_state_ == nullptr) {
      app_state_ = &f_.manage(app::Settings{});
    }
    **app_state_->user_pet_cache.lock() = pets::UserPetCacheRuntime{std::move(uid), {}};
  }
  // Call cache_in_memory first, because app_state_ is null until then.
  std::optional<std::string> in_memory_uid() {
    auto cache = app_state_->user_pet_cache.lock();
    // The first dereference unwraps the result of locking and the second the guard, which leaves
    // the optional cache itself.
    return **cache ? std::optional((**cache)->account_uid) : std::nullopt;
  }

  test::AppFixture f_;
  // Borrowed from the fixture, which owns the state.
  app::AppState* app_state_ = nullptr;
};

TEST_F(PurgeAccountLocalData, RemovesTheAccountsPetsCacheFileAndMemoryOnly) {
  write_account("uid-1", {"pet-1", "pet-2"});
  write_account("uid-2", {"pet-3"});
  make_pet_folder("unlisted");
  test::write_text(f_.settings_file(), "{}");
  cache_in_memory("uid-1");

  // White space around the uid is trimmed before use, so this purges "uid-1".
  ASSERT_TRUE(purge_account_local_data(f_.app(), " \tuid-1\n").ok());
  EXPECT_FALSE(fs::exists(pet_folder("pet-1")));
  EXPECT_FALSE(fs::exists(pet_folder("pet-2")));
  EXPECT_FALSE(fs::exists(cache_file("uid-1")));
  EXPECT_EQ(in_memory_uid(), std::nullopt);
  for (const fs::path& kept :
       {pet_folder("pet-3"), cache_file("uid-2"), pet_folder("unlisted"), f_.settings_file()}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  // Again: nothing left to find, and that is no failure.
  EXPECT_TRUE(purge_account_local_data(f_.app(), "uid-1").ok());
}

TEST_F(PurgeAccountLocalData, EveryFileOfTheAccountGoesAndNoOtherAccountsFile) {
  // Copies of an unreadable cache, set aside by the real writer in one millisecond.
  const auto set_aside_twice = [&](std::string_view uid) {
    // Neither text parses, so each write sets the damaged file aside instead of overwriting it.
    // The manual clock does not move between them, which forces the second copy to take a "-1"
    // suffix.
    for (const char* damaged : {"damaged {", "damaged again {"}) {
      test::write_text(cache_file(uid), damaged);
      ASSERT_TRUE(
          pets::persist_user_pet_cache_to_disk(f_.app().folders(), uid, {}, f_.clock_).ok());
    }
  };
  // "uid-1" and "uid-12" begin like the purged uid or the other way round.
  for (const char* uid : {"uid-1", "uid-12", "uid-123"}) {
    // Comes before write_account, which replaces the cache the real writer left behind with one
    // that lists a pet.
    set_aside_twice(uid);
    write_account(uid, {std::string("pet-of-") + uid});
    test::write_text(cache_file(uid).string() + ".tmp-abc123", "a write cut short");
  }
  const fs::path folder = f_.folders().config / "user_pets";
  // A set, because directory iteration has no fixed order.
  const auto names = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  };
  const std::string stamp = std::to_string(f_.clock_.wall_ms());
  // The four names an account can have in the folder: the cache, two copies set aside and a
  // temporary file. With three accounts that makes twelve names, of which eight must survive.
  const std::vector<std::string> tails = {".json", ".json.corrupt-" + stamp,
                                          ".json.corrupt-" + stamp + "-1", ".json.tmp-abc123"};
  std::set<std::string> others;
  std::set<std::string> all;
  for (const std::string uid : {"uid-1", "uid-12", "uid-123"}) {
    for (const std::string& tail : tails) {
      all.insert(uid + tail);
      if (uid != "uid-12") {
        others.insert(uid + tail);
      }
    }
  }
  ASSERT_EQ(names(), all) << "both copies of one millisecond are kept";

  // "uid-1" is a prefix of this uid and this uid is a prefix of "uid-123", so matching by bare
  // prefix in either direction would remove the wrong files.
  ASSERT_TRUE(purge_account_local_data(f_.app(), "uid-12").ok());
  EXPECT_EQ(names(), others);
  EXPECT_FALSE(fs::exists(pet_folder("pet-of-uid-12")));
  EXPECT_TRUE(fs::exists(pet_folder("pet-of-uid-1")));
  EXPECT_TRUE(fs::exists(pet_folder("pet-of-uid-123")));
}

TEST_F(PurgeAccountLocalData, AnotherAccountsCacheInMemoryStays) {
  write_account("uid-1", {"pet-1"});
  cache_in_memory("uid-10");
  ASSERT_TRUE(purge_account_local_data(f_.app(), "uid-1").ok());
  // The uid in memory is compared as a whole: "uid-10" merely begins with "uid-1". The purged
  // account's files still go.
  EXPECT_EQ(in_memory_uid(), "uid-10");
  EXPECT_FALSE(fs::exists(cache_file("uid-1")));
  EXPECT_FALSE(fs::exists(pet_folder("pet-1")));
}

// A download holds its pet's folders while it waits for the cache's commit lock to publish what
// it wrote; the purge waiting for those folders must not hold that lock meanwhile.
TEST_F(PurgeAccountLocalData, APublicationHoldingAPetsFoldersDoesNotStopThePurge) {
  write_account("uid-1", {"pet-1"});
  cache_in_memory("uid-1");
  app::AppState& state = *app_state_;
  // Takes the locks of both asset kinds, images and videos, as a publication for this pet would.
  auto images = pet_assets::dir_cache_lock(state.asset_folder_locks, "pet-1", pet_assets::kPoseImage);
  auto videos =
      pet_assets::dir_cache_lock(state.asset_folder_locks, "pet-1", pet_assets::kTransitionVideo);
  ASSERT_TRUE(images && videos);
  // Held in an optional so that the locks can be released at a chosen point further down.
  std::optional held(pet_assets::lock_pet_asset_folders(**images, **videos));

  // Starts as a failure, so a success seen at the end has to come from the purge itself.
  core::Status purged = core::err("not run");
  std::thread purge([&] { purged = purge_account_local_data(f_.app(), "uid-1"); });
  // The account leaves memory under the commit lock; from then on the purge heads for the
  // folders, and the publication must get the lock.
  while (in_memory_uid().has_value()) {
    std::this_thread::yield();
  }
  bool published = false;
  // The limit turns a purge that keeps the lock into a failed expectation instead of a test that
  // hangs.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!published && std::chrono::steady_clock::now() < give_up) {
    // The guard is a temporary that is released at the end of this statement, so the purge can
    // take the commit lock again when it needs it.
    published = state.user_pet_cache_commit.try_lock().has_value();
    std::this_thread::yield();
  }
  EXPECT_TRUE(published) << "the purge kept the commit lock while it waited for the folders";
  // Must come before the join: the purge is waiting for these folders, and joining first would
  // deadlock.
  held.reset();
  // `purged` is written by the other thread, so it may be read only after this.
  purge.join();
  EXPECT_TRUE(purged.ok()) << purged.error();
  EXPECT_FALSE(fs::exists(pet_folder("pet-1")));
  EXPECT_FALSE(fs::exists(cache_file("uid-1")));
}

TEST_F(PurgeAccountLocalData, WithoutACacheFileOnlyTheMemoryIsCleared) {
  // The folder exists but no cache file or record ties it to the account, so the purge has no
  // reason to touch it.
  make_pet_folder("pet-1");
  cache_in_memory("uid-1");
  ASSERT_TRUE(purge_account_local_data(f_.app(), "uid-1").ok());
  EXPECT_EQ(in_memory_uid(), std::nullopt);
  EXPECT_TRUE(fs::exists(pet_folder("pet-1")));
}

TEST_F(PurgeAccountLocalData, PetIdsThatCannotBeFolderNamesAreSkipped) {
  // 160 characters is the longest id accepted as a folder name, and 161 is one too many.
  const std::string longest(160, 'p');
  const std::string too_long(161, 'q');
  // Called for the folders it makes; the cache file it writes is replaced by the next step.
  write_account("uid-1", {longest, too_long, "a.b", "a b", "x-1"});
  // Ids that would reach outside the pets folder, listed without folders of their own.
  test::write_text(cache_file("uid-1"),
                   R"({"userPets":[{"serverId":")" + longest + R"("},{"serverId":")" + too_long +
                       R"("},{"serverId":"a.b"},{"serverId":"a b"},{"serverId":".."},)"
                       R"({"serverId":"../pets"},{"serverId":" x-1 "}]})");
  // "../pets" leads back to the pets folder itself, so this folder would vanish if such an id were
  // followed.
  make_pet_folder("keep");
  test::LogCapture log;
  ASSERT_TRUE(purge_account_local_data(f_.app(), "uid-1").ok());
  EXPECT_FALSE(fs::exists(pet_folder(longest)));
  EXPECT_FALSE(fs::exists(pet_folder("x-1"))); // the cache reader trims ids
  for (const std::string& kept :
       {too_long, std::string("a.b"), std::string("a b"), std::string("keep")}) {
    EXPECT_TRUE(fs::exists(pet_folder(kept))) << kept;
  }
  // Skipping an id is silent, not worth a log line.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(PurgeAccountLocalData, BadUidsRemoveNothing) {
  write_account("uid-1", {"pet-1"});
  cache_in_memory("uid-1");
  // The second case holds an ideographic space, which trims away like ordinary white space. The
  // others break the character rule or the length limit.
  const std::pair<std::string, std::string> cases[] = {
      {"", "uid cannot be empty."},
      {" \u3000 ", "uid cannot be empty."},
      {"uid.1", "uid contains invalid characters."},
      {"../uid-1", "uid contains invalid characters."},
      {"u id", "uid contains invalid characters."},
      {std::string(129, 'u'), "uid contains invalid characters."},
  };
  for (const auto& [uid, error] : cases) {
    auto result = purge_account_local_data(f_.app(), uid);
    ASSERT_FALSE(result.ok()) << uid;
    EXPECT_EQ(result.error(), error);
  }
  EXPECT_EQ(in_memory_uid(), "uid-1");
  EXPECT_TRUE(fs::exists(cache_file("uid-1")));
  // 128 characters is the longest uid accepted, against 129 refused above. Nothing is stored for
  // it, and that is still a success.
  EXPECT_TRUE(purge_account_local_data(f_.app(), std::string(128, 'u')).ok());
}

TEST_F(PurgeAccountLocalData, APoisonedCacheLockStopsBeforeAnythingIsRemoved) {
  write_account("uid-1", {"pet-1"});
  cache_in_memory("uid-1");
  // The exception leaves the block while the guard is alive, so the guard is released during
  // unwinding and marks the lock as poisoned.
  try {
    auto guard = app_state_->user_pet_cache.lock();
    throw std::runtime_error("a task failed while holding the cache");
  } catch (const std::runtime_error&) {
  }
  // Clearing the memory needs the poisoned lock and comes first, so the purge stops there with the
  // files untouched.
  auto result = purge_account_local_data(f_.app(), "uid-1");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "poisoned lock: another task failed inside");
  EXPECT_TRUE(fs::exists(cache_file("uid-1")));
  EXPECT_TRUE(fs::exists(pet_folder("pet-1")));
}

TEST_F(PurgeAccountLocalData, ACacheFileThatCannotBeRemovedIsReportedAfterThePets) {
  // This pet stays, because the cache that would list it cannot be read.
  make_pet_folder("pet-1");
  // A folder in the file's place reads as no cache, and cannot be removed as a file.
  test::write_text(cache_file("uid-1") / "inside", "x");
  // The account's other files still go.
  const fs::path kept_aside = cache_file("uid-1").string() + ".corrupt-1";
  test::write_text(kept_aside, "damaged");
  auto result = purge_account_local_data(f_.app(), "uid-1");
  ASSERT_FALSE(result.ok());
  // Compares the start alone, since the rest is the system's own wording.
  EXPECT_TRUE(result.error().starts_with("could not remove " + cache_file("uid-1").string() + ": "))
      << result.error();
  EXPECT_TRUE(fs::exists(pet_folder("pet-1")));
  EXPECT_FALSE(fs::exists(kept_aside));
}

// The account's pets, written by the real cache writer: its record lists them too.
void sign_in_on_disk(test::AppFixture& f, const std::string& uid,
                     const std::vector<std::string>& ids) {
  // Going through the real writer matters: it also updates the account's record of pet folders,
  // which the hand-written cache files of the fixture above do not have.
  pets::UserPetCache cache;
  for (const std::string& id : ids) {
    cache.user_pets.push_back(test::listed_pet(id));
    test::write_text(f.folders().data / "pets" / id / "source-photos" / "source-photo-1-1.jpg",
                     "photo of " + id);
  }
  // A failed ASSERT returns from this helper and not from the test that called it.
  ASSERT_TRUE(pets::persist_user_pet_cache_to_disk(f.app().folders(), uid, cache).ok());
}

TEST(PurgeAccountLocalDataRecord, PetFoldersGoWhenTheCacheCannotTellThem) {
  test::AppFixture f;
  // The first of two writes. The second drops p1 from the cache, but the record goes on listing it
  // while its folder exists.
  sign_in_on_disk(f, "uid-1", {"p1", "p2"});
  // p1 was deleted elsewhere: the back end's list dropped it, its folder stayed.
  sign_in_on_disk(f, "uid-1", {"p2"});
  const fs::path cache = *pets::user_pet_cache_path(f.app().folders(), "uid-1");
  // With the cache unreadable, the record is the one remaining source for both p1 and p2.
  test::write_text(cache, "damaged {");
  ASSERT_TRUE(purge_account_local_data(f.app(), "uid-1").ok());
  EXPECT_FALSE(fs::exists(f.folders().data / "pets" / "p1"));
  EXPECT_FALSE(fs::exists(f.folders().data / "pets" / "p2"));
  EXPECT_FALSE(fs::exists(*pets::pet_folder_record_path(f.app().folders(), "uid-1")));
  EXPECT_FALSE(fs::exists(cache));
}

TEST(PurgeAccountLocalDataRecord, AnUnreadableRecordIsReportedAfterTheCachesPetsWent) {
  test::AppFixture f;
  sign_in_on_disk(f, "uid-1", {"p1"});
  const fs::path record = *pets::pet_folder_record_path(f.app().folders(), "uid-1");
  // The reverse of the test above: the cache is intact and still lists p1, so the pet goes even
  // though the record is damaged and the purge reports it.
  test::write_text(record, "damaged");
  test::LogCapture log;
  auto result = purge_account_local_data(f.app(), "uid-1");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with(record.string() + ": ")) << result.error();
  EXPECT_FALSE(fs::exists(f.folders().data / "pets" / "p1"));
  EXPECT_FALSE(fs::exists(record)) << "it names the account: it goes too";
}

TEST(PurgeAccountLocalDataRecord, AnotherAccountsPetStays) {
  test::AppFixture f;
  sign_in_on_disk(f, "uid-1", {"p1", "shared"});
  // The second account lists the same pet, and that keeps the folder when the first account is
  // purged.
  sign_in_on_disk(f, "uid-2", {"shared"});
  f.manage(app::Settings{});
  ASSERT_TRUE(purge_account_local_data(f.app(), "uid-1").ok());
  EXPECT_FALSE(fs::exists(f.folders().data / "pets" / "p1"));
  EXPECT_TRUE(fs::exists(f.folders().data / "pets" / "shared" / "source-photos"));
}

// Every file under the application's folders whose name or bytes hold `needle`.
std::vector<std::string> files_naming(const core::AppFolders& folders, const std::string& needle) {
  std::vector<std::string> found;
  for (const fs::path& root : {folders.config, folders.data, folders.cache, folders.state}) {
    // The recursive iterator throws on a folder that does not exist, and not every root has been
    // created.
    if (!fs::exists(root)) {
      continue;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      // The whole path is searched, so a needle in a folder's name also reports everything below
      // it. The needle must not occur in the path of the fixture's own folders.
      const std::string name = entry.path().string();
      if (name.find(needle) != std::string::npos ||
          (entry.is_regular_file() &&
           test::read_text(entry.path()).find(needle) != std::string::npos)) {
        found.push_back(name);
      }
    }
  }
  return found;
}

// Fills the places that can hold an account id, purges one of two accounts and then searches all
// files for traces of it.
TEST(PurgeAccountLocalDataRecords, NoOtherFileKeepsTheAccount) {
  test::AppFixture f;
  app::AppState& state = f.manage(app::Settings{});
  // The account and its pet share the word "gone", so one search finds traces of either.
  sign_in_on_disk(f, "gone-1", {"gone-pet"});
  sign_in_on_disk(f, "kept-2", {"kept-pet"});
  // Loads the account into memory as a page would, so that the purge has a live copy to clear.
  ASSERT_TRUE(app::get_user_pet_cache(f.app(), state, {}, "gone-1", "main").ok());

  // Reminders of both accounts, the deleted one's still active.
  std::string reminder_text;
  {
    auto runtime = state.reminders.lock();
    (*runtime)->state.accounts["gone-1"] = {};
    (*runtime)->state.accounts["kept-2"] = {};
    (*runtime)->active_account = reminders::ActiveAccount{"gone-1", 1};
    // The text is made under the lock, and the write below waits for the disk after the lock has
    // been released.
    reminder_text = reminders::state_file_text((*runtime)->state);
  }
  ASSERT_TRUE(f.app()
                  .state_files()
                  .writer(*reminders::state_path(f.app().folders()))
                  .queue(std::move(reminder_text))
                  .wait()
                  .ok());
  // Usage not sent yet: a sample and a day of each account, and time counted since.
  {
    // Leaves one pending sample and one daily bucket per user. Afterwards the user is set back to
    // "gone-1", so the account being purged is also the one whose time is being counted.
    auto recorder = state.heartbeat_recorder.lock();
    (*recorder)->mark = f.clock_.monotonic();
    for (const char* user : {"gone-1", "kept-2"}) {
      (*recorder)->user_id = user;
      // Each sample needs time that has passed since the last one, so the clock moves before it is
      // queued.
      f.clock_.advance(std::chrono::seconds(5));
      ASSERT_TRUE((*recorder)->enqueue_elapsed(f.clock_.monotonic(), 1,
                                               diagnostics::AppHeartbeatSampleReason::Interval));
      (*recorder)->daily.buckets.push_back({"2026-01-01", 1, 1, std::string(user)});
    }
    (*recorder)->user_id = "gone-1";
  }
  for (const char* user : {"gone-1", "kept-2"}) {
    // The file name holds just a hash of the account id, so a search finds it through its content.
    test::write_text(f.folders().data / "assistant-tutorial" / (core::sha256_hex(user) + ".json"),
                     std::string(R"({"accountId":")") + user + R"("})");
  }

  ASSERT_TRUE(purge_account_local_data(f.app(), "gone-1").ok());
  EXPECT_EQ(files_naming(f.folders(), "gone"), std::vector<std::string>{});
  EXPECT_EQ(files_naming(f.folders(), "photo of gone-pet"), std::vector<std::string>{});
  // The other account keeps everything.
  EXPECT_EQ(pets::read_pet_folder_record(f.app().folders(), "kept-2").value(),
            std::vector<std::string>{"kept-pet"});
  EXPECT_EQ(test::read_text(f.folders().data / "pets" / "kept-pet" / "source-photos" /
                            "source-photo-1-1.jpg"),
            "photo of kept-pet");
  EXPECT_TRUE(
      fs::exists(f.folders().data / "assistant-tutorial" / (core::sha256_hex("kept-2") + ".json")));

  // Reads the reminders back from disk, since clearing them in memory alone would bring the
  // account back at the next start.
  const auto reminders_file =
      reminders::read_state_file_text(test::read_text(*reminders::state_path(f.app().folders())));
  ASSERT_TRUE(reminders_file.ok());
  EXPECT_EQ(reminders_file->accounts.size(), 1U);
  EXPECT_FALSE((*state.reminders.lock())->active_account.has_value());
  {
    auto recorder = state.heartbeat_recorder.lock();
    // Asserted because the next line indexes the list. The sample left is the other account's.
    ASSERT_EQ((*recorder)->pending_samples.size(), 1U);
    EXPECT_EQ((*recorder)->pending_samples[0].user_id, "kept-2");
    EXPECT_FALSE((*recorder)->user_id.has_value());
  }
  EXPECT_TRUE(fs::exists(f.folders().data / app::kWebStorageWipeMarker))
      << "the pages' storage is wiped once the engine has closed it";

  // A window that has not heard of the deletion yet cannot load the account again.
  auto late = app::get_user_pet_cache(f.app(), state, {}, "gone-1", "pet");
  // Loading is refused for the rest of the run, and the search below confirms that the attempt did
  // not write the account's files again.
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), app::kSignedOutAccount);
  EXPECT_EQ(files_naming(f.folders(), "gone"), std::vector<std::string>{});
}

TEST(PurgeAccountLocalDataFolders, UnresolvableFoldersAreReportedAfterTheMemoryIsCleared) {
  core::ManualClock clock;
  test::RecordingOpener opener;
  // The folders are given as an error instead of paths, so whatever needs the disk fails with this
  // text.
  app::App app(app::AppServices{core::err("could not find the home folder"), &clock, nullptr,
                                nullptr, &opener});
  app.manage(std::make_unique<app::AppState>(app::Settings{}));
  **app.state().user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", {}};
  auto result = purge_account_local_data(app, "uid-1");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "could not find the home folder");
  // The memory is cleared before the folders are needed, so it is empty even though the purge
  // failed.
  EXPECT_FALSE(app.state().user_pet_cache.lock().value()->has_value());
}

TEST(PurgeAccountLocalDataFolders, UnreadableCachesAreEmptyAndStillRemoved) {
  // In turn: valid JSON that is no object, an empty file, an object followed by stray text, and
  // bytes that are not UTF-8. None of them stops the file from being removed.
  for (const std::string text : {"null", "", "{\"userPets\":[]} trailing", "\xff\xfe"}) {
    test::AppFixture f;
    const fs::path file = f.folders().config / "user_pets" / "uid-1.json";
    test::write_text(file, text);
    // Has to exist before the purge to catch its lines, and a new one for each text keeps the
    // counts apart.
    test::LogCapture log;
    ASSERT_TRUE(purge_account_local_data(f.app(), "uid-1").ok()) << text;
    EXPECT_FALSE(fs::exists(file)) << text;
    // Only bytes that are not UTF-8 are worth a line; a bad document is silently empty.
    EXPECT_EQ(log.lines().size(), text == "\xff\xfe" ? 1U : 0U) << text;
  }
}

} // namespace
} // namespace zorlan::auth
