// Deleting a pet takes its folder with it, unless something else on this computer still uses it.

#include "app/pet_folder_removal.h"
#include "app/pet_profile_commands.h"
#include "app/user_pet_cache_commands.h"
#include "pets/pet_folder_record.h"
#include "pets/user_pet_cache_file.h"
#include "support/app_fixture.h"
#include "support/listed_pet.h"

#include <gtest/gtest.h>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

// Fixture for tests that lay real files under the data folder, call a delete and then look at what
// is left on disk. The app side is built by sign_in or directly through the fixture's manage.
class PetFolderRemoval : public testing::Test {
protected:
  fs::path pet(std::string_view id) const { return f.folders().data / "pets" / id; }

  // Everything a pet's folder gathers: nine photos (one more than the pets' limit, as two
  // imports racing can leave), an imported video, generated media and a copy a kill cut short.
  void fill(std::string_view id) {
    for (int i = 1; i <= 9; ++i) {
      test::write_text(pet(id) / "source-photos" / ("source-photo-5-" + std::to_string(i) + ".jpg"),
                       "photo bytes");
    }
    test::write_text(pet(id) / "current-pet.mp4", "video");
    test::write_text(pet(id) / "generated-images" / "01-curled.png", "png");
    test::write_text(pet(id) / "keyed-videos" / "walk.mov", "mov");
    test::write_text(pet(id) / ".current-pet.mp4.AbC123", "half a video");
  }

  // Writes the account's pet list to disk first and loads into memory what the write returned, so
  // both agree before a delete runs. The uid is moved only after the write has used it. A failed
  // write is reported with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  AppState& sign_in(Settings settings, Ids ids, std::string uid = "uid-1") {
    AppState& state = f.manage(std::move(settings));
    pets::UserPetCache cache;
    for (const std::string& id : ids) {
      cache.user_pets.push_back(test::listed_pet(id));
    }
    auto written = pets::persist_user_pet_cache_to_disk(f.app().folders(), uid, cache);
    EXPECT_TRUE(written.ok()) << written.error();
    **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{std::move(uid), *written};
    return state;
  }

  // Reads the record from disk on each call, so it shows what a delete really wrote and not what
  // memory holds.
  Ids recorded(const std::string& uid = "uid-1") {
    return pets::read_pet_folder_record(f.app().folders(), uid).value();
  }

  test::AppFixture f;
  PetWindowRequests window;
};

TEST_F(PetFolderRemoval, DeletingAnAccountPetRemovesEverythingInItsFolder) {
  AppState& state = sign_in({}, {"p1", "p2"});
  fill("p1");
  fill("p2");
  // Held work queues up instead of running, which makes the moment between the answer and the
  // removal visible. Tests that don't hold see the folder gone as soon as the command returns.
  f.blocking_.hold();
  // The padded id must still find both the pet and its folder "p1", so it has to be trimmed before
  // a path is built from it.
  ASSERT_TRUE(delete_user_pet_local(f.app(), state, window, " p1 ").ok());
  EXPECT_TRUE(fs::exists(pet("p1"))) << "the removal waits for the blocking pool";
  EXPECT_EQ(f.blocking_.release(), 1U);

  EXPECT_FALSE(fs::exists(pet("p1")));
  EXPECT_TRUE(fs::exists(pet("p2") / "current-pet.mp4"));
  EXPECT_EQ(recorded(), Ids{"p2"}) << "its id leaves the account's record with the folder";
}

TEST_F(PetFolderRemoval, AFolderSomethingElseUsesStays) {
  Settings settings;
  // "local-1" is both a local pet in the settings and an account pet below, so deleting the
  // account pet must leave the folder to the local one.
  settings.pets = {pets::PetProfile{}};
  settings.pets[0].id = "local-1";
  AppState& state = sign_in(std::move(settings), {"p1", "shared", "local-1"});
  // Another account on this computer has "shared" as well.
  ASSERT_TRUE(pets::record_pet_folders(f.app().folders(), "uid-2", {"shared"}).ok());
  // Each id is protected by a different user: "shared" by the record of uid-2, "local-1" by the
  // settings.
  for (const char* id : {"shared", "local-1"}) {
    fill(id);
    ASSERT_TRUE(delete_user_pet_local(f.app(), state, window, id).ok());
    EXPECT_TRUE(fs::exists(pet(id) / "source-photos" / "source-photo-5-1.jpg")) << id;
  }
  // sign_in listed these as p1, shared, local-1, while the record gives them back sorted.
  EXPECT_EQ(recorded(), (Ids{"local-1", "p1", "shared"})) << "a kept folder stays listed";

  // A record that cannot be read protects nothing: the user asked for the pet to go.
  test::write_text(f.folders().config / "user_pets" / "uid-2.pet-folders.json", "damaged");
  fill("p1");
  ASSERT_TRUE(delete_user_pet_local(f.app(), state, window, "p1").ok());
  EXPECT_FALSE(fs::exists(pet("p1")));
}

TEST_F(PetFolderRemoval, ALinkInThePetsFolderIsRemovedAsALink) {
  AppState& state = sign_in({}, {"p1"});
  test::write_text(f.dir_.path() / "elsewhere" / "photo.jpg", "not the app's");
  // Only the parent is made, because the link itself has to take the place of the pet's folder.
  fs::create_directories(pet("p1").parent_path());
  fs::create_directory_symlink(f.dir_.path() / "elsewhere", pet("p1"));
  ASSERT_TRUE(delete_user_pet_local(f.app(), state, window, "p1").ok());
  // symlink_status looks at the link itself. A plain exists would follow it and also answer false
  // for a link left behind with its target gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(pet("p1"))));
  // A recursive delete that followed the link would have taken this file.
  EXPECT_EQ(test::read_text(f.dir_.path() / "elsewhere" / "photo.jpg"), "not the app's");
}

TEST_F(PetFolderRemoval, DeletingALocalPetRemovesItsFolderOnlyWhenAPetWent) {
  Settings settings;
  settings.pets = {pets::PetProfile{}, pets::PetProfile{}};
  settings.pets[0].id = "local-1";
  settings.pets[1].id = "local-2";
  AppState& state = sign_in(std::move(settings), {"p1"});
  fill("local-1");
  fill("p1");
  ASSERT_TRUE(delete_pet(f.app(), state, window, "local-1").ok());
  EXPECT_FALSE(fs::exists(pet("local-1")));
  // No local pet has this id: nothing is deleted, so no folder goes.
  ASSERT_TRUE(delete_pet(f.app(), state, window, "p1").ok());
  EXPECT_TRUE(fs::exists(pet("p1")));
}

TEST_F(PetFolderRemoval, AnIdThatCannotNameAFolderRemovesNothing) {
  AppState& state = f.manage({});
  test::write_text(f.folders().data / "pets" / "x.txt", "beside the folders");
  // Joined to the pets folder, ".." would name the data folder, "." and the empty id the pets
  // folder itself, and "a/b" something deeper. "x.txt" is a usable name, but a file and not a
  // folder.
  for (const char* id : {"..", ".", "", "a/b", "x.txt"}) {
    EXPECT_EQ(remove_pet_folder(f.app(), state, std::nullopt, id), PetFolderOutcome::Kept) << id;
  }
  EXPECT_TRUE(fs::exists(f.folders().data / "pets" / "x.txt"));
}

} // namespace
} // namespace zorlan::app
