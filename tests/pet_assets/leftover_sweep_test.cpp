#include "core/app_folders.h"
#include "core/executor.h"
#include "pet_assets/keying/green_screen_key.h"
#include "pet_assets/leftover_sweep.h"
#include "pet_assets/temporary_names.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/trickling_http.h"

#include <algorithm>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;

// Every entry under `folder`, recursively, as relative paths; links are listed, not followed.
std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> names;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
    names.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class LeftoverSweepTest : public ::testing::Test {
protected:
  fs::path data() const { return folders_.data; }
  fs::path pet_images(std::string_view pet) const {
    return data() / "pets" / pet / "generated-images";
  }
  fs::path pet_videos(std::string_view pet) const { return data() / "pets" / pet / "keyed-videos"; }
  fs::path companion_videos(std::string_view id) const {
    return data() / "companions" / id / "keyed-videos";
  }
  // A file with `text`, its folders made first.
  fs::path plant(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    test::write_text(file, text);
    return file;
  }

  test::TempDir temp_;
  core::AppFolders folders_ = core::AppFolders::under(temp_.path());
};

pid_t spawn_download(const std::string& origin, const std::string& url, const fs::path& folder) {
  std::vector<std::string> args = {ZORLAN_DOWNLOAD_CHILD, origin, url, folder.string(), "sit"};
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return -1;
  }
  return pid;
}

// Downloads killed with SIGKILL half-way through their body leave their partial files; one
// sweep removes every one of them, and every keying leftover, and leaves the published files
// whole.
TEST_F(LeftoverSweepTest, DownloadsKilledMidTransferLeaveNothingAfterOneSweep) {
  constexpr int kKills = 20;
  const std::vector<fs::path> folders = {pet_images("pet-1"), pet_videos("pet-1"),
                                         companion_videos("mochi"), pet_images("pet-2")};
  // What earlier, finished runs published: it must come through whole.
  const std::string published(4096, 'p');
  for (const fs::path& folder : folders) {
    plant(folder / "sit.png", published);
  }
  plant(pet_images("pet-1") / "versions.json", R"({"sit":1})");

  test::TricklingHttpServer server(std::chrono::milliseconds(2));
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t child = spawn_download(server.origin(), server.url("/sit"),
                                       folders[static_cast<std::size_t>(kill) % folders.size()]);
    ASSERT_GT(child, 0);
    // The child made its partial file before it asked; its body is now arriving.
    ASSERT_TRUE(
        server.wait_for_requests(static_cast<std::size_t>(kill) + 1, std::chrono::seconds(10)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child finished first";
  }
  server.stop();

  // Killed keying runs and manifest writes, named as their makers name them.
  const fs::path movie = pet_videos("pet-1") / "walk.mov";
  plant(pet_videos("pet-1") / green_screen_name("walk"), "green-screen");
  plant(video_key::keying_temp_for(movie), "half a movie");
  plant(video_key::keying_temp_for(movie).parent_path() / "idle.mov.prores.mov", "older");
  plant(companion_videos("mochi") / green_screen_name("wave"), "green-screen");
  plant(pet_images("pet-1") / "versions.json.tmp-0123456789ab", R"({"sit":)");

  std::size_t leftovers = 0;
  std::uintmax_t leftover_bytes = 0;
  for (const fs::path& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().filename() != "sit.png" &&
          entry.path().filename() != "versions.json") {
        ++leftovers;
        leftover_bytes += fs::file_size(entry.path());
      }
    }
  }
  ASSERT_EQ(leftovers, kKills + 5U) << "each killed download left its partial file";

  const LeftoverSweepResult swept = sweep_asset_leftovers(data());
  EXPECT_EQ(swept.removed, leftovers);
  EXPECT_EQ(swept.bytes_freed, leftover_bytes);
  EXPECT_EQ(swept.failed, 0U);

  EXPECT_EQ(tree(pet_images("pet-1")), (std::vector<std::string>{"sit.png", "versions.json"}));
  EXPECT_EQ(tree(pet_videos("pet-1")), std::vector<std::string>{"sit.png"}) << ".keying is gone";
  EXPECT_EQ(tree(companion_videos("mochi")), std::vector<std::string>{"sit.png"});
  EXPECT_EQ(tree(pet_images("pet-2")), std::vector<std::string>{"sit.png"});
  for (const fs::path& folder : folders) {
    EXPECT_EQ(test::read_text(folder / "sit.png"), published) << folder;
  }
}

