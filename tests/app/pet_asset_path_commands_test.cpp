/*
 * Checks the commands that keep an account's asset paths in line with the files on disk, and the
 * one that opens an asset in a viewer. Reconciling compares three views of a pet: its folders, the
 * paths stored in the account and the paths the page reports; it answers null when nothing
 * differs. Invalidation removes one slot from the account and the disk, and opening resolves a
 * path before handing a file URL to the opener. The fixture signs in user-1 in memory without
 * writing an account file, so the existence of that file shows whether a command saved.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/commands/pet_asset_commands.h"
#include "core/json.h"
#include "core/json_writer.h"
#include "pet_assets/asset_folders.h"
#include "pet_assets/dir_cache_lock.h"
#include "pets/user_pet_cache_file.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"
#include "support/gui_thread.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace zorlan::app::commands {
namespace {
namespace fs = std::filesystem;
using test::write_text;

// The status decides whether a pet can be recovered as the active one: "ready" qualifies,
// "pending" is passed over.
pets::CachedServerPet server_pet(std::string id, std::optional<std::string> status) {
  pets::CachedServerPet pet;
  pet.server_id = std::move(id);
  pet.name = "Mochi";
  pet.generation_status = std::move(status);
  return pet;
}

// Unquotes a text reply; other replies stay raw JSON, so that a mismatch prints in full.
std::string text_of(const Reply& reply) {
  auto parsed = core::json::parse(reply.json);
  return parsed && parsed->is_string() ? parsed->as_string() : reply.json;
}

// Items are quoted but not escaped, so they must not contain quotes or backslashes. No items gives
// [].
std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) {
    // A length above 1 means that something already follows the opening bracket, so a comma is
    // due: a and b become ["a","b"].
    out += (out.size() > 1 ? ",\"" : "\"") + item + "\"";
  }
  return out + "]";
}

class PetAssetPathCommandsTest : public ::testing::Test {
protected:
  PetAssetPathCommandsTest()
      : state_(fixture_.manage(Settings{})),
        dispatcher_(fixture_.app(), runtime_, command_table()) {
    PetAssetCommandOptions options;
    // on_sync_ is looked up at call time, so a test can install its own behaviour after the
    // commands are bound. The count goes up before it runs.
    options.sync_pet_window_visibility = [this](App&) {
      ++syncs_;
      return on_sync_ ? on_sync_() : core::Status();
    };
    EXPECT_TRUE(bind_pet_asset_commands(dispatcher_, std::move(options)).ok());
    pets::UserPetCache cache;
    // Order matters: recovery takes the first ready pet, which is pet-1 here.
    cache.user_pets = {server_pet("pet-1", "ready"), server_pet("pet-2", "ready")};
    // With an active pet already set, reconciling has none to recover until a test clears this.
    cache.active_pet_id = "pet-1";
    **state_.user_pet_cache.lock() = pets::UserPetCacheRuntime{"user-1", std::move(cache)};
  }

  Reply call(std::string name, std::string body) {
    return test::dispatch_and_run(dispatcher_, runtime_,
                                  {std::move(name), "main", std::move(body)});
  }
  // uid_json is raw JSON, quotes included. An empty string leaves accountUid out of the request,
  // while "null" sends an explicit null, so the two can be tested apart.
  Reply reconcile(const std::string& uid_json, const std::string& pet_id,
                  const std::vector<std::string>& observed_images = {},
                  const std::vector<std::string>& observed_videos = {}) {
    return call("reconcile_pet_asset_paths",
                fmt::format(R"({{{}"petId":"{}","observedImagePaths":{},"observedVideoPaths":{}}})",
                            uid_json.empty() ? "" : R"("accountUid":)" + uid_json + ",", pet_id,
                            json_list(observed_images), json_list(observed_videos)));
  }
  fs::path pet_folder(std::string_view id = "pet-1") const {
    return fixture_.folders().data / "pets" / std::string(id);
  }
  // Account files live under the config folder and are named by uid, while the assets themselves
  // live under the data folder.
  fs::path cache_file() const { return fixture_.folders().config / "user_pets" / "user-1.json"; }
  // Returns a copy, so the cache lock is released before the caller dispatches its next command.
  pets::UserPetCache in_memory() {
    auto runtime = state_.user_pet_cache.lock();
    return (**runtime)->cache;
  }
  std::size_t settings_events() const {
    std::size_t count = 0;
    for (const auto& e : fixture_.emitter_.events()) {
      count += e.event == "settings://changed" ? 1U : 0U;
    }
    return count;
  }

  test::AppFixture fixture_;
  AppState& state_;
  core::ManualExecutor runtime_;
  Dispatcher dispatcher_;
  int syncs_ = 0;
  // Empty unless a test sets it; the visibility sync then returns a default status.
  std::function<core::Status()> on_sync_;
};

TEST_F(PetAssetPathCommandsTest, NothingToReconcileAnswersNullAndCreatesNothing) {
  // Disk, account and page are all empty here, so the three views agree and the answer is null.
  EXPECT_EQ(reconcile(R"("user-1")", "pet-1"), resolve_null());
  EXPECT_TRUE(in_memory().user_pet_overrides.empty()) << "no override from an empty inventory";
  EXPECT_FALSE(fs::exists(cache_file()));

  // The page believes in a file that is not there: it is told, the account file is right.
  const Reply told = reconcile(R"("user-1")", "pet-1", {"/gone/1.png"});
  // The page's list differs from the disk, so it gets a full snapshot. The account's empty list
  // already matches the disk, so nothing is saved.
  ASSERT_TRUE(told.ok) << told.json;
  EXPECT_TRUE(told.json.starts_with(R"({"accountUid":"user-1","settings":{)")) << told.json;
  EXPECT_FALSE(fs::exists(cache_file()));

  // A pet the account does not have is left alone whatever its folders hold.
  write_text(pet_folder("pet-9") / "generated-images" / "1.png", "png");
  // The folder and the page's list disagree on purpose: the pet's absence from the account must
  // settle the answer before either is considered.
  EXPECT_EQ(reconcile(R"("user-1")", "pet-9", {"/gone/1.png"}), resolve_null());
  EXPECT_EQ(settings_events(), 0U);
}

TEST_F(PetAssetPathCommandsTest, AFileOnDiskIsWrittenIntoANewOverride) {
  const fs::path image = pet_folder() / "generated-images" / "1.png";
  write_text(image, "png");
  // An empty file is not an asset, and neither is the greenscreen video below, which still needs
  // keying. Neither may enter the lists.
  write_text(pet_folder() / "generated-images" / "2.png", "");
  write_text(pet_folder() / "keyed-videos" / "3.greenscreen.mp4", "green");
  // The spaces around the uid must be trimmed, or it would not match the signed-in account.
  const Reply reply = reconcile(R"(" user-1 ")", "pet-1");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_NE(reply.json.find(R"("generatedImagePaths":[")" + image.string() + "\"]"),
            std::string::npos)
      << reply.json;

  const pets::UserPetOverride& made = in_memory().user_pet_overrides.at("pet-1");
  EXPECT_EQ(made.generated_image_paths, std::vector<std::string>{image.string()});
  EXPECT_TRUE(made.generated_video_paths.empty());
  EXPECT_EQ(made.temperament, "balanced") << "created from the defaults";
  // Read back from the account file, since updating the copy in memory alone would lose the path
  // at the next load.
  auto on_disk = pets::load_user_pet_cache_from_disk(fixture_.app().folders(), "user-1");
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(on_disk->user_pet_overrides.at("pet-1").generated_image_paths,
            std::vector<std::string>{image.string()});
  EXPECT_EQ(settings_events(), 0U) << "the active pet did not change";
  EXPECT_EQ(syncs_, 0);

  // The page now reports what the account and the disk hold, so nothing is left to answer. This
  // also shows that the greenscreen file was not taken for a video.
  EXPECT_EQ(reconcile(R"("user-1")", "pet-1", {image.string()}), resolve_null());
  EXPECT_NE(reconcile(R"("user-1")", "pet-1", {image.string(), image.string()}), resolve_null())
      << "a path listed twice differs";
}

TEST_F(PetAssetPathCommandsTest, AStoredPathOfADeletedFileIsDropped) {
  const fs::path kept = pet_folder() / "keyed-videos" / "walk.mov";
  write_text(kept, "movie");
  {
    // The stored list names sit.mov, which was never created, next to the real walk.mov.
    auto runtime = state_.user_pet_cache.lock();
    (**runtime)->cache.user_pet_overrides["pet-1"].generated_video_paths = {
        (pet_folder() / "keyed-videos" / "sit.mov").string(), kept.string()};
  }
  // The page already reports the right list, so the only disagreement is between account and disk.
  // That alone must trigger a save and a non-null reply.
  const Reply reply = reconcile(R"("user-1")", "pet-1", {}, {kept.string()});
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_NE(reply, resolve_null());
  EXPECT_EQ(in_memory().user_pet_overrides.at("pet-1").generated_video_paths,
            std::vector<std::string>{kept.string()});
  auto on_disk = pets::load_user_pet_cache_from_disk(fixture_.app().folders(), "user-1");
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(on_disk->user_pet_overrides.at("pet-1").generated_video_paths,
            std::vector<std::string>{kept.string()});
}

TEST_F(PetAssetPathCommandsTest, ReconcileRefusesWithTheErrorRecord) {
  // These run with user-1 signed in. The pet ids are refused because "a/b" and ".." would lead out
  // of the pet's own folder, and the malformed uid is reported as such before it is compared. A
  // missing, null or different uid is an account change.
  const struct {
    std::string uid_json;
    std::string pet_id;
    std::string record;
  } refused[] = {
      {R"("user-1")", "a/b",
       R"({"stage":"publish","code":"invalid_metadata","message":"Invalid cache asset identity"})"},
      {R"("user-1")", "..",
       R"({"stage":"publish","code":"invalid_metadata","message":"Invalid cache asset identity"})"},
      {R"("user 1")", "pet-1",
       R"({"stage":"publish","code":"invalid_metadata","message":"uid contains invalid characters."})"},
      {"", "pet-1",
       R"({"stage":"publish","code":"account_changed","message":"Pet cache account changed before the operation completed."})"},
      {"null", "pet-1",
       R"({"stage":"publish","code":"account_changed","message":"Pet cache account changed before the operation completed."})"},
      {R"("user-2")", "pet-1",
       R"({"stage":"publish","code":"account_changed","message":"Pet cache account changed before the operation completed."})"},
  };
  for (const auto& c : refused) {
    const Reply reply = reconcile(c.uid_json, c.pet_id);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, c.record) << c.uid_json << " " << c.pet_id;
  }

  // Signed out and no uid: the account test passes, the check under the locks does not.
  **state_.user_pet_cache.lock() = std::nullopt;
  const Reply signed_out = reconcile("", "pet-1");
  // The message ends differently from the one in the table, which tells apart the two checks that
  // share this code.
  EXPECT_EQ(signed_out.json, R"({"stage":"publish","code":"account_changed","message":)"
                             R"("Pet cache account changed before reconcile completed."})");
}

TEST_F(PetAssetPathCommandsTest, AMissingActivePetIsRecoveredAndAnnouncedOnce) {
  {
    // The first pet is pending and the second ready, so picking the first pet and picking the
    // first ready one give different results.
    auto runtime = state_.user_pet_cache.lock();
    (**runtime)->cache.active_pet_id.reset();
    (**runtime)->cache.user_pets = {server_pet("pet-0", "pending"), server_pet("pet-1", "ready"),
                                    server_pet("pet-2", "ready")};
  }
  **state_.pet_move_in_target.lock() = PetMoveInPresentationTarget{"pet-2", 3};
  EXPECT_EQ(reconcile(R"("user-1")", "pet-2"), resolve_null()) << "a pending move-in decides";
  EXPECT_FALSE(in_memory().active_pet_id.has_value());

  **state_.pet_move_in_target.lock() = std::nullopt;
  // A blank id counts as no choice, just like an empty one.
  state_.settings.lock().value()->active_pet_id = "  ";
  // pet-2 is the pet being reconciled, but the recovered one is pet-1: recovery follows the
  // account's order, not the request.
  const Reply reply = reconcile(R"("user-1")", "pet-2");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_NE(reply, resolve_null()) << "the lists agreed, the active pet did not";
  EXPECT_EQ(in_memory().active_pet_id, std::optional<std::string>("pet-1"))
      << "the first ready pet";
  auto on_disk = pets::load_user_pet_cache_from_disk(fixture_.app().folders(), "user-1");
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(on_disk->active_pet_id, std::optional<std::string>("pet-1"));
  const auto events = fixture_.emitter_.events();
  ASSERT_EQ(settings_events(), 1U);
  // The event carries the same snapshot as the reply, so listeners and the caller cannot end up
  // with different states.
  EXPECT_EQ(events.back().payload, reply.json);
  EXPECT_EQ(syncs_, 1);

  // The recovered pet is now stored, so repeating the request changes nothing and announces
  // nothing.
  EXPECT_EQ(reconcile(R"("user-1")", "pet-2"), resolve_null());
  EXPECT_EQ(settings_events(), 1U);
}

// The visibility decision that follows a recovered active pet hops to the main thread: it must
// find the pet's folders free (a download of the pet would otherwise wait on the main thread),
// and no lock of any kind held (the process-wide lock check fails the hop otherwise).
TEST_F(PetAssetPathCommandsTest, TheRecoveredPetIsAnnouncedWithTheFoldersFree) {
  {
    auto runtime = state_.user_pet_cache.lock();
    (**runtime)->cache.active_pet_id.reset();
  }
  // Both the account and the settings must lack an active pet, or no recovery takes place and the
  // callback below never runs.
  state_.settings.lock().value()->active_pet_id = "";
  test::GuiThread gui;
  bool folders_free = false;
  on_sync_ = [&] {
    // These are the folders of pet-2, the pet being reconciled, and not of the recovered pet-1.
    auto images = pet_assets::dir_cache_lock(state_.asset_folder_locks, "pet-2",
                                             pet_assets::kPoseImage);
    auto videos = pet_assets::dir_cache_lock(state_.asset_folder_locks, "pet-2",
                                             pet_assets::kTransitionVideo);
    // try_lock and not lock: a folder still held then gives false instead of hanging the test.
    // What the calls return is temporary and gone at the end of the statement, before the hop to
    // the other thread.
    folders_free = images && videos && (*images)->try_lock().has_value() &&
                   (*videos)->try_lock().has_value();
    return gui.call([] { return core::Status(); });
  };
  const Reply reply = reconcile(R"("user-1")", "pet-2");
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(in_memory().active_pet_id, std::optional<std::string>("pet-1"));
  EXPECT_EQ(syncs_, 1);
  EXPECT_TRUE(folders_free) << "the folders were still held when the decision ran";
}

TEST_F(PetAssetPathCommandsTest, InvalidationDropsTheSlotFromTheAccountAndItsFile) {
  const fs::path images = pet_folder() / "generated-images";
  write_text(images / "7.png", "png");
  // 17.png ends in the same characters as 7.png and must survive, because the whole stem has to
  // equal the slot.
  write_text(images / "17.png", "png");
  {
    auto runtime = state_.user_pet_cache.lock();
    (**runtime)->cache.user_pet_overrides["pet-1"].generated_image_paths = {
        (images / "17.png").string(), (images / "7.png").string(), "/elsewhere/7.webp"};
  }
  const Reply reply =
      call("invalidate_cached_pet_asset",
           R"({"petId":"pet-1","kind":"pose_image","slot":"7","reason":"media_error"})");
  ASSERT_TRUE(reply.ok) << reply.json;
  // Both other entries go: 7.png, and also /elsewhere/7.webp, since neither the folder nor the
  // extension matters when a stored path is matched to the slot.
  const std::vector<std::string> left{(images / "17.png").string()};
  EXPECT_EQ(in_memory().user_pet_overrides.at("pet-1").generated_image_paths, left);
  auto on_disk = pets::load_user_pet_cache_from_disk(fixture_.app().folders(), "user-1");
  ASSERT_TRUE(on_disk.ok());
  EXPECT_EQ(on_disk->user_pet_overrides.at("pet-1").generated_image_paths, left);
  EXPECT_NE(reply.json.find(R"("generatedImagePaths":[")" + left[0] + "\"]"), std::string::npos);
  EXPECT_FALSE(fs::exists(images / "7.png"));

  // A pet of the account without an override gets one; no event either way.
  ASSERT_TRUE(call("invalidate_cached_pet_asset",
                   R"({"petId":"pet-2","kind":"transition_video","slot":"walk",)"
                   R"("reason":"media_error"})")
                  .ok);
  // at() throws for a missing key, so this also proves that the override was created.
  EXPECT_TRUE(in_memory().user_pet_overrides.at("pet-2").generated_video_paths.empty());
  EXPECT_TRUE(fixture_.emitter_.events().empty());

  // The reason is compared exactly, capitals included.
  EXPECT_EQ(
      text_of(call("invalidate_cached_pet_asset",
                   R"({"petId":"pet-1","kind":"pose_image","slot":"7","reason":"Media_Error"})")),
      "Cache invalidation requires an explicit media error");
}

TEST_F(PetAssetPathCommandsTest, InvalidationWithoutAnAccountAnswersNoAccount) {
  **state_.user_pet_cache.lock() = std::nullopt;
  const Reply reply =
      call("invalidate_cached_pet_asset",
           R"({"petId":"pet-1","kind":"pose_image","slot":"7","reason":"media_error"})");
  // Being signed out is no error for invalidation: it succeeds, answers null for both the uid and
  // the cache, and writes no account file.
  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_TRUE(reply.json.starts_with(R"({"accountUid":null,"settings":{)")) << reply.json;
  EXPECT_TRUE(reply.json.ends_with(R"("userPetCache":null})")) << reply.json;
  EXPECT_FALSE(fs::exists(cache_file()));
}

class OpenAssetPathTest : public PetAssetPathCommandsTest {
protected:
  // Built with the JSON writer because the paths under test include a newline, which must be
  // escaped to be valid inside a JSON string.
  Reply open(const std::string& path) {
    std::string body;
    core::json::Writer writer(body, core::json::Style::Compact);
    writer.begin_object();
    writer.key("path");
    writer.string(path);
    writer.end_object();
    return call("open_asset_path", body);
  }
  fs::path root() const { return fixture_.dir_.path(); }
};

TEST_F(OpenAssetPathTest, OpensOnlyMediaFilesThatResolveInsideThePetsFolder) {
  const fs::path pets = fixture_.folders().data / "pets";
  // The capital extension checks that media types are recognized regardless of case.
  const fs::path image = pets / "pet-1" / "generated-images" / "sit.PNG";
  write_text(image, "png");
  write_text(pets / "pet-1" / "keyed-videos" / "walk.mov", "movie");
  write_text(pets / "pet-1" / "photos" / "my cat #1.jpg", "jpg");
  write_text(pets / "pet-1" / "run.sh", "#!/bin/sh");
  write_text(pets / "pet-1" / "README", "text");
  // Only the last extension counts, so ".png" in the middle of a name does not make a media file.
  write_text(pets / "pet-1" / "trap.png.desktop", "[Desktop Entry]");
  // "pets2" begins with the text "pets", which would pass a plain string prefix test although it
  // is a different folder.
  write_text(fixture_.folders().data / "pets2" / "pet-1" / "sit.png", "png");
  write_text(fixture_.folders().data / "companions" / "mochi" / "keyed-videos" / "wave.mov", "m");
  write_text(root() / "outside" / "secret.png", "png");
  // The three links show that the resolved target decides: escape.png leads outside, script.png
  // has a media name but leads to a shell script, and alias.webp leads to a real image inside.
  fs::create_symlink(root() / "outside" / "secret.png", pets / "pet-1" / "escape.png");
  fs::create_symlink(pets / "pet-1" / "run.sh", pets / "pet-1" / "script.png");
  fs::create_symlink(image, pets / "pet-1" / "alias.webp");

  const std::string outside = "You can only preview pet assets generated or imported by the app.";
  const std::string pets_text = pets.string();
  // Accepted paths are trimmed and resolved, and the URL is percent-encoded: "my cat #1.jpg" opens
  // as "my%20cat%20%231.jpg". The media error names the path as given, so script.png is reported
  // and not the run.sh behind it.
  const struct {
    std::string given;
    std::string opened; // empty: refused with `error`
    std::string error;
  } cases[] = {
      {" " + image.string() + "\n", "file://" + image.string(), ""},
      {pets_text + "/pet-1/keyed-videos/walk.mov",
       "file://" + pets_text + "/pet-1/keyed-videos/walk.mov", ""},
      {pets_text + "/pet-1/photos/my cat #1.jpg",
       "file://" + pets_text + "/pet-1/photos/my%20cat%20%231.jpg", ""},
      {pets_text + "/pet-1/../../pets/pet-1/generated-images/sit.PNG", "file://" + image.string(),
       ""},
      {pets_text + "/pet-1/alias.webp", "file://" + image.string(), ""},
      {pets_text + "/pet-1/escape.png", "", outside},
      {pets_text + "/pet-1/../" + fs::relative(root() / "outside" / "secret.png", pets).string(),
       "", outside},
      {pets_text + "2/pet-1/sit.png", "", outside},
      {(fixture_.folders().data / "companions" / "mochi" / "keyed-videos" / "wave.mov").string(),
       "", outside},
      {pets_text + "/pet-1/run.sh", "",
       "Only pet images and videos can be previewed: " + pets_text + "/pet-1/run.sh"},
      {pets_text + "/pet-1/script.png", "",
       "Only pet images and videos can be previewed: " + pets_text + "/pet-1/script.png"},
      {pets_text + "/pet-1/README", "",
       "Only pet images and videos can be previewed: " + pets_text + "/pet-1/README"},
      {pets_text + "/pet-1/trap.png.desktop", "",
       "Only pet images and videos can be previewed: " + pets_text + "/pet-1/trap.png.desktop"},
      {pets_text + "/pet-1/missing.png", "",
       "Preview asset does not exist: " + pets_text + "/pet-1/missing.png"},
      {pets_text + "/pet-1/generated-images", "",
       "Preview asset does not exist: " + pets_text + "/pet-1/generated-images"},
      {"", "", "Preview asset does not exist: "},
  };
  for (const auto& c : cases) {
    // The opener keeps adding to this list, so it is cleared to look at one case at a time.
    fixture_.opener_.opened.clear();
    const Reply reply = open(c.given);
    if (c.opened.empty()) {
      EXPECT_FALSE(reply.ok) << c.given;
      EXPECT_EQ(text_of(reply), c.error) << c.given;
      // An error reply is not enough; the refused path must not have reached the opener either.
      EXPECT_TRUE(fixture_.opener_.opened.empty()) << c.given;
    } else {
      EXPECT_EQ(reply, resolve_null()) << c.given << " " << reply.json;
      EXPECT_EQ(fixture_.opener_.opened, std::vector<std::string>{c.opened}) << c.given;
    }
  }
}

TEST_F(OpenAssetPathTest, ReportsAMissingPetsFolderAndAFailingOpener) {
  write_text(root() / "outside" / "secret.png", "png");
  // The file itself exists. What is missing is the pets folder, which has to be resolved before a
  // path can be judged to lie inside it.
  const Reply early = open((root() / "outside" / "secret.png").string());
  EXPECT_FALSE(early.ok);
  EXPECT_TRUE(text_of(early).starts_with("No such file or directory")) << text_of(early);

  const fs::path image = fixture_.folders().data / "pets" / "pet-1" / "sit.png";
  // Writing the image also creates the pets folder, so this call gets as far as the opener.
  write_text(image, "png");
  fixture_.opener_.fail_with = "no viewer";
  EXPECT_EQ(text_of(open(image.string())), "Failed to open preview: no viewer");
}

} // namespace
} // namespace zorlan::app::commands
