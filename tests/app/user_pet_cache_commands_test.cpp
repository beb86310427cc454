// The account pet commands against real files in a temporary folder.

#include "app/commands/dispatcher.h"
#include "app/commands/pet_asset_publication.h"
#include "app/commands/user_pet_cache_commands.h"
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "app/user_pet_cache_commands.h"
#include "core/executor.h"
#include "pets/pet_paths.h"
#include "pets/user_pet_cache_file.h"
#include "support/app_fixture.h"
#include "support/listed_pet.h"
#include "support/log_capture.h"

#include <atomic>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;
using test::AppFixture;

// Leaves the lock poisoned: the guard is destroyed while the exception unwinds. The guard has to
// live inside the `try` block, and the exception is swallowed so that the test can go on.
template <class T> void poison(core::Guarded<T>& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
}

using test::listed_pet;

// Sets one field only, so the path doubles as a mark of where an override came from, such as
// "legacy-s2" against "file-s2".
pets::UserPetOverride override_with_video(std::string path) {
  pets::UserPetOverride o;
  o.pet_video_path = std::move(path);
  return o;
}

// Compared as file text, so a failure shows what differs.
std::string shown(const pets::UserPetCache& cache) {
  return pets::user_pet_cache_file_text(cache);
}
// Takes the optional cache of a command's answer, so a missing cache shows up as "none" in a
// failed comparison instead of being dereferenced.
std::string shown(const std::optional<pets::UserPetCache>& cache) {
  return cache ? shown(*cache) : "none";
}

// Records what the pet window was asked to do, failing when told to.
struct FakePetWindow {
  int syncs = 0;
  int shows = 0;
  // While this is set, both kinds of request fail with this text; resetting it makes them succeed
  // again.
  std::optional<std::string> fail_with;

  // The returned callbacks hold a pointer to this object, so it must outlive them and stay where
  // it is. `fail_with` is read when a callback runs, and the call is counted before the outcome is
  // chosen, so failed requests count too.
  PetWindowRequests requests() {
    auto answer = [this](int& counter) {
      ++counter;
      return fail_with ? core::err(*fail_with) : core::Status{};
    };
    return {[this, answer](const App&) { return answer(syncs); },
            [this, answer](const App&) { return answer(shows); }};
  }
};

class UserPetCacheCommands : public ::testing::Test {
protected:
  AppState& start(Settings settings = {}) { return f.manage(std::move(settings)); }
  // Signs in without running a command: the file is written first, and memory then gets the cache
  // that the write returned, so the two agree from the start. A failed `ASSERT_TRUE` leaves only
  // this helper, not the calling test.
  void sign_in(AppState& state, pets::UserPetCache cache, std::string uid = "uid-1") {
    auto written = pets::persist_user_pet_cache_to_disk(f.app().folders(), uid, std::move(cache));
    ASSERT_TRUE(written.ok()) << written.error();
    **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{std::move(uid), *written};
  }
  // Returns a copy, and the lock is released when the statement ends. A command run afterwards can
  // take the lock, and an earlier copy does not follow later changes.
  std::optional<pets::UserPetCacheRuntime> runtime(AppState& state) {
    return **state.user_pet_cache.lock();
  }
  // Reads the file anew on each call, so a test can tell what was written from what is only in
  // memory.
  pets::UserPetCache on_disk(const std::string& uid = "uid-1") {
    return *pets::load_user_pet_cache_from_disk(f.app().folders(), uid);
  }
  // Lets the tests notice a write that leaves the cache's contents as they were, which comparing
  // files cannot show.
  std::uint64_t recovery_generation(AppState& state) {
    return (*state.pet_bootstrap_recovery.lock())->generation();
  }
  // Counts only the settings event; anything else that was emitted is ignored.
  std::size_t broadcasts() const {
    std::size_t n = 0;
    for (const auto& e : f.emitter_.events()) {
      n += e.event == "settings://changed" ? 1U : 0U;
    }
    return n;
  }
  fs::path cache_file(const std::string& uid = "uid-1") {
    return *pets::user_pet_cache_path(f.app().folders(), uid);
  }

  AppFixture f;
  FakePetWindow window;
};

