// Saving and deleting local pets against real files in a temporary folder.

#include "app/commands/dispatcher.h"
#include "app/commands/pet_profile_commands.h"
#include "app/pet_profile_commands.h"
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "app/settings_validation.h"
#include "core/executor.h"
#include "pets/pet_paths.h"
#include "support/app_fixture.h"
#include "support/media_sample.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;
using test::AppFixture;

// Sets only the id and name and leaves the other fields at their defaults, so a test assigns just
// the fields it is about.
pets::PetProfile profile(std::string id, std::string name = "Mochi") {
  pets::PetProfile p;
  p.id = std::move(id);
  p.name = std::move(name);
  return p;
}

// Validated, as stored settings always are, so "unchanged" compares like with like.
Settings settings_with(std::vector<pets::PetProfile> pets, std::string active) {
  Settings s;
  s.pets = std::move(pets);
  s.active_pet_id = std::move(active);
  return validate_settings(std::move(s));
}

// Counts by event name, so events of other kinds do not disturb the figure.
std::size_t broadcasts(const AppFixture& f) {
  std::size_t n = 0;
  for (const auto& e : f.emitter_.events()) {
    n += e.event == "settings://changed" ? 1U : 0U;
  }
  return n;
}

// Takes the place of the pet window in the commands. Only the second member of the requests is
// filled; the first stays empty. The callback captures `this`, so the counter must outlive the
// requests and stay at the same address.
struct ShowCounter {
  int shows = 0;
  // When set, a show is still counted and then answers with this error; when empty, a show
  // succeeds.
  std::optional<std::string> fail_with;
  PetWindowRequests requests() {
    return {{}, [this](const App&) {
              ++shows;
              return fail_with ? core::err(*fail_with) : core::Status{};
            }};
  }
};

// GoogleTest builds this object anew for each test, but not for each pass of a loop inside one.
// Tests that loop over cases therefore make their own AppFixture per pass, so files, settings and
// event counts start afresh.
class PetProfileCommands : public ::testing::Test {
protected:
  // Writes a sample in a folder that belongs to no pet, as a file the user might choose. The
  // sample depends on the file name as well as on `text`, so the name given here matters to the
  // content too.
  fs::path picked(const std::string& name, const std::string& text = "photo") {
    fs::create_directories(f.dir_ / "picked");
    test::write_text(f.dir_ / "picked" / name, test::media_sample_for(name, text));
    return f.dir_ / "picked" / name;
  }
  // Works out the path and creates nothing, so tests can also use it to check that a folder is
  // absent. The result is dereferenced unchecked, which limits it to ids that pet_assets_dir
  // accepts.
  fs::path pet_folder(const std::string& id) {
    return *pets::pet_assets_dir(f.app().folders(), id);
  }
  // Reads the file anew on each call, so it shows what was written and not what is held in memory.
  // The file must exist: `manage` does not write it, so call this only after a command that saves.
  Settings on_disk() { return *parse_settings(test::read_text(f.settings_file())); }

  AppFixture f;
};

