// Downloads into a file system that is full or read-only: the failure names the file system,
// never the network. The outer test re-runs this program inside a user and mount namespace of
// its own (unshare -rm), where the inner test may mount a tiny tmpfs for the data folder.

#include "asset_cache_fixture.h"
#include "core/files.h"
#include "pet_assets/companion_video_cache.h"
#include "pet_assets/remote_asset_cache.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

extern char** environ;

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;
using Stage = PetAssetCacheFailureStage;
using Code = PetAssetCacheFailureCode;

// Runs `args` (found on PATH) with standard output and error into `output`; its exit status,
// or -1 when it could not be started or did not exit.
int run(std::vector<std::string> args, const fs::path& output) {
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST(DiskFailureTest, DownloadsIntoAFullOrReadOnlyFileSystemNameTheFileSystem) {
  test::TempDir temp;
  const fs::path output = temp / "output.txt";
  if (run({"unshare", "-rm", "true"}, output) != 0) {
    GTEST_SKIP() << "no user and mount namespace can be made here (unshare -rm): "
                 << test::read_text(output);
  }
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const int status = run({"unshare", "-rm", self.string(), "--gtest_also_run_disabled_tests",
                          "--gtest_filter=DiskFailureInNamespaceTest.*"},
                         output);
  const std::string text = test::read_text(output);
  if (text.find("[  SKIPPED ]") != std::string::npos) {
    GTEST_SKIP() << "the namespace could not mount a small file system:\n" << text;
  }
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

// Run only by the test above, inside its namespace.
class DiskFailureInNamespaceTest : public ::testing::Test {
protected:
  DiskFailureInNamespaceTest() { account_.loaded_uid = "user-1"; }

  void SetUp() override {
    fs::create_directories(folders_->data);
    // A few KiB: the first pages of any body fill it.
    if (::mount("tmpfs", folders_->data.c_str(), "tmpfs", 0, "size=16k") != 0) {
      GTEST_SKIP() << "tmpfs cannot be mounted: " << core::os_error_text(errno);
    }
    mounted_ = true;
    for (const fs::path& folder : {images(), videos(), companion()}) {
      fs::create_directories(folder);
    }
    server_.serve("/body", std::string(256 * 1024, 'x'));
  }
  void TearDown() override {
    if (mounted_) {
      ::umount(folders_->data.c_str());
    }
  }

  core::Result<std::string, PetAssetCacheCommandError> cache(std::string kind) {
    const RemoteAssetCache context{folders_, locks_, activity_, revisions_, events_,
                                   account_, keyer_, policy_,   nullptr};
    return cache_remote_pet_asset(context, {std::string("user-1"), "pet-1", server_.url("/body"),
                                            std::move(kind), "op-1", "sit", "png", 1});
  }
  core::Result<std::string> cache_companion() {
    const CompanionVideoCache context{folders_, locks_, keyer_, policy_, nullptr};
    return cache_companion_video(context, "mochi", "wave", server_.url("/body"));
  }
  // Every request of the three kinds fails naming the file system with `system_text`, and
  // leaves no file behind.
  void expect_file_system_failures(const std::string& system_text) {
    const struct {
      std::string kind;
      Stage stage;
    } pet_cases[] = {{"pose_image", Stage::Publish}, {"transition_video", Stage::Process}};
    for (const auto& c : pet_cases) {
      auto failed = cache(c.kind);
      ASSERT_FALSE(failed.ok()) << c.kind;
      EXPECT_EQ(to_json(failed.error()),
                to_json(PetAssetCacheCommandError::make(c.stage, Code::Filesystem, system_text)))
          << c.kind;
    }
    auto failed = cache_companion();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), system_text);
    for (const fs::path& folder : {images(), videos(), companion()}) {
      EXPECT_TRUE(fs::is_empty(folder)) << folder;
    }
    EXPECT_EQ(keyer_.runs, 0);
  }

  fs::path images() const { return folders_->data / "pets" / "pet-1" / "generated-images"; }
  fs::path videos() const { return folders_->data / "pets" / "pet-1" / "keyed-videos"; }
  fs::path companion() const { return folders_->data / "companions" / "mochi" / "keyed-videos"; }

  test::TempDir temp_;
  core::Result<core::AppFolders> folders_ = core::AppFolders::under(temp_.path());
  bool mounted_ = false;
  DirCacheLocks locks_;
  asset_cache_readiness::Activity activity_;
  RevisionMap revisions_;
  test::RecordingEvents events_;
  test::FakeAccount account_;
  test::FakeKeyer keyer_;
  test::AssetServer server_;
  DownloadPolicy policy_ = server_.policy();
};

TEST_F(DiskFailureInNamespaceTest, DISABLED_FullThenReadOnly) {
  // The body is written until the disk is full.
  expect_file_system_failures(core::os_error_text(ENOSPC));

  // The temporary file cannot even be made.
  ASSERT_EQ(::mount(nullptr, folders_->data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << core::os_error_text(errno);
  expect_file_system_failures(core::os_error_text(EROFS));
  EXPECT_EQ(server_.request_count(), 3U) << "a body with nowhere to go is never asked for";
}

} // namespace
} // namespace zorlan::pet_assets
