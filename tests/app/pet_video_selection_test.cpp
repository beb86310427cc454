// Choosing a video for the active account pet and going back to its generated media.

#include "app/pet_video_selection.h"
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "pets/pet_paths.h"
#include "pets/user_pet_cache_file.h"
#include "support/app_fixture.h"
#include "support/listed_pet.h"
#include "support/media_sample.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;
using test::AppFixture;

using test::listed_pet;

// Compares caches by the text their file would hold, which also makes a mismatch readable in the
// test output.
std::string shown(const pets::UserPetCache& cache) {
  return pets::user_pet_cache_file_text(cache);
}

// Every show succeeds and is counted. The callback captures `this`, so the counter must outlive
// the requests.
struct ShowCounter {
  int shows = 0;
  PetWindowRequests requests() {
    return {{}, [this](const App&) {
              ++shows;
              return core::Status{};
            }};
  }
};

// The shared setup puts the same cache on disk and in memory, so a test can tell whether a command
// updated both.
class PetVideoSelection : public ::testing::Test {
protected:
  // Signed in with s1 active and the pet switched off.
  AppState& start(pets::UserPetCache cache = {{listed_pet("s1"), listed_pet("s2")}, {}, "s1"}) {
    Settings settings;
    settings.pet_enabled = false;
    AppState& state = f.manage(settings);
    // Written first, because memory is then filled with the value this call returns and not with
    // the argument; both sides start out equal.
    auto written = pets::persist_user_pet_cache_to_disk(f.app().folders(), "uid-1", cache);
    EXPECT_TRUE(written.ok()) << written.error();
    **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", *written};
    return state;
  }
  std::string picked(const std::string& name, const std::string& text = "video") {
    fs::create_directories(f.dir_ / "picked");
    test::write_text(f.dir_ / "picked" / name, test::media_sample_for(name, text));
    return (f.dir_ / "picked" / name).string();
  }
  // Only works out the path. The folder does not exist until an import or a test creates it.
  fs::path folder(const std::string& pet_id = "s1") {
    return *pets::pet_assets_dir(f.app().folders(), pet_id);
  }
  pets::UserPetCache on_disk() {
    return *pets::load_user_pet_cache_from_disk(f.app().folders(), "uid-1");
  }
  // Keeps the order in which the events were sent and leaves out other kinds.
  std::vector<test::EmittedEvent> broadcasts() {
    std::vector<test::EmittedEvent> out;
    for (const auto& e : f.emitter_.events()) {
      if (e.event == "settings://changed") {
        out.push_back(e);
      }
    }
    return out;
  }

  AppFixture f;
  ShowCounter window;
};

// An import copies the file, switches the pet on, records the copy in the pet's override, then
// broadcasts and shows the window. The broadcast must come after the record, or pages would
// receive settings without the new video.
TEST_F(PetVideoSelection, ImportCopiesRecordsTurnsThePetOnAndThenAnnounces) {
  AppState& state = start();
  // The copy keeps neither the name nor the case of the extension: Clip.MP4 becomes
  // current-pet.mp4. The blanks and the newline around the path are trimmed.
  const std::string chosen = picked("Clip.MP4", "mp4 bytes");

  auto answer = import_pet_video_path(f.app(), state, window.requests(), "  " + chosen + "\n");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const fs::path copy = folder() / "current-pet.mp4";
  EXPECT_EQ(test::read_text(copy), test::media_sample("mp4", "mp4 bytes"));
  pets::UserPetOverride expected; // made from the defaults, with only the video
  expected.pet_video_path = copy.string();
  EXPECT_EQ(on_disk().user_pet_overrides.at("s1"), expected);
  // Memory must match the file after the import, not just the file be right.
  EXPECT_EQ(shown((**state.user_pet_cache.lock())->cache), shown(on_disk()));
  EXPECT_TRUE(current_settings(state)->pet_enabled);
  EXPECT_TRUE(parse_settings(test::read_text(f.settings_file()))->pet_enabled);
  EXPECT_EQ(f.tray_.calls, 1);
  EXPECT_EQ(window.shows, 1);

  const auto sent = broadcasts();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_NE(sent[0].payload.find("\"petVideoPath\":\"" + copy.string() + "\""), std::string::npos)
      << "the broadcast already holds the video: " << sent[0].payload;
  // The pages and the caller get the same content.
  EXPECT_EQ(sent[0].payload, to_json(*answer));
}