// Built to make the move into an account hard: s1 is listed twice, both pets carry overrides, and
// the active id names a listed pet rather than the local profile "local-1".
Settings settings_with_legacy_pets() {
  Settings s;
  s.pets = {pets::PetProfile{}};
  s.pets[0].id = "local-1";
  s.active_pet_id = "s1";
  s.user_pets = {listed_pet("s1"), listed_pet("s2"), listed_pet("s1")};
  s.user_pet_overrides = {{"s1", override_with_video("legacy-s1")},
                          {"s2", override_with_video("legacy-s2")}};
  return s;
}

TEST_F(UserPetCacheCommands, LoadingMovesTheLegacyListsIntoTheAccount) {
  AppState& state = start(settings_with_legacy_pets());
  // The account's own file already knows s2 and its override; those win.
  pets::UserPetCache file{
      {listed_pet("s2", "ready")}, {{"s2", override_with_video("file-s2")}}, {}};
  ASSERT_TRUE(pets::persist_user_pet_cache_to_disk(f.app().folders(), "uid-1", file).ok());

  // The uid has spaces around it on purpose; the answer below must carry it trimmed.
  auto answer = get_user_pet_cache(f.app(), state, window.requests(), " uid-1 ");
  ASSERT_TRUE(answer.ok()) << answer.error();

  // The file's s2 comes first and stays "ready" with its own override. From the legacy list s1,
  // s2, s1 only one s1 is added, and the selection s1 moves along with it.
  const pets::UserPetCache expected{
      {listed_pet("s2", "ready"), listed_pet("s1")},
      {{"s1", override_with_video("legacy-s1")}, {"s2", override_with_video("file-s2")}},
      "s1"};
  EXPECT_EQ(answer->account_uid, "uid-1");
  EXPECT_EQ(shown(answer->user_pet_cache), shown(expected));
  EXPECT_EQ(shown(on_disk()), shown(expected));
  ASSERT_TRUE(runtime(state).has_value());
  EXPECT_EQ(shown(runtime(state)->cache), shown(expected));

  const Settings stored = *current_settings(state);
  EXPECT_TRUE(stored.user_pets.empty());
  EXPECT_TRUE(stored.user_pet_overrides.empty());
  // The settings can no longer point at s1, which now belongs to the account, so the selection
  // falls to the local profile.
  EXPECT_EQ(stored.active_pet_id, "local-1");
  // Parsing the written file proves that the lists were emptied on disk too; otherwise the next
  // start would bring the legacy pets back.
  EXPECT_EQ(*parse_settings(test::read_text(f.settings_file())), stored);
  EXPECT_EQ(broadcasts(), 1U);
  EXPECT_EQ(window.syncs, 1);
}

