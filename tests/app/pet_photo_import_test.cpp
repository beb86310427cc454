// Importing photos into an account pet's folder and override, against real files.

#include "app/pet_photo_import.h"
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

// Counts from 1: a count of 2 gives "-1.jpg" and "-2.jpg" after a prefix ending in a dash, and 0
// gives an empty list. The paths needn't exist, as the tests use them only as entries a pet
// already holds.
std::vector<std::string> numbered(const char* prefix, int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) {
    out.push_back(prefix + std::to_string(i) + ".jpg");
  }
  return out;
}

// Compares caches through the text of their file, so a failed check prints something readable.
std::string shown(const pets::UserPetCache& cache) {
  return pets::user_pet_cache_file_text(cache);
}

// Works on real files in three places: picked photos in a folder of their own, copies in the pet's
// folder, and the saved cache. The tests compare the last two with what memory and the answer say.
class PetPhotoImport : public ::testing::Test {
protected:
  // No cache means signed out. Otherwise memory gets what the write returned, so it starts out
  // equal to the file.
  AppState& start(std::optional<pets::UserPetCache> cache) {
    AppState& state = f.manage(Settings{});
    if (cache) {
      auto written = pets::persist_user_pet_cache_to_disk(f.app().folders(), "uid-1", *cache);
      EXPECT_TRUE(written.ok()) << written.error();
      **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", *written};
    }
    return state;
  }
  // Writes contents that suit the extension in the name, because the import refuses a photo whose
  // bytes are of another format. Each call returns the path as text, as a file dialog would.
  std::string picked(const std::string& name, const std::string& text = "photo") {
    fs::create_directories(f.dir_ / "picked");
    test::write_text(f.dir_ / "picked" / name, test::media_sample_for(name, text));
    return (f.dir_ / "picked" / name).string();
  }
  fs::path photos(const std::string& pet_id) {
    return *pets::pet_assets_dir(f.app().folders(), pet_id) / "source-photos";
  }
  // A folder that was never made gives an empty list, so a test can compare names without first
  // checking that it exists.
  std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder)) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
      }
    }
    std::ranges::sort(names);
    return names;
  }
  // Loads anew on each call, so it shows what was saved and never a copy kept in memory.
  pets::UserPetCache on_disk() {
    return *pets::load_user_pet_cache_from_disk(f.app().folders(), "uid-1");
  }
  pets::UserPetCache in_memory(AppState& state) { return (**state.user_pet_cache.lock())->cache; }

  AppFixture f;
};

TEST_F(PetPhotoImport, OnlyThePhotosThatFitAreCopiedAndAppended) {
  pets::UserPetOverride existing;
  // With five photos held and a limit of eight, 8 - 5 = 3 places are free for the six paths
  // offered below.
  existing.source_photo_paths = numbered("/old/photo-", 5);
  AppState& state =
      start(pets::UserPetCache{{listed_pet("s1"), listed_pet("s2")}, {{"s1", existing}}, "s1"});
  // The first name has an upper-case extension that must be lowered in the copy, and the second
  // path has spaces around it that must be trimmed before the file is opened.
  const std::vector<std::string> paths{picked("a.JPG", "a"),  "  " + picked("b.png", "b") + " ",
                                       picked("c.webp", "c"), picked("d.heic"),
                                       picked("e.heif"),      picked("f.jpeg")};

  auto answer = import_pet_photos(f.app(), state, paths, std::nullopt);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The copies are named after the app's clock, which the fixture controls, plus a counter from 1.
  // Reading the same clock here gives the exact names.
  const std::string stamp = "source-photo-" + std::to_string(f.clock_.wall_ms());
  const std::vector<std::string> names{stamp + "-1.jpg", stamp + "-2.png", stamp + "-3.webp"};
  EXPECT_EQ(files_in(photos("s1")), names) << "only the first three fit";
  EXPECT_EQ(test::read_text(photos("s1") / names[1]), test::media_sample("png", "b"));
  // The photos held before stay in front and the copies follow in the order they were picked.
  std::vector<std::string> expected = numbered("/old/photo-", 5);
  for (const auto& name : names) {
    expected.push_back((photos("s1") / name).string());
  }
  const pets::UserPetOverride stored = on_disk().user_pet_overrides.at("s1");
  EXPECT_EQ(stored.source_photo_paths, expected);
  // The file, the memory and the answer must all show the same cache. A difference would bring
  // back an older list at the next start or show it on the page.
  EXPECT_EQ(shown(in_memory(state)), shown(on_disk()));
  EXPECT_EQ(shown(*answer->user_pet_cache), shown(on_disk()));
  EXPECT_TRUE(f.emitter_.events().empty()) << "the answer carries the new state";
}

