#include "core/files.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace zorlan::core {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

std::string status_error(const Status& status) {
  return status ? std::string() : status.error();
}

TEST(OsErrorText, GivesDescriptionAndNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(20), "Not a directory (os error 20)");
}

class AtomicWrite : public ::testing::Test {
protected:
  TempDir dir_;
};

TEST_F(AtomicWrite, CreatesTheFolderChainAndWritesExactBytes) {
  const fs::path target = dir_ / "a/b/c/pets.json";
  const std::string bytes("{\"a\":1}\0\xFF\n", 10);
  ASSERT_EQ(status_error(atomic_write(target, bytes)), "");
  EXPECT_EQ(read_text(target), bytes);
  EXPECT_FALSE(fs::exists(dir_ / "a/b/c/pets.json.tmp"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "a/b/c"), fs::directory_iterator()), 1);
}

TEST_F(AtomicWrite, EmptyBytesGiveAnEmptyFile) {
  const fs::path target = dir_ / "empty.json";
  ASSERT_EQ(status_error(atomic_write(target, "")), "");
  ASSERT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(AtomicWrite, ReplacesTheWholeOldContent) {
  const fs::path target = dir_ / "settings.json";
  write_text(target, "an older and much longer content");
  ASSERT_EQ(status_error(atomic_write(target, "new")), "");
  EXPECT_EQ(read_text(target), "new");
}

TEST_F(AtomicWrite, ReusesAStaleTemporaryFileAndLeavesNoneBehind) {
  // The temporary name is the full file name plus ".tmp", not a replaced extension.
  const fs::path target = dir_ / "pets.json";
  const fs::path stale = dir_ / "pets.json.tmp";
  write_text(stale, "left over by a crash, longer than the new content");
  ASSERT_EQ(status_error(atomic_write(target, "fresh")), "");
  EXPECT_EQ(read_text(target), "fresh");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(dir_ / "pets.tmp"));
}

TEST_F(AtomicWrite, FailsWithTheSystemErrorWhenAParentIsAFile) {
  const fs::path blocker = dir_ / "blocker";
  write_text(blocker, "keep");
  for (const fs::path& target : {blocker / "x.json", blocker / "sub/x.json"}) {
    SCOPED_TRACE(target.string());
    EXPECT_EQ(status_error(atomic_write(target, "x")), "Not a directory (os error 20)");
  }
  EXPECT_EQ(read_text(blocker), "keep");
}

TEST_F(AtomicWrite, RemovesTheTemporaryFileWhenTheRenameFails) {
  // A folder in the target's place lets the temporary file be written but not renamed.
  const fs::path target = dir_ / "taken";
  fs::create_directories(target / "inside");
  EXPECT_EQ(status_error(atomic_write(target, "x")), "Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(dir_ / "taken.tmp"));
  EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST_F(AtomicWrite, LeavesTheTargetAloneInAReadOnlyFolder) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not apply to root";
  }
  const fs::path folder = dir_ / "locked";
  const fs::path target = folder / "settings.json";
  write_text(target, "old");
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(status_error(atomic_write(target, "new")), "Permission denied (os error 13)");
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(read_text(target), "old");
  EXPECT_FALSE(fs::exists(folder / "settings.json.tmp"));
}

TEST_F(AtomicWrite, RefusesPathsWithoutAParentFolder) {
  for (const char* path : {"", "/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(status_error(atomic_write(path, "x")), "atomic destination has no parent directory");
  }
}

// Switches the current folder for one test.
class CurrentFolder {
public:
  explicit CurrentFolder(const fs::path& to) : previous_(fs::current_path()) {
    fs::current_path(to);
  }
  ~CurrentFolder() { fs::current_path(previous_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
  fs::path previous_;
};

TEST_F(AtomicWrite, WritesABareFileNameInTheCurrentFolder) {
  {
    CurrentFolder here(dir_.path());
    ASSERT_EQ(status_error(atomic_write("bare.json", "x")), "");
  }
  EXPECT_EQ(read_text(dir_ / "bare.json"), "x");
  EXPECT_FALSE(fs::exists(dir_ / "bare.json.tmp"));
}

TEST(ReadFile, ReadsAllBytesOrGivesTheSystemError) {
  TempDir dir;
  std::string big(100000, 'x');
  big[0] = '\0';
  big.back() = '\xFF';
  write_text(dir / "big.bin", big);
  auto read = read_file(dir / "big.bin");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, big);

  auto missing = read_file(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto folder = read_file(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST(ReadFile, StopsAtTheLimitAcrossReads) {
  TempDir dir;
  std::string big(40000, 'x');
  big[20000] = 'y';
  write_text(dir / "big.bin", big);
  // Past one read's buffer, short of the file's end, and past the end.
  for (const std::size_t limit : {std::size_t{0}, std::size_t{12}, std::size_t{20001},
                                  std::size_t{40000}, std::size_t{90000}}) {
    auto read = read_file(dir / "big.bin", limit);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, big.substr(0, limit)) << limit;
  }
}

TEST(IsNonemptyFile, IsTrueOnlyForRegularFilesWithContent) {
  TempDir dir;
  write_text(dir / "full", "x");
  write_text(dir / "empty", "");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "full", dir / "link-to-full");
  fs::create_symlink(dir / "empty", dir / "link-to-empty");
  fs::create_symlink(dir / "missing", dir / "dangling");
  fs::create_symlink(dir / "folder", dir / "link-to-folder");
  struct Case {
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {"full", true},      {"empty", false},          {"folder", false},
      {"missing", false},  {"link-to-full", true},    {"link-to-empty", false},
      {"dangling", false}, {"link-to-folder", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_nonempty_file(dir / c.name), c.expected);
  }
}

TEST(PathToString, ReplacesInvalidBytes) {
  EXPECT_EQ(path_to_string(fs::path("pets/caf\xC3\xA9")), "pets/caf\xC3\xA9");
  EXPECT_EQ(path_to_string(fs::path("pets/a\xFF"
                                    "b")),
            "pets/a\xEF\xBF\xBD"
            "b");
}

} // namespace
} // namespace zorlan::core