TEST_F(UserPetCacheCommands, AFailedWriteDuringTheLegacyMoveLosesNothing) {
  const struct {
    const char* name;
    bool block_cache;    // the first write fails
    bool block_settings; // the second write fails
  } cases[] = {{"cache file", true, false}, {"settings file", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixture for each case keeps one case's blocked path and half-finished state out of the
    // other.
    AppFixture fixture;
    AppState& state = fixture.manage(settings_with_legacy_pets());
    const fs::path cache_dir = fixture.folders().config / "user_pets";
    if (c.block_cache) {
      // With a plain file at this path the folder cannot be created, so the account's cache has
      // nowhere to go.
      test::write_text(cache_dir, "a file where the folder belongs");
    }
    if (c.block_settings) {
      // A folder now stands where the settings file belongs. The entry inside it keeps it from
      // being removed or replaced the way an empty folder could be.
      fs::create_directories(fixture.settings_file() / "in-the-way");
    }

    auto answer = get_user_pet_cache(fixture.app(), state, window.requests(), "uid-1");
    ASSERT_FALSE(answer.ok());
    // Holds in both cases: the legacy lists may leave memory only after both files are written, or
    // a failure in between would lose them.
    EXPECT_EQ(*current_settings(state), settings_with_legacy_pets()) << "memory follows files";
    EXPECT_FALSE((**state.user_pet_cache.lock()).has_value());
    EXPECT_TRUE(fixture.emitter_.events().empty());

    // Once the writes go through, every legacy pet arrives, and only once.
    fs::remove_all(c.block_cache ? cache_dir : fixture.settings_file());
    // In the settings case the first attempt had already written the pets to the account's file,
    // so this retry meets them in both places and must not add them twice.
    auto retried = get_user_pet_cache(fixture.app(), state, window.requests(), "uid-1");
    ASSERT_TRUE(retried.ok()) << retried.error();
    const pets::UserPetCache expected{
        {listed_pet("s1"), listed_pet("s2")},
        {{"s1", override_with_video("legacy-s1")}, {"s2", override_with_video("legacy-s2")}},
        "s1"};
    EXPECT_EQ(shown(*pets::load_user_pet_cache_from_disk(fixture.app().folders(), "uid-1")),
              shown(expected));
    EXPECT_EQ(shown(retried->user_pet_cache), shown(expected));
    EXPECT_TRUE(current_settings(state)->user_pets.empty());
  }
}

// Account uid-2 has no active pet. Pet "a" comes first but is not ready, so the load picks "b" and
// writes that choice to the file as well.
TEST_F(UserPetCacheCommands, LoadingAnotherAccountReplacesTheRuntimeAndRecoversAnActivePet) {
  AppState& state = start();
  sign_in(state, {{listed_pet("old")}, {}, "old"}, "uid-1");
  ASSERT_TRUE(pets::persist_user_pet_cache_to_disk(
                  f.app().folders(), "uid-2", {{listed_pet("a"), listed_pet("b", "ready")}, {}, {}})
                  .ok());
  // Starts after the setup, so the captured lines come from the load alone.
  test::LogCapture log;

  auto answer = get_user_pet_cache(f.app(), state, window.requests(), "uid-2");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(runtime(state)->account_uid, "uid-2");
  EXPECT_EQ(runtime(state)->cache.active_pet_id, "b");
  EXPECT_EQ(on_disk("uid-2").active_pet_id, "b");
  // Choosing "b" is part of one write, so the generation moves once, from 0 to 1.
  EXPECT_EQ(recovery_generation(state), 1U);
  EXPECT_EQ(broadcasts(), 0U) << "nothing moved out of the settings";
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "[user-pet-cache] recovered missing activePetId with playable pet 'b'"}));
}

// The main window loads the account's cache again while downloads of its pet are published
// from another thread: no publication fails and none is lost, in memory or in the file.
TEST_F(UserPetCacheCommands, LoadingWhileAssetsArePublishedLosesNoPublication) {
  AppState& state = start();
  sign_in(state, {{listed_pet("p1")}, {}, "p1"});
  constexpr std::size_t kPublications = 40;
  std::vector<std::string> published_paths;
  for (std::size_t i = 0; i < kPublications; ++i) {
    // The names run from 00 to 39, so each publication can be told apart and a lost one shows as a
    // gap in the final list.
    published_paths.push_back(fmt::format("/pets/p1/keyed-videos/{:02}-idle.mov", i));
  }

  // Atomic because the publisher clears it while the loading loop below reads it.
  std::atomic<bool> publishing = true;
  // A plain vector is enough: the publisher alone touches it until the join, and the test reads it
  // only after that.
  std::vector<std::string> failures;
  std::thread publisher([&] {
    for (std::size_t i = 0; i < kPublications; ++i) {
      auto published =
          update_active_user_pet_cached_asset(f.app(), state, "uid-1", "p1", "transition_video",
                                              fmt::format("{:02}-idle", i), published_paths[i]);
      // Success without a value means that the pet was not found to publish to. That is a loss
      // too, so it is recorded like an error.
      if (!published.ok() || !published->has_value()) {
        failures.push_back(published.ok() ? "nothing published" : published.error());
      }
    }
    publishing = false;
  });
  int loads = 0;
  // The second condition forces at least one load even if the publisher finishes before the loop
  // is first tested.
  while (publishing || loads == 0) {
    auto loaded = get_user_pet_cache(f.app(), state, window.requests(), "uid-1");
    // Must stay an `EXPECT`: an `ASSERT` would return while the thread is still joinable, and
    // destroying a joinable `std::thread` ends the whole program.
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    ++loads;
  }
  publisher.join();

  EXPECT_EQ(failures, std::vector<std::string>{});
  // A missing override gives an empty list, so a lost one fails the comparison with readable
  // output instead of throwing.
  const auto videos_of = [](const pets::UserPetCache& cache) {
    const auto found = cache.user_pet_overrides.find("p1");
    return found == cache.user_pet_overrides.end() ? std::vector<std::string>{}
                                                   : found->second.generated_video_paths;
  };
  ASSERT_TRUE(runtime(state).has_value());
  // Comparing whole lists also checks the order and that no path was stored twice.
  EXPECT_EQ(videos_of(runtime(state)->cache), published_paths);
  EXPECT_EQ(videos_of(on_disk()), published_paths);
}

