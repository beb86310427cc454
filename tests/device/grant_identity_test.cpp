// A grant is the folder the user chose, reached only through its own descriptor: swaps of the
// folder, of a folder above it, or of anything on a path between the check and the use never
// lead elsewhere.

#include "device/beneath.h"
#include "device/change_tools.h"
#include "device/confinement.h"
#include "device/read_tools.h"
#include "device/trash.h"
#include "device_fixture.h"
#include "swap_hook.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Argument records are written with their leading fields only; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
using test::failure;
using test::read_text;

FsWriteArgs overwrite(std::string path, std::string content) {
  return test::text_write(std::move(path), std::move(content), true);
}

std::string content_of(const FsResult<std::string>& read) {
  if (!read) {
    return failure(read);
  }
  auto parsed = core::json::parse(*read);
  return parsed ? parsed->find("content")->as_string() : *read;
}

class GrantIdentityTest : public test::DeviceFixture {
protected:
  GrantIdentityTest() {
    write(home() / ".ssh" / "id_rsa", "KEY");
    write(home() / "work" / "f.txt", "chosen");
  }
  Confinement with(const std::vector<GrantedFolder>& stored) const {
    return Confinement(stored, {app_config(), app_state()});
  }
  fs::path ssh() const { return home() / ".ssh"; }
  fs::path work() const { return home() / "work"; }
};

TEST_F(GrantIdentityTest, AGrantWhoseFolderIsGoneOrReplacedGrantsNothing) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool still_granted;
  } cases[] = {
      {"replaced by a link to another folder",
       [&] {
         fs::rename(work(), home() / "work-moved");
         fs::create_symlink(ssh(), work());
       },
       false},
      // The old one is kept aside meanwhile, so the new one cannot reuse its inode.
      {"replaced by a new folder",
       [&] {
         fs::rename(work(), home() / "work-moved");
         write(work() / "f.txt", "new");
       },
       false},
      {"gone", [&] { fs::rename(work(), home() / "work-moved"); }, false},
      {"moved away and back",
       [&] {
         fs::rename(work(), home() / "away");
         fs::rename(home() / "away", work());
       },
       true},
  };
  for (const Case& c : cases) {
    fs::remove_all(work());
    fs::remove_all(home() / "work-moved");
    write(work() / "f.txt", "chosen");
    const auto stored = granted_now({work()});
    c.change();
    const Confinement now = with(stored);
    const auto read = device_fs_read({"~/work/f.txt"}, now);
    if (c.still_granted) {
      EXPECT_EQ(content_of(read), "chosen") << c.what;
      EXPECT_TRUE(now.suspended().empty()) << c.what;
    } else {
      EXPECT_EQ(read.ok(), false) << c.what;
      EXPECT_EQ(now.suspended(), std::vector<fs::path>{work()}) << c.what;
    }
    EXPECT_EQ(failure(device_fs_read({"~/.ssh/id_rsa"}, now)).find("KEY"), std::string::npos)
        << c.what;
  }
}

TEST_F(GrantIdentityTest, AGrantWhoseParentBecameALinkGrantsNothing) {
  write(home() / "a" / "work" / "f.txt", "chosen");
  write(home() / "b" / "work" / "f.txt", "other");
  const auto stored = granted_now({home() / "a" / "work"});
  fs::rename(home() / "a", home() / "a-moved");
  fs::create_symlink(home() / "b", home() / "a");
  const Confinement now = with(stored);
  EXPECT_FALSE(device_fs_read({"~/a/work/f.txt"}, now));
  EXPECT_EQ(now.suspended(), std::vector<fs::path>{home() / "a" / "work"});
  // Granted before identities were kept, and never seen since: nothing either.
  EXPECT_EQ(with({GrantedFolder(home() / "b" / "work")}).suspended().size(), 1U);
}

