// Paths that a page or another program could hand to the commands that take one: every one is
// refused, and nothing is copied into a pet's folder, recorded or opened.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/commands/pet_asset_commands.h"
#include "app/commands/pet_profile_commands.h"
#include "app/commands/user_pet_cache_commands.h"
#include "app/settings_store.h"
#include "core/json_writer.h"
#include "pets/user_pet_cache_file.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"
#include "support/listed_pet.h"
#include "support/media_sample.h"

#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace zorlan::app::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A JSON string of any bytes (the NUL written as \u0000).
std::string json_text(const std::string& text) {
  // append_string adds the quotes and escapes itself, so the result goes into a request body
  // without quotes around it.
  std::string out;
  core::json::append_string(out, text);
  return out;
}

// Runs the application's own command table, with its real bodies, against files in a temporary
// folder. The hostile files lie in picked_, outside the data folder whose "pets" part is checked
// for copies.
class HostilePaths : public ::testing::Test {
protected:
  // The cache starts with one listed pet, "s1", the id that the save_user_pet_override request
  // names, so that request has a pet to refer to. picked_ is already set when this body runs,
  // although it is declared last.
  HostilePaths()
      : state_(fixture_.manage(Settings{})),
        dispatcher_(fixture_.app(), runtime_, command_table()) {
    EXPECT_TRUE(bind_pet_profile_commands(dispatcher_).ok());
    EXPECT_TRUE(bind_user_pet_cache_commands(dispatcher_).ok());
    EXPECT_TRUE(bind_pet_asset_commands(dispatcher_).ok());
    **state_.user_pet_cache.lock() =
        pets::UserPetCacheRuntime{"uid-1", {{test::listed_pet("s1")}, {}, "s1"}};
    fs::create_directories(picked_);
  }

  // The hostile paths for files named with `extension`, made on disk where they need a file.
  std::vector<std::pair<std::string, std::string>> hostile(const std::string& extension) {
    // The genuine file is written again on each call; two of the hostile paths below begin with or
    // contain its name.
    const std::string real = (picked_ / ("real." + extension)).string();
    test::write_text(real, test::media_sample(extension, "genuine"));
    const fs::path link = picked_ / ("link." + extension);
    const fs::path pipe = picked_ / ("pipe." + extension);
    const fs::path folder = picked_ / ("folder." + extension);
    const fs::path text = picked_ / ("passwd." + extension);
    const fs::path newline = picked_ / ("note\n." + extension);
    // The same extension may be asked for twice in one test, as "png" is, and making the link or
    // the FIFO a second time would fail. The link stands for the whole group, since the five are
    // made together.
    if (!fs::exists(link)) {
      fs::create_symlink("/etc/passwd", link);
      EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
      fs::create_directories(folder);
      test::write_text(text, "root:x:0:0:root:/root:/bin/bash\n");
      test::write_text(newline, "line one\nline two\n");
    }
    // The s suffix keeps the bytes after an embedded NUL; a plain literal turned into a
    // std::string would stop there. The 5,000-character name needs no file: it is far over the 255
    // bytes that Linux file systems commonly allow for one name.
    return {
        {"a NUL before the extension", "/etc/passwd\0."s + extension},
        // The system reads the genuine file; the text is not its path.
        {"a NUL after a genuine file", real + "\0.copy."s + extension},
        {"a NUL first", "\0"s + real},
        {"a link to a text file", link.string()},
        {"a FIFO", pipe.string()},
        {"a folder", folder.string()},
        {"a 5,000-character name", (picked_ / (std::string(5000, 'n') + "." + extension)).string()},
        {"a name with a newline", newline.string()},
        {"a text file named as media", text.string()},
    };
  }