TEST_F(PetPhotoImport, AServerIdPicksThePetAndIsTrimmed) {
  AppState& state = start(pets::UserPetCache{{listed_pet("s1"), listed_pet("s2")}, {}, "s1"});
  auto answer = import_pet_photos(f.app(), state, {picked("a.png")}, " s2\t");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto overrides = on_disk().user_pet_overrides;
  // s1 is active but must get no override, since the id given names s2.
  EXPECT_FALSE(overrides.contains("s1"));
  pets::UserPetOverride expected; // made from the defaults
  expected.source_photo_paths = {
      (photos("s2") / ("source-photo-" + std::to_string(f.clock_.wall_ms()) + "-1.png")).string()};
  // Compares the whole override, so an import that set anything besides the photos of a pet
  // without one would fail here.
  EXPECT_EQ(overrides.at("s2"), expected);

  auto blank = import_pet_photos(f.app(), state, {picked("b.png")}, "  ");
  ASSERT_TRUE(blank.ok()) << blank.error();
  EXPECT_TRUE(on_disk().user_pet_overrides.contains("s1")) << "a blank id means the active pet";
}

// "nobody" is no known pet and no account is loaded, yet the call succeeds: an empty list returns
// before the pet is looked up, and no folder is made.
TEST_F(PetPhotoImport, NoPathsAnswerTheCurrentStateWithoutAnyCheck) {
  AppState& state = start(std::nullopt);
  auto answer = import_pet_photos(f.app(), state, {}, "nobody");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_FALSE(answer->account_uid.has_value());
  EXPECT_FALSE(fs::exists(f.folders().data / "pets"));
}

// Files are copied one after the other in the given order, and the cache changes only after the
// last. With "a.jpg" and "noext" the first copy is already on disk when the second path fails, so
// one file stays while no override mentions it. A refusal that concerns the pet or the limit comes
// before the first copy and leaves none.
TEST_F(PetPhotoImport, AFailedImportLeavesTheCacheAsItWas) {
  const struct {
    const char* name;
    bool signed_in;
    int existing;   // photos the active pet holds already
    bool local_pet; // the settings' local pet is active, not an account pet
    std::optional<std::string> server_id;
    std::vector<std::string> files; // picked; "" for a blank path, "*dir" for a folder
    std::string error;
    std::size_t copies_left; // earlier copies of the same call stay
  } cases[] = {
      {"no extension",
       true,
       0,
       false,
       {},
       {"a.jpg", "noext"},
       "Pet photo must have a file extension.",
       1},
      {"a gif",
       true,
       0,
       false,
       {},
       {"a.jpg", "b.gif"},
       "Pet photos must be JPEG, PNG, WEBP, HEIC, or HEIF files.",
       1},
      {"a name ending in a dot",
       true,
       0,
       false,
       {},
       {"b."},
       "Pet photos must be JPEG, PNG, WEBP, HEIC, or HEIF files.",
       0},
      {"a blank path", true, 0, false, {}, {"a.jpg", ""}, "Pet photo not found: ", 1},
      {"a folder", true, 0, false, {}, {"*dir.jpg"}, "Pet photo not found: *", 0},
      {"full", true, 8, false, {}, {"a.jpg"}, "You can upload at most 8 pet photos.", 0},
      {"unknown server id", true, 0, false, " s9 ", {"a.jpg"}, "Target pet not found: s9", 0},
      {"signed out", false, 0, false, "s1", {"a.jpg"}, "Target pet not found: s1", 0},
      {"a local pet is active",
       true,
       0,
       true,
       {},
       {"a.jpg"},
       "No account pet is currently selected.",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fixture, because copies left by one would be counted in the next.
    AppFixture fixture;
    Settings settings;
    settings.active_pet_id = "local-1";
    AppState& state = fixture.manage(settings);
    pets::UserPetOverride existing;
    existing.source_photo_paths = numbered("/old/photo-", c.existing);
    // Without an active pet in the cache, the "local-1" of the settings is the active one, and an
    // import without a server id then has no account pet to go to.
    const pets::UserPetCache before{
        {listed_pet("s1")}, {{"s1", existing}}, c.local_pet ? std::nullopt : std::optional("s1")};
    if (c.signed_in) {
      ASSERT_TRUE(
          pets::persist_user_pet_cache_to_disk(fixture.app().folders(), "uid-1", before).ok());
      **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", before};
    }
    fs::create_directories(fixture.dir_ / "picked");
    std::vector<std::string> paths;
    std::string error = c.error;
    for (const std::string& name : c.files) {
      // The star only marks the entry as a folder for this loop and is cut off before the path is
      // made.
      const fs::path path =
          fixture.dir_ / "picked" / (name.starts_with('*') ? name.substr(1) : name);
      if (name.empty()) {
        // Three spaces are trimmed to nothing, which is why the expected message ends right after
        // the colon.
        paths.push_back("   ");
      } else if (name.starts_with('*')) {
        fs::create_directories(path);
        paths.push_back(path.string());
        // The message names the full path, which lies in a temporary folder and so can't be
        // written in the table.
        error = "Pet photo not found: " + path.string();
      } else {
        test::write_text(path, test::media_sample_for(path, "photo"));
        paths.push_back(path.string());
      }
    }

    auto answer = import_pet_photos(fixture.app(), state, paths, c.server_id);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), error);
    const fs::path folder = *pets::pet_assets_dir(fixture.app().folders(), "s1") / "source-photos";
    std::size_t copies = 0;
    // The folder may be missing if the import was refused before copying began, and that counts as
    // no copies.
    if (fs::exists(folder)) {
      copies = static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
    }
    EXPECT_EQ(copies, c.copies_left);
    // Signed out, there is no cache in memory or on disk to compare with.
    if (c.signed_in) {
      EXPECT_EQ(shown((**state.user_pet_cache.lock())->cache), shown(before));
      EXPECT_EQ(shown(*pets::load_user_pet_cache_from_disk(fixture.app().folders(), "uid-1")),
                shown(before));
    }
  }
}