TEST_F(UserPetCacheCommands, LoadingFailsForABadUidOrAFailedSync) {
  AppState& state = start();
  // The uid selects the cache file, so one that could lead to another folder is refused before
  // anything is loaded.
  auto bad = get_user_pet_cache(f.app(), state, window.requests(), "../uid");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "uid contains invalid characters.");
  EXPECT_FALSE(runtime(state).has_value());

  window.fail_with = "pet window not found";
  // The sync comes after the load is installed and written, so its failure fails the command
  // without undoing either. The account had no file before, and the load creates one.
  auto unsynced = get_user_pet_cache(f.app(), state, window.requests(), "uid-1");
  ASSERT_FALSE(unsynced.ok());
  EXPECT_EQ(unsynced.error(), "pet window not found");
  EXPECT_TRUE(runtime(state).has_value()) << "the load stays installed";
  EXPECT_TRUE(fs::exists(cache_file()));
}

// The uid is trimmed and then compared exactly, so "UID-1" is another account. Being signed out
// and a blank uid each have their own error.
TEST_F(UserPetCacheCommands, SetUserPetsOnlyForTheSignedInAccount) {
  const struct {
    const char* name;
    bool signed_in;
    const char* uid;
    std::optional<std::string> error;
  } cases[] = {
      {"same uid with spaces", true, " uid-1 ", std::nullopt},
      {"other letter case", true, "UID-1", "uid does not match the currently signed-in user."},
      {"another account", true, "uid-2", "uid does not match the currently signed-in user."},
      {"signed out", false, "uid-1", "Not signed in; cannot refresh the pet list."},
      {"blank uid", true, "  ", "uid cannot be empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture fixture;
    AppState& state = fixture.manage(Settings{});
    // Placed in memory only, never written. That is why the missing "user_pets" folder further
    // down proves that a refused call wrote nothing.
    const pets::UserPetCache before{{listed_pet("p1")}, {{"p1", {}}}, "p1"};
    if (c.signed_in) {
      **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", before};
    }

    auto answer = set_user_pets(fixture.app(), state, window.requests(), c.uid,
                                {listed_pet("p2"), listed_pet("p3", "ready")});
    const auto loaded = **state.user_pet_cache.lock();
    if (c.error) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), *c.error);
      // A refused call neither signs anyone in nor out.
      EXPECT_EQ(loaded.has_value(), c.signed_in);
      if (loaded) {
        EXPECT_EQ(shown(loaded->cache), shown(before));
      }
      EXPECT_FALSE(fs::exists(fixture.folders().config / "user_pets"));
      EXPECT_TRUE(fixture.emitter_.events().empty());
      continue;
    }
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The new list replaces the old one whole. p1 is gone, so its override goes with it, and the
    // selection moves to p3, the ready pet, although p2 comes first.
    const pets::UserPetCache expected{{listed_pet("p2"), listed_pet("p3", "ready")}, {}, "p3"};
    EXPECT_EQ(shown(loaded->cache), shown(expected));
    EXPECT_EQ(shown(answer->user_pet_cache), shown(expected));
    EXPECT_EQ(fixture.emitter_.events().size(), 1U);
  }
}