// The link leads to a real, writable folder, so without a check the copy would land outside the
// pets folder. The check has to come before the copy, which is why the target must still be empty.
TEST_F(PetVideoSelection, ALinkPlantedForThePetFolderIsRefusedAndNothingIsCopiedThrough) {
  AppState& state = start();
  const fs::path outside = f.dir_ / "outside";
  fs::create_directories(outside);
  // Only the last part of the path is a link; its parent is an ordinary folder.
  fs::create_directories(folder().parent_path());
  fs::create_symlink(outside, folder());

  auto answer = import_pet_video_path(f.app(), state, window.requests(), picked("clip.mp4"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), folder().string() + " is a link, not a folder");
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(on_disk().user_pet_overrides.contains("s1"));
}

// The name is split as std::filesystem does it: "clip." has the extension ".", which is the wrong
// type, while ".mp4" is a name without an extension. A folder is reported as not found, just like
// a missing file.
TEST_F(PetVideoSelection, ABadChoiceChangesNothing) {
  const struct {
    const char* name;
    const char* file; // nullptr: missing
    bool folder;
    const char* error; // nullptr: "Pet video not found: {path}"
  } cases[] = {
      {"avi", "clip.avi", false, "Pet video must be a .mov, .mp4, or .webm file."},
      {"a trailing dot", "clip.", false, "Pet video must be a .mov, .mp4, or .webm file."},
      {"no dot", "clip", false, "Pet video must have a file extension."},
      {"a leading dot only", ".mp4", false, "Pet video must have a file extension."},
      {"missing", nullptr, false, nullptr},
      {"a folder", "clip.mp4", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture fixture;
    Settings settings;
    settings.pet_enabled = false;
    AppState& state = fixture.manage(settings);
    const pets::UserPetCache before{{listed_pet("s1")}, {}, "s1"};
    **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", before};
    fs::create_directories(fixture.dir_ / "picked");
    // The missing file is called gone.mp4, so its extension is accepted and only its absence can
    // cause the error.
    const fs::path path = fixture.dir_ / "picked" / (c.file != nullptr ? c.file : "gone.mp4");
    if (c.folder) {
      fs::create_directories(path);
    } else if (c.file != nullptr) {
      test::write_text(path, test::media_sample_for(path, "video"));
    }

    auto answer = import_pet_video_path(fixture.app(), state, window.requests(), path.string());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(),
              c.error != nullptr ? std::string(c.error) : "Pet video not found: " + path.string());
    // Even the pets folder is absent, so the choice is refused before anything is prepared for a
    // copy.
    EXPECT_FALSE(fs::exists(fixture.folders().data / "pets"));
    EXPECT_FALSE(current_settings(state)->pet_enabled);
    EXPECT_EQ(shown((**state.user_pet_cache.lock())->cache), shown(before));
    EXPECT_TRUE(fixture.emitter_.events().empty());
  }
}

// With a local pet active and no active pet in the account's cache, there is nothing to attach a
// video to. The import stops before copying or switching the pet on.
TEST_F(PetVideoSelection, ALocalActivePetGetsNoVideo) {
  AppState& state = start({{listed_pet("s1")}, {}, std::nullopt});
  ASSERT_TRUE(update_settings(f.app(), state, [](Settings& s) { s.active_pet_id = "local-1"; }));
  // Counted after the settings update above, so that a broadcast from that update is not blamed on
  // the import.
  const std::size_t sent = broadcasts().size();
  auto answer = import_pet_video_path(f.app(), state, window.requests(), picked("clip.mp4"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "No account pet is currently selected.");
  EXPECT_FALSE(fs::exists(f.folders().data / "pets"));
  EXPECT_EQ(broadcasts().size(), sent);
  EXPECT_FALSE(current_settings(state)->pet_enabled);
}

// The copy's name depends only on the extension, so a .mov and a .mp4 lie side by side and the
// record decides which one is used. An earlier copy with another extension is not removed.
TEST_F(PetVideoSelection, ALaterImportKeepsTheEarlierCopyAndRecordsTheLatest) {
  AppState& state = start();
  ASSERT_TRUE(import_pet_video_path(f.app(), state, window.requests(), picked("a.mov", "mov")));
  ASSERT_TRUE(import_pet_video_path(f.app(), state, window.requests(), picked("b.mp4", "mp4")));
  EXPECT_EQ(test::read_text(folder() / "current-pet.mov"), test::media_sample("mov", "mov"));
  EXPECT_EQ(test::read_text(folder() / "current-pet.mp4"), test::media_sample("mp4", "mp4"));
  EXPECT_EQ(on_disk().user_pet_overrides.at("s1").pet_video_path,
            (folder() / "current-pet.mp4").string());

  // Choosing the pet's own copy again leaves it whole, and it stays recorded.
  ASSERT_TRUE(import_pet_video_path(f.app(), state, window.requests(),
                                    (folder() / "current-pet.mp4").string()));
  // Source and target were the same file in the last import, so a plain copy that emptied its
  // target first would have destroyed the video.
  EXPECT_EQ(test::read_text(folder() / "current-pet.mp4"), test::media_sample("mp4", "mp4"));
  EXPECT_EQ(on_disk().user_pet_overrides.at("s1").pet_video_path,
            (folder() / "current-pet.mp4").string());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"current-pet.mov", "current-pet.mp4"}))
      << "no temporary file is left behind";
}