// The sweep removes names, never what they point to, and never walks through a link.
TEST_F(LeftoverSweepTest, LinksAreRemovedAsLinksAndNeverFollowed) {
  const fs::path outside = temp_ / "outside";
  const fs::path precious = plant(outside / "precious.bin", "keep me");
  // Folders elsewhere holding names the sweep would take inside an asset folder.
  const fs::path elsewhere = outside / "elsewhere";
  plant(elsewhere / ".sit.download-AbC123", "not ours to remove");
  plant(elsewhere / ".keying" / "walk.mov.vp9-alpha.webm", "not ours to remove");
  plant(outside / "pet" / "generated-images" / ".sit.download-AbC123", "not ours to remove");
  const std::vector<std::string> outside_before = tree(outside);

  const fs::path images = pet_images("pet-1");
  fs::create_directories(images);
  fs::create_symlink(precious, images / ".sit.download-Link01");
  fs::create_symlink(precious, images / "sit.greenscreen.mp4");
  fs::create_directories(pet_videos("pet-2"));
  fs::create_symlink(elsewhere / ".keying", pet_videos("pet-2") / ".keying");
  fs::create_symlink(elsewhere, pet_videos("pet-1"));             // a linked asset folder
  fs::create_symlink(outside / "pet", data() / "pets" / "pet-3"); // a linked pet folder
  fs::create_directories(companion_videos("mochi").parent_path());
  fs::create_symlink(elsewhere, companion_videos("mochi"));

  const LeftoverSweepResult swept = sweep_asset_leftovers(data());
  EXPECT_EQ(swept.removed, 3U) << "two links under temporary names, and the linked .keying";
  EXPECT_EQ(swept.bytes_freed, 0U) << "a link frees no file's bytes";
  EXPECT_EQ(tree(images), std::vector<std::string>{});
  EXPECT_EQ(tree(pet_videos("pet-2")), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_symlink(pet_videos("pet-1")));
  EXPECT_TRUE(fs::is_symlink(data() / "pets" / "pet-3"));
  EXPECT_TRUE(fs::is_symlink(companion_videos("mochi")));
  EXPECT_EQ(test::read_text(precious), "keep me");
  EXPECT_EQ(tree(outside), outside_before);
}

TEST_F(LeftoverSweepTest, OnlyOurTemporaryNamesGo) {
  const fs::path images = pet_images("pet-1");
  const fs::path videos = pet_videos("pet-1");
  const std::vector<fs::path> kept = {
      plant(images / "sit.png", "image"),
      plant(images / "versions.json", "{}"),
      plant(images / "notes.download.txt", "the user's"),
      plant(images / "sit.download-AbC123", "not hidden"),
      plant(images / ".sit.download-AbC12", "five characters"),
      plant(images / "holiday.greenscreen.mp4.bak", "the user's"),
      plant(videos / ".keying" / "notes.txt", "the user's"),
      plant(data() / "pets" / "pet-1" / ".current-pet.mov.AbC123", "not an asset folder"),
      plant(data() / "elsewhere" / "generated-images" / ".sit.download-AbC123", "not ours"),
      plant(data() / "pets" / "pet 1" / "generated-images" / ".sit.download-AbC123",
            "a folder the cache never made"),
  };
  plant(images / ".sit.download-AbC123", "partial");
  plant(videos / ".keying" / "walk.mov.vp9-alpha.webm", "half");
  fs::create_directories(images / "walk.greenscreen.mp4"); // a folder: not a file we make

  const LeftoverSweepResult swept = sweep_asset_leftovers(data());
  EXPECT_EQ(swept.removed, 2U);
  EXPECT_EQ(swept.bytes_freed, 11U);
  for (const fs::path& file : kept) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  EXPECT_FALSE(fs::exists(images / ".sit.download-AbC123"));
  EXPECT_FALSE(fs::exists(videos / ".keying" / "walk.mov.vp9-alpha.webm"));
  EXPECT_TRUE(fs::is_directory(videos / ".keying")) << "it still holds a file that is not ours";
  EXPECT_TRUE(fs::is_directory(images / "walk.greenscreen.mp4"));
}

TEST_F(LeftoverSweepTest, NoFolderYetIsNothingToSweep) {
  const LeftoverSweepResult swept = sweep_asset_leftovers(data());
  EXPECT_EQ(swept.removed, 0U);
  EXPECT_EQ(swept.failed, 0U);
}

// No folder lock is handed out before the sweep has run, and the sweep's work is logged.
TEST_F(LeftoverSweepTest, AtStartUpFolderLocksWaitForTheSweepOnItsPool) {
  const fs::path partial = plant(pet_images("pet-1") / ".sit.download-AbC123", "partial");
  DirCacheLocks locks;
  core::ManualExecutor pool;
  test::LogCapture log;
  start_asset_leftover_sweep(locks, folders_, pool);
  ASSERT_EQ(pool.pending(), 1U) << "the sweep runs on the pool, not where start-up runs";

  // A download asking for its folder now sees the folder only after the sweep.
  std::future<bool> saw_partial = std::async(std::launch::async, [&] {
    auto lock = dir_cache_lock(locks, "pet-1", "pose_image");
    return !lock.ok() || fs::exists(partial);
  });
  // Passing never depends on this wait; it gives a request that ignored the sweep time to
  // get its lock first, and so to be caught.
  EXPECT_EQ(saw_partial.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "a folder lock was handed out before the sweep ran";
  ASSERT_TRUE(pool.run_one());
  EXPECT_FALSE(saw_partial.get());
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[startup] start-up sweep removed 1 leftover files, 7 bytes freed"});

  // Without application folders there is nothing to sweep and nothing waits.
  DirCacheLocks unswept;
  start_asset_leftover_sweep(unswept, core::err("no data folder"), pool);
  EXPECT_EQ(pool.pending(), 0U);
  EXPECT_TRUE(dir_cache_lock(unswept, "pet-1", "pose_image").ok());
}

} // namespace
} // namespace zorlan::pet_assets