// Unlike loading or switching, this command treats a failed sync as a log line and still answers
// with success. The empty list also clears the selection.
TEST_F(UserPetCacheCommands, SetUserPetsLogsAFailedSyncAndSucceeds) {
  AppState& state = start();
  sign_in(state, {{listed_pet("p1")}, {}, "p1"});
  window.fail_with = "pet panel not found";
  test::LogCapture log;

  auto answer = set_user_pets(f.app(), state, window.requests(), "uid-1", {});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(shown(on_disk()), shown(pets::UserPetCache{}));
  EXPECT_EQ(broadcasts(), 1U);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[user-pet-cache] failed to sync pet window "
                                                   "visibility: pet panel not found"}));
}

TEST_F(UserPetCacheCommands, SwitchingNeedsAListedPet) {
  const struct {
    const char* name;
    const char* server_id;
    std::optional<std::string> error;
  } cases[] = {
      {"listed, with spaces", "  p2\t", std::nullopt},
      {"not listed", "p9", "Cannot switch pet: user pet 'p9' is unavailable."},
      {"blank", " \n", "serverId cannot be empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture fixture;
    AppState& state = fixture.manage(Settings{});
    // p1 is ready and p2 is not, so the accepted case shows that being listed is all a switch asks
    // for.
    const pets::UserPetCache before{{listed_pet("p1", "ready"), listed_pet("p2")}, {}, "p1"};
    ASSERT_TRUE(
        pets::persist_user_pet_cache_to_disk(fixture.app().folders(), "uid-1", before).ok());
    **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", before};
    FakePetWindow pet_window;

    auto answer = switch_active_user_pet(fixture.app(), state, pet_window.requests(), c.server_id);
    const auto stored = *pets::load_user_pet_cache_from_disk(fixture.app().folders(), "uid-1");
    if (c.error) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), *c.error);
      // Read back from disk, since a refused switch must leave the file alone as well as the
      // window.
      EXPECT_EQ(shown(stored), shown(before));
      EXPECT_EQ(pet_window.shows, 0);
      EXPECT_TRUE(fixture.emitter_.events().empty());
      continue;
    }
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(stored.active_pet_id, "p2") << "not ready, still switched";
    EXPECT_EQ(answer->user_pet_cache->active_pet_id, "p2");
    EXPECT_EQ(pet_window.shows, 1);
    EXPECT_EQ(fixture.emitter_.events().size(), 1U);
  }
}

// Showing the pet may fail after the new selection is in the file and in memory and has been
// broadcast. The caller gets the error, yet p2 stays selected.
TEST_F(UserPetCacheCommands, ASwitchThatCannotShowThePetStaysWritten) {
  AppState& state = start();
  sign_in(state, {{listed_pet("p1"), listed_pet("p2")}, {}, "p1"});
  window.fail_with = "pet window not found";
  auto answer = switch_active_user_pet(f.app(), state, window.requests(), "p2");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "pet window not found");
  EXPECT_EQ(on_disk().active_pet_id, "p2");
  EXPECT_EQ(runtime(state)->cache.active_pet_id, "p2");
  EXPECT_EQ(broadcasts(), 1U);
}

// Deleting removes the pet, its override and the selection together. p2 is ready but is not chosen
// in its place, unlike a load, which picks a playable pet when none is active.
TEST_F(UserPetCacheCommands, DeletingForgetsThePetItsOverrideAndTheSelection) {
  AppState& state = start();
  sign_in(state, {{listed_pet("p1", "ready"), listed_pet("p2", "ready")},
                  {{"p1", override_with_video("x")}, {"p2", override_with_video("y")}},
                  "p1"});
  window.fail_with = "pet window not found";

  auto answer = delete_user_pet_local(f.app(), state, window.requests(), " p1 ");
  ASSERT_FALSE(answer.ok()) << "a failed sync fails the command";
  const pets::UserPetCache expected{
      {listed_pet("p2", "ready")}, {{"p2", override_with_video("y")}}, std::nullopt};
  EXPECT_EQ(shown(on_disk()), shown(expected)) << "the deletion stays, and no other pet is chosen";
  EXPECT_EQ(shown(runtime(state)->cache), shown(expected));
  // With a failed sync this command sends no broadcast, whereas clearing the cache broadcasts even
  // then.
  EXPECT_EQ(broadcasts(), 0U);

  // The window works again from here, so the next error can only come from the blank id.
  window.fail_with.reset();
  auto blank = delete_user_pet_local(f.app(), state, window.requests(), "");
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error(), "serverId cannot be empty.");
}