  // Runs the runtime executor too, so asynchronous commands also have their reply by the time this
  // returns.
  Reply call(const std::string& name, const std::string& body) {
    return test::dispatch_and_run(dispatcher_, runtime_, {name, "main", body});
  }
  // Counts regular files at any depth. A missing folder counts as 0, and empty folders left behind
  // do not count.
  std::size_t files_under_pets() const {
    std::size_t count = 0;
    const fs::path pets = fixture_.folders().data / "pets";
    if (fs::exists(pets)) {
      for (const auto& entry : fs::recursive_directory_iterator(pets)) {
        count += entry.is_regular_file() ? 1U : 0U;
      }
    }
    return count;
  }
  // The cache as its file would hold it, so one comparison covers all that is stored.
  std::string cache_text() {
    return pets::user_pet_cache_file_text((**state_.user_pet_cache.lock())->cache);
  }

  // state_ refers to the state that the fixture manages, and the dispatcher to the app and
  // runtime_, so both come after what they use.
  test::AppFixture fixture_;
  AppState& state_;
  core::ManualExecutor runtime_;
  Dispatcher dispatcher_;
  fs::path picked_ = fixture_.dir_ / "picked";
};

TEST_F(HostilePaths, EveryCommandThatTakesAPathRefusesThemAll) {
  struct Command {
    const char* name;
    std::string extension;
    std::function<std::string(const std::string&)> body; // from the path as JSON text
  };
  // Each command is paired with an extension of the kind it takes, such as mp4 for the video
  // import, so that a refusal is not simply about the file's type. The lambdas put the path where
  // that command looks for it: in a list, in a plain key or inside a nested object.
  const Command commands[] = {
      {"import_pet_photos", "png", [](const std::string& p) { return R"({"paths":[)" + p + "]}"; }},
      {"import_pet_video_path", "mp4",
       [](const std::string& p) { return R"({"path":)" + p + "}"; }},
      {"save_pet_profile", "jpg",
       [](const std::string& p) {
         return R"({"profile":{"id":"","name":"Draft","sourcePhotoPaths":[)" + p + "]}}";
       }},
      {"save_user_pet_override", "webp",
       [](const std::string& p) {
         return R"({"serverId":"s1","petOverride":{"sourcePhotoPaths":[)" + p + "]}}";
       }},
      {"open_asset_path", "png", [](const std::string& p) { return R"({"path":)" + p + "}"; }},
  };
  // Taken once, before any command runs. The fixture is not reset between cases, so a change made
  // by one of them would show in every later comparison too.
  const std::string cache_before = cache_text();
  const Settings settings_before = *current_settings(state_);
  for (const Command& command : commands) {
    for (const auto& [name, path] : hostile(command.extension)) {
      SCOPED_TRACE(std::string(command.name) + ": " + name);
      const Reply reply = call(command.name, command.body(json_text(path)));
      EXPECT_FALSE(reply.ok) << reply.json;
      // Checked after each path and not just at the end, so the trace names the command and path
      // that left a file.
      EXPECT_EQ(files_under_pets(), 0U) << "nothing copied";
      EXPECT_EQ(cache_text(), cache_before) << "nothing recorded";
      EXPECT_EQ(*current_settings(state_), settings_before);
      EXPECT_TRUE(fixture_.opener_.opened.empty()) << "nothing opened";
    }
  }
}

// The same table's genuine file goes through, so the refusals above are the paths' doing.
TEST_F(HostilePaths, TheGenuineFileBesideThemIsTaken) {
  // Called for the files it leaves behind, real.png and real.mp4; the returned paths are not
  // needed.
  hostile("png");
  hostile("mp4");
  const Reply photo = call("import_pet_photos",
                           R"({"paths":[)" + json_text((picked_ / "real.png").string()) + "]}");
  EXPECT_TRUE(photo.ok) << photo.json;
  const Reply video = call("import_pet_video_path",
                           R"({"path":)" + json_text((picked_ / "real.mp4").string()) + "}");
  EXPECT_TRUE(video.ok) << video.json;
  // One file from each import, the photo and the video. The same count is 0 after every refusal
  // above, so it does notice a copy.
  EXPECT_EQ(files_under_pets(), 2U);
}

} // namespace
} // namespace zorlan::app::commands