// Grants work/ and work/x/b; an unpacked archive brings work/repo/b, a link to ~/.ssh. Trashing
// work/x and moving work/repo to work/x makes the inner grant's path lead into ~/.ssh.
TEST_F(GrantIdentityTest, TrashThenMoveCannotTurnAnInnerGrantIntoAnotherFolder) {
  fs::create_directories(work() / "x" / "b");
  fs::create_directories(work() / "repo");
  fs::create_symlink(ssh(), work() / "repo" / "b");
  const auto stored = granted_now({work(), work() / "x" / "b"});

  ASSERT_TRUE(device_fs_trash({"~/work/x"}, with(stored), 1'700'000'000))
      << failure(device_fs_trash({"~/work/x"}, with(stored), 1'700'000'000));
  FsCopyArgs move{"~/work/repo", "~/work/x"};
  ASSERT_TRUE(device_fs_move(move, with(stored))) << failure(device_fs_move(move, with(stored)));
  ASSERT_EQ(fs::canonical(work() / "x" / "b"), fs::canonical(ssh()));

  const Confinement now = with(stored);
  EXPECT_EQ(now.suspended(), std::vector<fs::path>{work() / "x" / "b"});
  EXPECT_FALSE(device_fs_read({"~/work/x/b/id_rsa"}, now));
  EXPECT_FALSE(device_fs_write(overwrite("~/work/x/b/authorized_keys", "ssh-ed25519 AAAA"), now));
  EXPECT_FALSE(fs::exists(ssh() / "authorized_keys"));
  EXPECT_EQ(read_text(ssh() / "id_rsa"), "KEY");
}

class SwapRaceTest : public GrantIdentityTest, public ::testing::WithParamInterface<BeneathMethod> {
protected:
  SwapRaceTest() : method_(GetParam()) {}
  test::ForcedMethod method_;
};

// The granted folder is swapped for a link after the call opened it: the call stays in the
// folder the user chose.
TEST_P(SwapRaceTest, AGrantSwappedForALinkAfterTheCheckStaysTheChosenFolder) {
  write(ssh() / "f.txt", "KEY");
  const Confinement now = with(granted_now({work()}));
  const auto swap = [&] {
    fs::rename(work(), home() / "work-moved");
    fs::create_symlink(ssh(), work());
  };
  {
    test::SwapAt at(HookPoint::after_resolve, swap);
    EXPECT_EQ(content_of(device_fs_read({"~/work/f.txt"}, now)), "chosen");
    ASSERT_TRUE(at.fired());
  }
  fs::remove(work());
  fs::rename(home() / "work-moved", work());
  {
    test::SwapAt at(HookPoint::after_resolve, swap);
    ASSERT_TRUE(device_fs_write(overwrite("~/work/f.txt", "written"), now));
  }
  EXPECT_EQ(read_text(home() / "work-moved" / "f.txt"), "written");
  EXPECT_EQ(read_text(ssh() / "f.txt"), "KEY");
}

// With the home folder granted, a folder on the path becomes the application's configuration
// folder (by a link, or by a rename) after the carve-out was checked on the path.
TEST_P(SwapRaceTest, TheAppFolderCarveOutHoldsForWhatIsOpened) {
  write(app_config() / "device-access.json", "the real grants");
  write(home() / "x" / "device-access.json", "harmless");
  const Confinement now = confinement({home()});
  const std::string refused =
      "permission_required: ~/x/device-access.json is outside granted roots [~]";
  const std::function<void()> swaps[] = {
      [&] { fs::create_symlink(app_config(), home() / "x"); },
      [&] { fs::rename(app_config(), home() / "x"); },
  };
  // Puts the configuration folder back where it belongs and ~/x as it was.
  const auto restore = [&] {
    fs::remove_all(home() / "x-old");
    if (fs::is_symlink(home() / "x")) {
      fs::remove(home() / "x");
    } else {
      fs::rename(home() / "x", app_config());
    }
    write(home() / "x" / "device-access.json", "harmless");
  };
  for (const auto& into_place : swaps) {
    const auto swap = [&] {
      fs::rename(home() / "x", home() / "x-old");
      into_place();
    };
    {
      test::SwapAt at(HookPoint::after_resolve, swap);
      EXPECT_EQ(failure(device_fs_read({"~/x/device-access.json"}, now)), refused);
    }
    restore();
    {
      test::SwapAt at(HookPoint::after_resolve, swap);
      EXPECT_EQ(failure(device_fs_write(overwrite("~/x/device-access.json", "{}"), now)), refused);
    }
    restore();
    EXPECT_EQ(read_text(app_config() / "device-access.json"), "the real grants");
  }
}

// A pipe put in the file's place after its status was checked is not what gets opened.
TEST_P(SwapRaceTest, AFileSwappedForAPipeAfterItsCheckIsNotOpened) {
  write(docs() / "f.txt", "text");
  test::SwapAt at(HookPoint::before_reopen, [&] {
    fs::rename(docs() / "f.txt", docs() / "f-old.txt");
    ASSERT_EQ(::mkfifo((docs() / "f.txt").c_str(), 0600), 0);
  });
  EXPECT_EQ(content_of(device_fs_read({"Documents/f.txt"}, documents())), "text");
  EXPECT_TRUE(at.fired());
}

INSTANTIATE_TEST_SUITE_P(BothMethods, SwapRaceTest,
                         ::testing::Values(BeneathMethod::openat2, BeneathMethod::checked_open));

// Devices, pipes and sockets are answered by their status and never opened for their data, so
// none can hold a call or be touched by one.
TEST_F(GrantIdentityTest, PipesAndSocketsAreRefusedWithoutBeingOpened) {
  ASSERT_EQ(::mkfifo((docs() / "pipe").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (docs() / "sock").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const char* name : {"pipe", "sock"}) {
    const std::string path = std::string("Documents/") + name;
    EXPECT_EQ(failure(device_fs_read({path}, documents())),
              "not_a_file: " + path + " is not a regular file");
    EXPECT_EQ(failure(device_fs_copy({path, "Documents/copy"}, documents())),
              "not_a_file: " + path + " is not a regular file");
    FsPatchArgs patch{path, "a", "b"};
    EXPECT_EQ(failure(device_fs_patch(patch, documents())),
              "unsupported: patch only works on text files up to 8 MiB");
    FsGrepArgs grep;
    grep.path = path;
    grep.pattern = "a";
    EXPECT_EQ(test::answer(device_fs_grep(grep, documents())).find("matches")->as_array().size(),
              0U);
  }
  ::close(sock);
}

} // namespace
} // namespace zorlan::device