TEST_F(UserPetCacheCommands, SavingAnOverrideStoresItOnlyForAListedPet) {
  AppState& state = start();
  sign_in(state, {{listed_pet("p1")}, {}, "p1"});
  // The file has to exist in the pet's own folder, or the save would be refused for its media
  // before the listing matters.
  const fs::path video = *pets::pet_assets_dir(f.app().folders(), "p1") / "current-pet.mp4";
  fs::create_directories(video.parent_path());
  test::write_text(video, "video");
  pets::UserPetOverride given = override_with_video(video.string());
  given.play_preference = 7.0; // out of range: stored in its validated form

  auto listed = save_user_pet_override(f.app(), state, " p1 ", given);
  ASSERT_TRUE(listed.ok()) << listed.error();
  const auto stored = on_disk().user_pet_overrides;
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored.at("p1"), pets::validate_user_pet_override(given));
  // Guards the comparison above: if validation let 7.0 through unchanged, both sides would still
  // be equal.
  EXPECT_NE(stored.at("p1").play_preference, 7.0);

  // Taken after the first save, so the check below measures the second save alone.
  const std::uint64_t generation = recovery_generation(state);
  // An id that is not listed is no error. The call succeeds and the stored overrides stay as they
  // were.
  auto unlisted = save_user_pet_override(f.app(), state, "p9", given);
  ASSERT_TRUE(unlisted.ok()) << unlisted.error();
  EXPECT_EQ(on_disk().user_pet_overrides, stored);
  EXPECT_EQ(recovery_generation(state), generation + 1) << "the write still happens";
  EXPECT_EQ(broadcasts(), 0U);
  EXPECT_EQ(window.syncs, 0);
}

// Runs each of the four cases against each of the four path fields, with a new fixture every time,
// so a field left out of the check fails under its own trace.
TEST_F(UserPetCacheCommands, AnOverridesMediaMustBeFilesInThePetsOwnFolder) {
  const struct {
    const char* name;
    bool link_out; // the path inside the folder is a link to a file outside it
    bool folder;   // the path inside the folder is a folder
    bool outside;  // the path is the file outside
    bool accepted;
  } cases[] = {
      {"a file in the folder", false, false, false, true},
      {"a file elsewhere", false, false, true, false},
      {"a link that leads out", true, false, false, false},
      {"a folder", false, true, false, false},
  };
  // Each of the override's path fields is checked.
  const std::function<void(pets::UserPetOverride&, std::string)> fields[] = {
      [](pets::UserPetOverride& o, std::string p) { o.source_photo_paths = {std::move(p)}; },
      [](pets::UserPetOverride& o, std::string p) { o.generated_image_paths = {std::move(p)}; },
      [](pets::UserPetOverride& o, std::string p) { o.generated_video_paths = {std::move(p)}; },
      [](pets::UserPetOverride& o, std::string p) { o.pet_video_path = std::move(p); },
  };
  for (const auto& c : cases) {
    for (std::size_t field = 0; field < std::size(fields); ++field) {
      SCOPED_TRACE(std::string(c.name) + ", field " + std::to_string(field));
      AppFixture fixture;
      AppState& state = fixture.manage(Settings{});
      const pets::UserPetCache before{{listed_pet("p1")}, {}, "p1"};
      ASSERT_TRUE(
          pets::persist_user_pet_cache_to_disk(fixture.app().folders(), "uid-1", before).ok());
      **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", before};
      // The outside file really exists, so it can be refused only for where it is, not for being
      // absent.
      const fs::path outside = fixture.dir_ / "picked.mp4";
      test::write_text(outside, "video");
      fs::path path = *pets::pet_assets_dir(fixture.app().folders(), "p1") / "media" / "a.mp4";
      // Creates only the parent; what stands at the path itself depends on the case.
      fs::create_directories(path.parent_path());
      if (c.outside) {
        path = outside;
      } else if (c.link_out) {
        // The path reads as if it were inside the folder, so comparing path texts alone would
        // accept it. The link has to be resolved first.
        fs::create_symlink(outside, path);
      } else if (c.folder) {
        fs::create_directories(path);
      } else {
        test::write_text(path, "video");
      }
      pets::UserPetOverride given;
      fields[field](given, path.string());

      auto answer = save_user_pet_override(fixture.app(), state, "p1", given);
      const auto stored = *pets::load_user_pet_cache_from_disk(fixture.app().folders(), "uid-1");
      if (c.accepted) {
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(stored.user_pet_overrides.at("p1"), given);
        continue;
      }
      ASSERT_FALSE(answer.ok());
      // The message names the path as it was given, not the target that a link leads to.
      EXPECT_EQ(answer.error(),
                "Pet media must be a file in the pet's own folder: " + path.string());
      EXPECT_EQ(shown(stored), shown(before));
      EXPECT_EQ(shown((**state.user_pet_cache.lock())->cache), shown(before));
    }
  }
}