// The pet is switched on before the video is recorded, and that change stays when recording fails.
// The pages must still hear of it, so one broadcast goes out, but the window is not shown.
TEST_F(PetVideoSelection, AFailedRecordStillAnnouncesThePetTurnedOn) {
  AppState& state = start();
  // The account's file cannot be replaced: a folder with content stands where it goes.
  const fs::path cache_file = *pets::user_pet_cache_path(f.app().folders(), "uid-1");
  // The setup wrote a real file here, which has to go before a folder can take its place.
  fs::remove(cache_file);
  fs::create_directories(cache_file / "in-the-way");

  auto answer = import_pet_video_path(f.app(), state, window.requests(), picked("clip.webm"));
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(fs::exists(folder() / "current-pet.webm")) << "the copy stays";
  // Memory must not run ahead of the file: an override that could not be saved is not kept.
  EXPECT_FALSE((**state.user_pet_cache.lock())->cache.user_pet_overrides.contains("s1"));
  EXPECT_TRUE(current_settings(state)->pet_enabled);
  EXPECT_EQ(broadcasts().size(), 1U);
  EXPECT_EQ(window.shows, 0);
}

// Going back to the generated media clears only the video path in the override. Unlike an import,
// it changes no settings and sends no broadcast, yet it still shows the window.
TEST_F(PetVideoSelection, TheDefaultVideoDropsOnlyTheRecord) {
  const struct {
    const char* name;
    bool has_override;
  } cases[] = {{"with an override", true}, {"without an override", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture fixture;
    AppState& state = fixture.manage(Settings{});
    // The meal time is there to prove that the rest of the override survives when the video path
    // is cleared.
    pets::UserPetOverride existing;
    existing.meal_times = {"07:15"};
    existing.pet_video_path = "/pets/s1/current-pet.mp4";
    pets::UserPetCache before{{listed_pet("s1")}, {}, "s1"};
    if (c.has_override) {
      before.user_pet_overrides.emplace("s1", existing);
    }
    **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", before};
    // The cache was placed in memory only, so this file exists later only if the command wrote it.
    const fs::path cache_file = *pets::user_pet_cache_path(fixture.app().folders(), "uid-1");
    const Settings settings = *current_settings(state);
    // Made anew for each case, so each one expects exactly one show.
    ShowCounter shown_window;

    auto answer = use_default_pet_video(fixture.app(), state, shown_window.requests());
    ASSERT_TRUE(answer.ok()) << answer.error();
    ASSERT_TRUE(fs::exists(cache_file)) << "the file is written either way";
    const auto stored = *pets::load_user_pet_cache_from_disk(fixture.app().folders(), "uid-1");
    if (c.has_override) {
      pets::UserPetOverride expected = existing;
      expected.pet_video_path.reset();
      EXPECT_EQ(stored.user_pet_overrides.at("s1"), pets::validate_user_pet_override(expected));
    } else {
      EXPECT_TRUE(stored.user_pet_overrides.empty()) << "no override is created";
    }
    EXPECT_EQ(shown((**state.user_pet_cache.lock())->cache), shown(stored));
    EXPECT_EQ(*current_settings(state), settings);
    EXPECT_TRUE(fixture.emitter_.events().empty());
    EXPECT_EQ(shown_window.shows, 1);
  }
}

// The account cache is never filled here, so the command stops with an error before the window is
// shown.
TEST_F(PetVideoSelection, TheDefaultVideoNeedsAnAccountPet) {
  AppFixture fixture;
  AppState& state = fixture.manage(Settings{});
  auto answer = use_default_pet_video(fixture.app(), state, window.requests());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "No account pet is currently selected.");
  EXPECT_EQ(window.shows, 0);
}

} // namespace
} // namespace zorlan::app