// Four ids count as a draft: empty, blanks only, the bare draft prefix, and the prefix with a
// digit after it. In each case the given id is dropped and a generated one is stored.
TEST_F(PetProfileCommands, ADraftBecomesANewActivePetWithItsOwnPhotoCopies) {
  // A version 4 UUID in lower case: the third group starts with 4 and the fourth with 8, 9, a or
  // b.
  const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  // Lives outside the loop so it gathers ids across all four fixtures; a repeated id would leave
  // fewer than four entries.
  std::set<std::string> ids;
  for (const char* draft_id : {"", "   ", "__new-pet-draft", "__new-pet-draft7"}) {
    SCOPED_TRACE(std::string("id '") + draft_id + "'");
    AppFixture fixture;
    // Another pet is active at the start, so the later check of the active id proves that the save
    // switched it.
    AppState& state = fixture.manage(settings_with({profile("local-1", "First")}, "local-1"));
    fs::create_directories(fixture.dir_ / "picked");
    // The upper-case extension here and the blanks around the second path below are deliberate:
    // the stored copy ends in .png, and the second photo is found only once its path is trimmed.
    test::write_text(fixture.dir_ / "picked" / "a.PNG", test::media_sample("png", "png bytes"));
    test::write_text(fixture.dir_ / "picked" / "b.jpg", test::media_sample("jpg", "jpg bytes"));
    pets::PetProfile draft = profile(draft_id);
    draft.source = "builtin"; // a new pet is always the user's
    draft.source_photo_paths = {(fixture.dir_ / "picked" / "a.PNG").string(),
                                " " + (fixture.dir_ / "picked" / "b.jpg").string() + "\t"};

    auto answer = save_pet_profile(fixture.app(), state, draft);
    ASSERT_TRUE(answer.ok()) << answer.error();
    const Settings stored = *current_settings(state);
    ASSERT_EQ(stored.pets.size(), 2U);
    // The new pet is appended, so the pet already stored keeps its place at the front.
    EXPECT_EQ(stored.pets[0].id, "local-1");
    const pets::PetProfile& added = stored.pets[1];
    EXPECT_TRUE(std::regex_match(added.id, uuid)) << added.id;
    ids.insert(added.id);
    EXPECT_EQ(added.source, "user");
    EXPECT_EQ(added.name, "Mochi");
    EXPECT_EQ(stored.active_pet_id, added.id);
    const fs::path photos =
        *pets::pet_assets_dir(fixture.app().folders(), added.id) / "source-photos";
    // A copy is named from the clock's milliseconds, the photo's position counted from 1, and the
    // extension in lower case. With a stamp of 5000, a.PNG would become source-photo-5000-1.png
    // and b.jpg source-photo-5000-2.jpg. The clock must not move between the save and this
    // reading, or the names would differ.
    const std::string stamp = std::to_string(fixture.clock_.wall_ms());
    ASSERT_EQ(added.source_photo_paths,
              (std::vector<std::string>{(photos / ("source-photo-" + stamp + "-1.png")).string(),
                                        (photos / ("source-photo-" + stamp + "-2.jpg")).string()}));
    EXPECT_EQ(test::read_text(added.source_photo_paths[0]), test::media_sample("png", "png bytes"));
    EXPECT_EQ(test::read_text(added.source_photo_paths[1]), test::media_sample("jpg", "jpg bytes"));
    // File, memory and answer must agree, and the one save leads to exactly one broadcast and one
    // tray call.
    EXPECT_EQ(*parse_settings(test::read_text(fixture.settings_file())), stored);
    EXPECT_EQ(answer->settings, stored);
    EXPECT_EQ(broadcasts(fixture), 1U);
    EXPECT_EQ(fixture.tray_.calls, 1);
  }
  EXPECT_EQ(ids.size(), 4U) << "every draft gets an id of its own";
}

// An update takes the name and the source photos from the caller. Source, server id, generated
// media and the pet video stay as stored, whatever the caller sends for them.
TEST_F(PetProfileCommands, SavingAStoredPetKeepsItsIdentityAndMedia) {
  // The test never creates the /kept files, so the save has to carry these stored paths over
  // without asking for the files to be there.
  pets::PetProfile stored = profile("pet-1", "Old name");
  stored.server_id = "srv-1";
  stored.generated_image_paths = {"/kept/pose.png"};
  stored.generated_video_paths = {"/kept/idle.webm"};
  stored.pet_video_path = "/kept/current-pet.mp4";
  AppState& state = f.manage(settings_with({profile("pet-0"), stored}, "pet-0"));
  // The photo has to exist in pet-1's own folder before the save, since a photo path of a stored
  // pet is checked against that folder.
  const fs::path photo = pet_folder("pet-1") / "source-photos" / "mine.jpg";
  fs::create_directories(photo.parent_path());
  test::write_text(photo, "photo");

  // The blanks around the id are trimmed before the lookup, so this still finds pet-1. Each media
  // field below differs from the stored one, so a field wrongly taken from the caller would show
  // up in the comparison.
  pets::PetProfile received = profile(" pet-1 ", "New name");
  received.source = "builtin";
  received.server_id = "srv-other";
  received.generated_image_paths = {"/elsewhere/pose.png"};
  received.generated_video_paths = {};
  received.pet_video_path = "/elsewhere/video.mp4";
  received.source_photo_paths = {photo.string()};

  auto answer = save_pet_profile(f.app(), state, received);
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Built from the stored pet with only the two accepted fields replaced. It is validated before
  // the comparison because the stored pet has gone through the same step.
  pets::PetProfile expected = stored;
  expected.name = "New name";
  expected.source_photo_paths = {photo.string()};
  const Settings now = *current_settings(state);
  ASSERT_EQ(now.pets.size(), 2U);
  EXPECT_EQ(now.pets[1], pets::validate_pet_profile(expected));
  // Saving a pet also makes it the active one: pet-0 was active before.
  EXPECT_EQ(now.active_pet_id, "pet-1");
  EXPECT_EQ(on_disk(), now);
  EXPECT_EQ(broadcasts(f), 1U);
}