// Signing out forgets the account in memory but keeps its file, so the pets are there at the next
// sign-in.
TEST_F(UserPetCacheCommands, ClearingDropsTheRuntimeAndKeepsTheFile) {
  AppState& state = start();
  sign_in(state, {{listed_pet("p1")}, {}, "p1"});
  window.fail_with = "pet window not found";

  auto answer = clear_active_user_pet_cache(f.app(), state, window.requests());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "pet window not found");
  EXPECT_FALSE(runtime(state).has_value());
  EXPECT_TRUE(fs::exists(cache_file()));
  EXPECT_EQ(broadcasts(), 1U) << "broadcast whatever the sync said";

  window.fail_with.reset();
  // Clearing with nobody signed in still succeeds and broadcasts again, which brings the count to
  // 2.
  auto signed_out = clear_active_user_pet_cache(f.app(), state, window.requests());
  ASSERT_TRUE(signed_out.ok()) << signed_out.error();
  EXPECT_FALSE(signed_out->account_uid.has_value());
  EXPECT_FALSE(signed_out->user_pet_cache.has_value());
  EXPECT_EQ(broadcasts(), 2U);
}

// Two windows load the session's cache: one that hears of a sign-out late must neither bring
// the account back nor write its file again.
TEST_F(UserPetCacheCommands, ALateLoadFromAnotherWindowCannotBringBackASignedOutAccount) {
  // The last argument of these calls is the label of the calling window. "main" is the session's
  // window: its clear marks an account as signed out, and its load lifts that mark.
  AppState& state = start();
  ASSERT_TRUE(get_user_pet_cache(f.app(), state, window.requests(), "uid-1", "main").ok());
  ASSERT_TRUE(clear_active_user_pet_cache(f.app(), state, window.requests(), "main").ok());
  // With the file gone, a late load that wrote it again would be noticed below.
  fs::remove(cache_file());

  for (const char* late : {"pet", "screensaver"}) {
    // The padded uid checks that the refusal compares the trimmed form, so spaces cannot get a
    // signed-out account loaded.
    auto refused = get_user_pet_cache(f.app(), state, window.requests(), " uid-1 ", late);
    ASSERT_FALSE(refused.ok()) << late;
    EXPECT_EQ(refused.error(), kSignedOutAccount);
  }
  EXPECT_FALSE(runtime(state).has_value());
  EXPECT_FALSE(fs::exists(cache_file())) << "the file is not written again";

  // Another account, never signed out here, loads from any window as before.
  ASSERT_TRUE(get_user_pet_cache(f.app(), state, window.requests(), "uid-2", "pet").ok());
  EXPECT_EQ(runtime(state)->account_uid, "uid-2");
  // A clear from a window that is not the session's signs nobody out.
  ASSERT_TRUE(clear_active_user_pet_cache(f.app(), state, window.requests(), "pet").ok());
  ASSERT_TRUE(get_user_pet_cache(f.app(), state, window.requests(), "uid-2", "pet").ok());

  // Signing the first account in again goes through the session window; then every window
  // follows it.
  ASSERT_TRUE(get_user_pet_cache(f.app(), state, window.requests(), "uid-1", "main").ok());
  ASSERT_TRUE(get_user_pet_cache(f.app(), state, window.requests(), "uid-1", "pet").ok());
  EXPECT_EQ(runtime(state)->account_uid, "uid-1");
}