// Calls the copy step directly, without the pet lookup that would refuse these ids first. It has
// to guard the path itself, since the id becomes part of it.
TEST_F(PetPhotoImport, CopyingNeedsAPetIdThatStaysInsideThePetsFolder) {
  start(std::nullopt);
  for (const char* id : {"../s1", "a/b", "..", ""}) {
    SCOPED_TRACE(id);
    auto copied = copy_pet_source_photos(f.app(), id, {picked("a.jpg")});
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error(), std::string("Invalid pet id: ") + id);
  }
  EXPECT_FALSE(fs::exists(f.folders().data / "pets")) << "refused before any folder exists";

  // An empty list is no error here, and the pet's photo folder is still created.
  auto none = copy_pet_source_photos(f.app(), "s1", {});
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(fs::is_directory(photos("s1")));
}

TEST_F(PetPhotoImport, ALinkPlantedForAFolderOfThePetIsRefusedAndNothingIsCopiedThrough) {
  start(std::nullopt);
  const fs::path outside = f.dir_ / "outside";
  fs::create_directories(outside);
  // Tries the link at both levels: first as source-photos itself, then as the pet's folder above
  // it. Checking only the last folder would miss the second, since the path below it would simply
  // lead outside.
  for (const fs::path& linked : {photos("s1"), photos("s1").parent_path()}) {
    SCOPED_TRACE(linked.string());
    // Clears what the round before left. remove_all deletes a link without following it, so the
    // folder outside survives. Only the parent is made again, which leaves the name free for the
    // new link.
    fs::remove_all(f.folders().data / "pets");
    fs::create_directories(linked.parent_path());
    fs::create_symlink(outside, linked);

    auto copied = copy_pet_source_photos(f.app(), "s1", {picked("a.jpg")});
    ASSERT_FALSE(copied.ok());
    // The message names the level that is the link, not the folder the copy was meant for.
    EXPECT_EQ(copied.error(), linked.string() + " is a link, not a folder");
    EXPECT_TRUE(fs::is_empty(outside));
  }
}

} // namespace
} // namespace zorlan::app