// An id that is neither a draft nor stored is not an error. The update matches no pet, yet the
// usual steps still run, so the file appears and one broadcast goes out.
TEST_F(PetProfileCommands, AnUnknownIdChangesNoPetButTheSettingsAreStillWritten) {
  AppState& state = f.manage(settings_with({profile("pet-1")}, "pet-1"));
  const Settings before = *current_settings(state);
  pets::PetProfile unknown = profile("pet-9", "Stranger");
  unknown.source_photo_paths = {picked("a.jpg").string()}; // not stored, so not checked

  auto answer = save_pet_profile(f.app(), state, unknown);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*current_settings(state), before);
  EXPECT_EQ(answer->settings, before);
  // No settings file existed before the call, so reading one here proves that the save wrote it.
  EXPECT_EQ(on_disk(), before);
  EXPECT_EQ(broadcasts(f), 1U);
  EXPECT_FALSE(fs::exists(pet_folder("pet-9"))) << "only drafts get photo copies";
}

// Photos are copied in the order given and the first missing one ends the save. Here a.jpg is
// copied, then gone.jpg fails, before the settings are touched.
TEST_F(PetProfileCommands, ADraftWithAMissingPhotoChangesNoSettings) {
  AppState& state = f.manage(settings_with({profile("pet-1")}, "pet-1"));
  const Settings before = *current_settings(state);
  pets::PetProfile draft = profile("__new-pet-draft3");
  const std::string missing = (f.dir_ / "picked" / "gone.jpg").string();
  // The two leading blanks are absent from the expected error, which quotes the trimmed path.
  draft.source_photo_paths = {picked("a.jpg").string(), "  " + missing};

  auto answer = save_pet_profile(f.app(), state, draft);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Pet photo not found: " + missing);
  EXPECT_EQ(*current_settings(state), before);
  // Setting up the fixture writes no settings file, so its absence shows that the failed save
  // never got as far as writing.
  EXPECT_FALSE(fs::exists(f.settings_file()));
  EXPECT_TRUE(f.emitter_.events().empty());
  // The copy made before the missing photo stays in the new pet's folder.
  std::size_t copies = 0;
  // Walks the whole pets folder because the new pet's id is generated and a failed answer does not
  // carry it.
  for (const auto& entry : fs::recursive_directory_iterator(f.folders().data / "pets")) {
    copies += entry.is_regular_file() ? 1U : 0U;
  }
  EXPECT_EQ(copies, 1U);
}

// A photo path of a stored pet is accepted only if it leads to a regular file that really lies in
// that pet's folder.
TEST_F(PetProfileCommands, StoredPhotosMustBeFilesInThePetsOwnFolder) {
  // The two flags matter only when `file` is set, and at most one of them is true in a case. The
  // link case looks right by its path alone, so it passes only if links are resolved before the
  // folder is compared. The folder case sits in the right place but is not a file.
  const struct {
    const char* name;
    const char* file; // under the pet's folder; nullptr: the picked file outside it
    bool link_out;    // `file` is made a link to the picked file
    bool folder;      // `file` is made a folder
    bool accepted;
  } cases[] = {
      {"a file in the folder", "source-photos/a.jpg", false, false, true},
      {"a file elsewhere", nullptr, false, false, false},
      {"a link that leads out", "source-photos/a.jpg", true, false, false},
      {"a folder", "source-photos/a.jpg", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture fixture;
    AppState& state = fixture.manage(settings_with({profile("pet-1", "Old")}, "pet-1"));
    const fs::path outside = fixture.dir_ / "picked.jpg";
    test::write_text(outside, "photo");
    // Starts as the outside file and is replaced when the case names a path under the pet's
    // folder.
    fs::path path = outside;
    if (c.file != nullptr) {
      path = *pets::pet_assets_dir(fixture.app().folders(), "pet-1") / c.file;
      // The parent must exist first: neither the link nor the file can be created in a missing
      // folder.
      fs::create_directories(path.parent_path());
      if (c.link_out) {
        fs::create_symlink(outside, path);
      } else if (c.folder) {
        fs::create_directories(path);
      } else {
        test::write_text(path, "photo");
      }
    }
    const Settings before = *current_settings(state);
    pets::PetProfile received = profile("pet-1", "New");
    // The name changes along with the photo, so a refused save that had stored even part of the
    // profile would differ from `before`.
    received.source_photo_paths = {path.string()};

    auto answer = save_pet_profile(fixture.app(), state, received);
    if (c.accepted) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(current_settings(state)->pets[0].source_photo_paths,
                std::vector<std::string>{path.string()});
      continue;
    }
    ASSERT_FALSE(answer.ok());
    // The error quotes the path as it was given, so for the link it names the link and not its
    // target.
    EXPECT_EQ(answer.error(), "Pet media must be a file in the pet's own folder: " + path.string());
    // A refusal comes before the settings change: memory is as before, no file is written and no
    // event is sent.
    EXPECT_EQ(*current_settings(state), before);
    EXPECT_FALSE(fs::exists(fixture.settings_file()));
    EXPECT_TRUE(fixture.emitter_.events().empty());
  }
}

