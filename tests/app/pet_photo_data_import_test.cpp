// Keeping photos a page holds only as bytes on an account pet, through the blocking lane.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/commands/pet_profile_commands.h"
#include "app/pet_photo_data_import.h"
#include "pets/pet_paths.h"
#include "pets/user_pet_cache_file.h"
#include "support/app_fixture.h"
#include "support/listed_pet.h"
#include "support/media_sample.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorlan::app {
namespace {

namespace fs = std::filesystem;

// Packs three bytes into 24 bits and reads them out as four groups of six. Missing bytes count as
// zero, and n bytes give n + 1 letters before the padding: "x" is 0x78, the group is 0x780000, the
// first two indexes are 30 and 0, and the result is "eA==".
std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      // The cast matters where char is signed: a byte such as 0x89, which starts every PNG file,
      // would otherwise be negative and set the bits above it in the group.
      group = (group << 8) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0U);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      out.push_back(j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 0x3FU] : '=');
    }
  }
  return out;
}

// Starts signed in as uid-1 with two pets, s1 being the active one, and with the same cache on
// disk and in memory. The state is a reference into the app that f owns, so f has to be declared
// before it.
class PetPhotoDataImport : public ::testing::Test {
protected:
  PetPhotoDataImport() : state_(f.manage(Settings{})) {
    cache_ = pets::UserPetCache{{test::listed_pet("s1"), test::listed_pet("s2")}, {}, "s1"};
    EXPECT_TRUE(pets::persist_user_pet_cache_to_disk(f.app().folders(), "uid-1", cache_).ok());
    **state_.user_pet_cache.lock() = pets::UserPetCacheRuntime{"uid-1", cache_};
  }
  // A pet without an override has no photos yet, so a missing entry counts as an empty list and
  // not as a failure.
  std::vector<std::string> photos_of(const std::string& id) {
    const auto& overrides = (**state_.user_pet_cache.lock())->cache.user_pet_overrides;
    const auto found = overrides.find(id);
    return found == overrides.end() ? std::vector<std::string>{} : found->second.source_photo_paths;
  }
  // The bytes pass through this folder on their way to the pet. It may never have been made, for
  // instance when a photo is refused early, and that counts as empty.
  bool nothing_left_in_the_cache_folder() {
    const fs::path incoming = f.folders().cache / "incoming-photos";
    return !fs::exists(incoming) || fs::is_empty(incoming);
  }

  test::AppFixture f;
  AppState& state_;
  pets::UserPetCache cache_;
};

TEST_F(PetPhotoDataImport, ThePhotoIsCopiedIntoTheNamedPetsFolder) {
  const std::string bytes = test::media_sample("png", "front");
  // Names s2 while s1 is active, so a photo landing on the active pet would be noticed. The
  // upper-case extension must come out as ".png".
  auto answer = import_pet_photo_data(f.app(), state_, "s2", "Front View.PNG", base64(bytes));
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto photos = photos_of("s2");
  ASSERT_EQ(photos.size(), 1U);
  EXPECT_TRUE(photos[0].ends_with(".png")) << photos[0];
  EXPECT_TRUE(fs::path(photos[0]).parent_path() ==
              *pets::pet_assets_dir(f.app().folders(), "s2") / "source-photos");
  EXPECT_EQ(test::read_text(photos[0]), bytes);
  EXPECT_TRUE(photos_of("s1").empty());
  // Reads the cache back from disk, so the new path must have been saved and not only put in
  // memory.
  EXPECT_EQ(pets::load_user_pet_cache_from_disk(f.app().folders(), "uid-1")
                ->user_pet_overrides.at("s2")
                .source_photo_paths,
            photos);
  EXPECT_TRUE(nothing_left_in_the_cache_folder());
}

// The cases share one state, which works only because each refusal leaves it unchanged.
TEST_F(PetPhotoDataImport, RefusedPhotosChangeNothingAndLeaveNoFile) {
  const std::string png = base64(test::media_sample("png", "x"));
  const struct {
    const char* what;
    const char* pet;
    std::string name;
    std::string data;
    const char* error;
  } cases[] = {
      {"no extension", "s1", "photo", png, "Pet photo must have a file extension."},
      {"a path in the name", "s1", "a.png/../../x", png, "Pet photo must have a file extension."},
      {"not Base64", "s1", "a.png", "not base64!", "Pet photo data is not valid Base64."},
      {"too large", "s1", "a.png", base64(std::string(kMaxPetPhotoBytes + 1, 'x')),
       "Pet photo exceeds the 8MB size limit."},
      {"bytes of another format", "s1", "a.jpg", png,
       "Pet photos must be JPEG, PNG, WEBP, HEIC, or HEIF files."},
      {"a gif", "s1", "a.gif", png, "Pet photos must be JPEG, PNG, WEBP, HEIC, or HEIF files."},
      {"a pet not listed", "s9", "a.png", png, "Target pet not found: s9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = import_pet_photo_data(f.app(), state_, c.pet, c.name, c.data);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_TRUE(photos_of("s1").empty());
    EXPECT_TRUE(nothing_left_in_the_cache_folder());
  }
}

TEST_F(PetPhotoDataImport, TheCommandAnswersFromTheBlockingLaneForTheMainWindowOnly) {
  // Two separate executors that run only when told to, so the test decides which lane moves and
  // can look at the state in between.
  core::ManualExecutor runtime;
  core::ManualExecutor blocking;
  commands::Dispatcher dispatcher(f.app(), runtime, commands::command_table(), &blocking);
  ASSERT_TRUE(commands::bind_pet_profile_commands(dispatcher, {}).ok());
  // Base64 text holds no quotes, backslashes or control characters, so it can be put between JSON
  // quotes without escaping.
  const std::string body = R"({"serverId":"s1","name":"a.png","dataBase64":")" +
                           base64(test::media_sample("png", "a")) + R"("})";
  auto call = [&](const char* label) {
    std::optional<commands::Reply> reply;
    dispatcher.dispatch({"import_pet_photo_data", label, body},
                        [&](commands::Reply r) { reply = std::move(r); });
    runtime.run_all();
    return reply;
  };

  // The answer comes although the blocking lane hasn't run, so a window with the wrong label is
  // turned away before any import work is queued.
  const auto refused = call("pet");
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->ok);

  auto kept = call("main");
  EXPECT_FALSE(kept.has_value()) << "nothing written before the blocking pool runs it";
  EXPECT_TRUE(photos_of("s1").empty());
  std::optional<commands::Reply> reply;
  dispatcher.dispatch({"import_pet_photo_data", "main", body},
                      [&](commands::Reply r) { reply = std::move(r); });
  // The import does its work in the blocking lane, so that lane is drained before the runtime.
  blocking.run_all();
  runtime.run_all();
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->ok) << reply->json;
  EXPECT_TRUE(reply->json.starts_with(R"({"accountUid":"uid-1")")) << reply->json;
  EXPECT_EQ(photos_of("s1").size(), 2U) << "both calls ran once the pool did";
}

// The photo itself is valid, and no account with a pet "s1" is loaded. The folder error still
// comes out, word for word, so the missing folders are reported ahead of the missing pet.
TEST(PetPhotoDataImportWithoutFolders, SaysWhyTheFoldersAreMissingInsteadOfUsingThem) {
  core::ManualClock clock;
  App app(AppServices{core::err("no home folder"), &clock});
  app.manage(std::make_unique<AppState>(Settings{}));
  auto answer = import_pet_photo_data(app, app.state(), "s1", "a.png",
                                      base64(test::media_sample("png", "a")));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "no home folder");
}

} // namespace
} // namespace zorlan::app