// The recovery lock must be found usable before the runtime is dropped; otherwise this failure
// would leave the account half signed out. No event may go out either.
TEST_F(UserPetCacheCommands, ClearingWithAPoisonedRecoveryChangesNothing) {
  AppState& state = start();
  sign_in(state, {{listed_pet("p1")}, {}, "p1"});
  poison(state.pet_bootstrap_recovery);
  auto answer = clear_active_user_pet_cache(f.app(), state, window.requests());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), core::kPoisonedLock);
  EXPECT_TRUE(runtime(state).has_value());
  EXPECT_TRUE(f.emitter_.events().empty());
}

TEST_F(UserPetCacheCommands, OnlyTheWindowsThatFollowTheAccountReachThem) {
  // The returned state is not needed, but the commands look for it in the app, so it has to be
  // managed first.
  start();
  // Runs nothing by itself, so the test decides when a command's body is executed.
  core::ManualExecutor runtime_pool;
  commands::Dispatcher dispatcher(f.app(), runtime_pool, commands::command_table());
  ASSERT_TRUE(commands::bind_user_pet_cache_commands(dispatcher).ok());
  // `dispatch` may only queue the work, so `run_all` has to come before `reply` is read. The
  // callback writes to a local by reference, which holds because the pool is drained before the
  // lambda returns.
  auto call = [&](const char* window_label, const char* name, const char* body) {
    std::optional<commands::Reply> reply;
    dispatcher.dispatch({name, window_label, body}, [&](commands::Reply r) { reply = r; });
    runtime_pool.run_all();
    return reply.value_or(commands::Reply{});
  };

  const commands::Reply from_ask = call("ask", "get_user_pet_cache", R"({"uid":"uid-1"})");
  EXPECT_FALSE(from_ask.ok);
  // The raw strings need the `x` delimiter because the message itself contains a closing
  // parenthesis followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(from_ask.json, R"x("Command get_user_pet_cache is only available to the main, pet, )x"
                           R"x(screensaver windows (called from ask)")x");
  EXPECT_FALSE(fs::exists(cache_file())) << "refused before the body ran";

  // The pet window loads the session's cache itself; changing it stays the main window's.
  const commands::Reply from_pet = call("pet", "get_user_pet_cache", R"({"uid":"uid-1"})");
  ASSERT_TRUE(from_pet.ok) << from_pet.json;

  // The pet window has already loaded this account, so this also shows that a second window can
  // load it again.
  const commands::Reply from_main = call("main", "get_user_pet_cache", R"({"uid":"uid-1"})");
  ASSERT_TRUE(from_main.ok) << from_main.json;
  // Only the beginning is compared, so the test does not depend on the content of the settings.
  EXPECT_TRUE(from_main.json.starts_with(R"({"accountUid":"uid-1","settings":{)"))
      << from_main.json;

  const commands::Reply pets_set = call("main", "set_user_pets",
                                        R"({"uid":"uid-1","pets":[{"serverId":"p1","name":"A",
                                            "updatedAt":"2024-01-01T00:00:00Z"}]})");
  ASSERT_TRUE(pets_set.ok) << pets_set.json;
  // The list sent as JSON has reached the account's file, which shows that the arguments were
  // parsed and passed on.
  EXPECT_EQ(on_disk().user_pets.size(), 1U);
  // p1 is listed by now, so the refusal rests on the window alone and not on the pet.
  const commands::Reply switch_from_pet =
      call("pet", "switch_active_user_pet", R"({"serverId":"p1"})");
  EXPECT_EQ(switch_from_pet.json, R"x("Command switch_active_user_pet is only available to )x"
                                  R"x(the main window (called from pet)")x");

  const commands::Reply bad_override =
      call("main", "save_user_pet_override", R"({"serverId":"p1","petOverride":null})");
  EXPECT_FALSE(bad_override.ok);
  // Looks for the part that names the argument and the command; the rest of the message may change
  // freely.
  EXPECT_NE(bad_override.json.find("invalid args `petOverride` for command "
                                   "`save_user_pet_override`"),
            std::string::npos)
      << bad_override.json;
}

} // namespace
} // namespace zorlan::app