// Of a draft's media only the source photos are copied in. A video path is held to the new pet's
// own folder, so a file picked elsewhere is refused.
TEST_F(PetProfileCommands, ADraftCannotBringMediaFromOutsideItsFolder) {
  AppState& state = f.manage(settings_with({profile("pet-1")}, "pet-1"));
  const Settings before = *current_settings(state);
  pets::PetProfile draft = profile("");
  // The file does exist, so the refusal is about where it lies and not about a missing file.
  draft.pet_video_path = picked("clip.mp4").string();

  auto answer = save_pet_profile(f.app(), state, draft);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Pet media must be a file in the pet's own folder: " +
                                (f.dir_ / "picked" / "clip.mp4").string());
  EXPECT_EQ(*current_settings(state), before);
  EXPECT_TRUE(f.emitter_.events().empty());
}

// Deletion compares ids exactly, unlike saving, which trims them: " b" removes nothing. When the
// active pet goes, the first one left takes over, so removing b from a, b, c makes a active. An id
// that matches nothing still leads to a save, a broadcast and a show.
TEST_F(PetProfileCommands, DeletingRemovesExactMatchesAndShowsThePet) {
  const struct {
    const char* name;
    const char* pet_id;
    std::vector<std::string> left;
    const char* active;
  } cases[] = {
      {"the active pet", "b", {"a", "c"}, "a"},
      {"another pet", "c", {"a", "b"}, "b"},
      {"an unknown id", "zzz", {"a", "b", "c"}, "b"},
      {"an id with spaces", " b", {"a", "b", "c"}, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture fixture;
    // The active pet stands in the middle, so a deletion that took a neighbour, or everything from
    // b onwards, would leave a different list.
    AppState& state =
        fixture.manage(settings_with({profile("a"), profile("b"), profile("c")}, "b"));
    // Only b is given a folder. The file must be gone after deleting "b" and still be there in the
    // other three cases, " b" included.
    const fs::path kept = *pets::pet_assets_dir(fixture.app().folders(), "b") / "photo.jpg";
    fs::create_directories(kept.parent_path());
    test::write_text(kept, "photo");
    ShowCounter window;

    auto answer = delete_pet(fixture.app(), state, window.requests(), c.pet_id);
    ASSERT_TRUE(answer.ok()) << answer.error();
    const Settings now = *current_settings(state);
    std::vector<std::string> left;
    for (const auto& pet : now.pets) {
      left.push_back(pet.id);
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(now.active_pet_id, c.active);
    EXPECT_EQ(*parse_settings(test::read_text(fixture.settings_file())), now);
    EXPECT_EQ(answer->settings, now);
    EXPECT_EQ(window.shows, 1);
    EXPECT_EQ(broadcasts(fixture), 1U);
    // The deleted pet's folder goes with it; no other pet's does.
    EXPECT_EQ(fs::exists(kept), std::string_view(c.pet_id) != "b");
  }
}

// Showing the pet is the last step. By then the deletion is in memory, on disk and broadcast, so a
// failed show returns its error but undoes nothing.
TEST_F(PetProfileCommands, ADeletionThatCannotShowThePetStaysSaved) {
  AppState& state = f.manage(settings_with({profile("a"), profile("b")}, "a"));
  ShowCounter window;
  window.fail_with = "pet window not found";
  auto answer = delete_pet(f.app(), state, window.requests(), "a");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "pet window not found");
  EXPECT_EQ(current_settings(state)->pets.size(), 1U);
  // With a deleted, b is the only pet left and becomes active, in the file as well.
  EXPECT_EQ(on_disk().active_pet_id, "b");
  EXPECT_EQ(broadcasts(f), 1U);
}

// The bindings as the pages meet them: arguments read by the table, answers as JSON text.
TEST_F(PetProfileCommands, TheBindingsReadTheirArgumentsAndAnswerJson) {
  AppState& state = f.manage(settings_with({profile("pet-1")}, "pet-1"));
  // Two account pets, no overrides, and s1 as the active one. The pets are created empty and named
  // below.
  pets::UserPetCache cache{{pets::CachedServerPet{}, pets::CachedServerPet{}}, {}, "s1"};
  cache.user_pets[0].server_id = "s1";
  cache.user_pets[0].name = "One";
  cache.user_pets[1].server_id = "s2";
  cache.user_pets[1].name = "Two";
  **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", cache};
  // The test never runs this executor, so the commands called here must answer during the dispatch
  // itself.
  core::ManualExecutor runtime_pool;
  commands::Dispatcher dispatcher(f.app(), runtime_pool, commands::command_table());
  ShowCounter window;
  ASSERT_TRUE(commands::bind_pet_profile_commands(dispatcher, window.requests()).ok());
  // The window label comes first here, then the command name, while the request takes them the
  // other way round. The reply is a local captured by reference, so it has to be set before
  // dispatch returns; if none arrives, a default Reply is returned.
  auto call = [&](const char* label, const char* name, const std::string& body) {
    std::optional<commands::Reply> reply;
    dispatcher.dispatch({name, label, body}, [&](commands::Reply r) { reply = r; });
    return reply.value_or(commands::Reply{});
  };
  // The path goes into the JSON bodies below as it is, so it must not contain a quote or a
  // backslash.
  const std::string photo = picked("a.png").string();
  // A pet without an override counts as zero photos; none has one until its first import.
  auto photo_count = [&](const std::string& id) {
    const auto& overrides = (**state.user_pet_cache.lock())->cache.user_pet_overrides;
    const auto found = overrides.find(id);
    return found == overrides.end() ? 0U : found->second.source_photo_paths.size();
  };

  // The command is tied to the calling window: the same arguments that are refused from "pet"
  // succeed from "main" below.
  const commands::Reply from_pet =
      call("pet", "import_pet_photos", R"({"paths":[")" + photo + R"("]})");
  EXPECT_FALSE(from_pet.ok);
  EXPECT_FALSE(fs::exists(f.folders().data / "pets")) << "refused before the body ran";

  // A null server id and a missing one must both mean the active pet. The pieces join to
  // {"paths":["..."],"serverId":null} in the first pass and {"paths":["..."]} in the second.
  for (const char* server_id : {R"(,"serverId":null)", ""}) {
    f.clock_.advance(std::chrono::milliseconds(1)); // a copy of its own each time
    const commands::Reply active =
        call("main", "import_pet_photos", R"({"paths":[")" + photo + R"("])" + server_id + "}");
    ASSERT_TRUE(active.ok) << active.json;
    EXPECT_TRUE(active.json.starts_with(R"({"accountUid":"uid-1","settings":{)")) << active.json;
  }
  // Both passes added to the same list, so a later import appends to the earlier photos instead of
  // replacing them.
  EXPECT_EQ(photo_count("s1"), 2U) << "no server id targets the active pet";
  // The blanks around the server id are trimmed, so the photo reaches s2.
  ASSERT_TRUE(
      call("main", "import_pet_photos", R"({"paths":[")" + photo + R"("],"serverId":" s2 "})").ok);
  EXPECT_EQ(photo_count("s2"), 1U);
  const commands::Reply full =
      call("main", "import_pet_photos", R"({"paths":[")" + photo + R"("],"serverId":"s9"})");
  EXPECT_FALSE(full.ok);
  // Errors are JSON as well: the message is a quoted string, so the quotes belong to the expected
  // text.
  EXPECT_EQ(full.json, R"("Target pet not found: s9")");

  // The empty id makes this a draft, and the fields left out of the body are accepted as missing.
  // The pet is appended, hence the look at the last one.
  const commands::Reply saved =
      call("main", "save_pet_profile", R"({"profile":{"id":"","name":"Draft"}})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(current_settings(state)->pets.size(), 2U);
  EXPECT_EQ(current_settings(state)->pets.back().name, "Draft");

  // The delete command also answers the "reminder" window. Of the two pets, only the draft saved
  // above remains.
  const commands::Reply deleted = call("reminder", "delete_pet", R"({"petId":"pet-1"})");
  ASSERT_TRUE(deleted.ok) << deleted.json;
  EXPECT_EQ(current_settings(state)->pets.size(), 1U);
  EXPECT_EQ(window.shows, 1);

  const commands::Reply video = call("main", "import_pet_video_path", R"({"path":"/no/such.mp4"})");
  EXPECT_EQ(video.json, R"("Pet video not found: /no/such.mp4")");
}

} // namespace
} // namespace zorlan::app
