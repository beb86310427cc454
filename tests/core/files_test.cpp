/*
 * Exercises the file helpers on a real file system: atomic replacement, temporary files, whole and
 * bounded reads, folder creation below a root, and turning paths into text. The tests lay out
 * files, links, folders or a pipe in a temporary folder, call a helper, and then check the
 * returned error text as well as what is left on disk. System failures are compared as complete
 * strings, in the form that os_error_text is tested for first.
 */
#include "core/files.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::core {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// Turns success into "" so that one EXPECT_EQ covers both outcomes and a failing check prints the
// actual error instead of just false.
std::string status_error(const Status& status) {
  return status ? std::string() : status.error();
}

// Temporary files beside `target` (its name, ".tmp" and anything after).
std::size_t temporaries_beside(const fs::path& target) {
  return test::entries_starting_with(target.parent_path(), target.filename().string() + ".tmp")
      .size();
}

// 2 is ENOENT and 20 is ENOTDIR. Later tests compare against this same wording, so a change of
// format breaks them as well.
TEST(OsErrorText, GivesDescriptionAndNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(20), "Not a directory (os error 20)");
}

class AtomicWrite : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so every test works with a TempDir of
  // its own.
  TempDir dir_;
};

TEST_F(AtomicWrite, CreatesTheFolderChainAndWritesExactBytes) {
  const fs::path target = dir_ / "a/b/c/pets.json";
  // The length is given because the content holds a NUL: 7 bytes of JSON, then NUL, 0xFF and a
  // newline make 10. Built without it, the string would end after the 7.
  const std::string bytes("{\"a\":1}\0\xFF\n", 10);
  ASSERT_EQ(status_error(atomic_write(target, bytes)), "");
  EXPECT_EQ(read_text(target), bytes);
  EXPECT_EQ(temporaries_beside(target), 0U);
  // Counting every entry also catches a leftover under an unexpected name, which the ".tmp" prefix
  // search would miss.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "a/b/c"), fs::directory_iterator()), 1);
}

TEST_F(AtomicWrite, EmptyBytesGiveAnEmptyFile) {
  const fs::path target = dir_ / "empty.json";
  ASSERT_EQ(status_error(atomic_write(target, "")), "");
  // Asserted first because fs::file_size throws when the file does not exist.
  ASSERT_TRUE(fs::is_regular_file(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(AtomicWrite, ReplacesTheWholeOldContent) {
  const fs::path target = dir_ / "settings.json";
  // The old content is longer on purpose: overwriting in place without truncating would leave
  // "newolder and much longer content".
  write_text(target, "an older and much longer content");
  ASSERT_EQ(status_error(atomic_write(target, "new")), "");
  EXPECT_EQ(read_text(target), "new");
}

TEST_F(AtomicWrite, NeverWritesThroughWhatStandsAtATemporaryOrTheTargetName) {
  // A link planted at the name a temporary file could have, or at the target itself, must not
  // take the bytes out of the folder; a stale temporary file is left to whoever made it.
  const fs::path target = dir_ / "pets.json";
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  test::write_text(outside / "victim", "outside");
  fs::create_symlink(outside / "victim", dir_ / "pets.json.tmp");
  fs::create_symlink(outside / "victim", target);
  // Opening a dangling link with plain create semantics makes the file it points to, so "not-yet"
  // appearing in the outside folder would show that a link had been followed.
  fs::create_symlink(outside / "not-yet", dir_ / "pets.json.tmp-dangling");
  ASSERT_EQ(status_error(atomic_write(target, "fresh")), "");

  EXPECT_FALSE(fs::is_symlink(target)) << "the link is replaced, not followed";
  EXPECT_EQ(read_text(target), "fresh");
  EXPECT_EQ(read_text(outside / "victim"), "outside");
  EXPECT_FALSE(fs::exists(outside / "not-yet"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  EXPECT_EQ(temporaries_beside(target), 2U) << "only the two planted names remain";
}

TEST_F(AtomicWrite, TheNewFileIsPrivateToTheUser) {
  const fs::path target = dir_ / "settings.json";
  ASSERT_EQ(status_error(atomic_write(target, "x")), "");
  // The mask keeps just the nine read, write and execute bits, and the expected value is 0600: no
  // access for group or others.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(CreateTemporaryBeside, GivesAFreshNameEachTime) {
  TempDir dir;
  const fs::path target = dir / "versions.json";
  // Both files exist at the same time, so the second call cannot reuse the first name. The caller
  // receives an open descriptor with each path and has to close it.
  auto first = create_temporary_beside(target);
  auto second = create_temporary_beside(target);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  ::close(first->fd);
  ::close(second->fd);
  EXPECT_NE(first->path, second->path);
  for (const fs::path& made : {first->path, second->path}) {
    EXPECT_TRUE(made.filename().string().starts_with("versions.json.tmp-")) << made;
    // The temporary file has to share the target's folder, because a rename replaces a file
    // atomically only within one file system.
    EXPECT_EQ(made.parent_path(), dir.path());
    // symlink_status looks at the entry itself, so a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(made)));
  }
}

TEST_F(AtomicWrite, FailsWithTheSystemErrorWhenAParentIsAFile) {
  const fs::path blocker = dir_ / "blocker";
  write_text(blocker, "keep");
  // In the first path the direct parent is the file; in the second a folder would have to be
  // created below it. Both must end in the same ENOTDIR text.
  for (const fs::path& target : {blocker / "x.json", blocker / "sub/x.json"}) {
    SCOPED_TRACE(target.string());
    EXPECT_EQ(status_error(atomic_write(target, "x")), "Not a directory (os error 20)");
  }
  EXPECT_EQ(read_text(blocker), "keep");
}

TEST_F(AtomicWrite, RemovesTheTemporaryFileWhenTheRenameFails) {
  // A folder in the target's place lets the temporary file be written but not renamed.
  const fs::path target = dir_ / "taken";
  // The inner folder makes the target non-empty, and its survival shows that the failed write did
  // not clear the way by deleting anything.
  fs::create_directories(target / "inside");
  EXPECT_EQ(status_error(atomic_write(target, "x")), "Is a directory (os error 21)");
  EXPECT_EQ(temporaries_beside(target), 0U);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST_F(AtomicWrite, LeavesTheTargetAloneInAReadOnlyFolder) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not apply to root";
  }
  const fs::path folder = dir_ / "locked";
  const fs::path target = folder / "settings.json";
  write_text(target, "old");
  // Without write permission on the folder no entry can be created or renamed in it, though the
  // existing file itself could still be opened for writing. An error here therefore shows that the
  // target is not rewritten in place.
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(status_error(atomic_write(target, "new")), "Permission denied (os error 13)");
  // Permission is given back because nothing inside the folder could be deleted without it.
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(temporaries_beside(target), 0U);
}

TEST_F(AtomicWrite, RefusesPathsWithoutAParentFolder) {
  // The parent_path() of "/" is "/" itself, not empty, so testing for an empty parent is not
  // enough to catch it. A bare file name does have an empty parent and is nevertheless accepted,
  // as a later test shows.
  for (const char* path : {"", "/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(status_error(atomic_write(path, "x")), "atomic destination has no parent directory");
  }
}

// Switches the current folder for one test.
class CurrentFolder {
public:
  // The old folder is read in the initializer, before the body changes it. The current folder
  // belongs to the whole process, so relative paths used by any other thread shift too.
  explicit CurrentFolder(const fs::path& to) : previous_(fs::current_path()) {
    fs::current_path(to);
  }
  // Runs also when a failed ASSERT returns early from the test, so later tests do not start in the
  // wrong folder.
  ~CurrentFolder() { fs::current_path(previous_); }
  // Not copyable, since each copy would switch the folder back once more when destroyed.
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
  // Absolute, as fs::current_path() returns it, so it still names the same place after the switch.
  fs::path previous_;
};

TEST_F(AtomicWrite, WritesABareFileNameInTheCurrentFolder) {
  {
    CurrentFolder here(dir_.path());
    // The name has no folder part, which here means the current folder and not a missing parent.
    ASSERT_EQ(status_error(atomic_write("bare.json", "x")), "");
  }
  EXPECT_EQ(read_text(dir_ / "bare.json"), "x");
  EXPECT_EQ(temporaries_beside(dir_ / "bare.json"), 0U);
}

TEST(ReadFile, ReadsAllBytesOrGivesTheSystemError) {
  TempDir dir;
  // A NUL at the front and 0xFF at the very end show that neither byte is taken for the end of the
  // content.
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

  // Linux lets a folder be opened for reading and refuses only the read itself with EISDIR, so a
  // failure after a successful open must be reported as well.
  auto folder = read_file(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST(ReadFile, StopsAtTheLimitAcrossReads) {
  TempDir dir;
  std::string big(40000, 'x');
  // The marker sits at index 20000, so a limit of 20001 must return it as the last byte. A chunk
  // that is lost, repeated or cut one byte short would move it or drop it.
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

// Opening a pipe for reading normally blocks until a writer appears, and /dev/zero never ends, so
// a reader that just opens and reads would hang on these cases.
TEST(ReadStateFile, RefusesWhatIsNotAShortRegularFileWithoutWaiting) {
  TempDir dir;
  constexpr std::size_t kLimit = 10;
  write_text(dir / "at-limit", "0123456789");
  write_text(dir / "target", "0123");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_symlink(dir / "missing", dir / "dangling");
  fs::create_directories(dir / "folder");
  test::plant(test::Hostile::Pipe, dir / "pipe", kLimit, {});
  test::plant(test::Hostile::Oversized, dir / "oversized", kLimit, {});
  struct Case {
    fs::path path;
    // Distinguishes a file that is absent, one that is there but not acceptable, and a system
    // error while reading.
    std::optional<StateFileFault> fault; // nullopt: read
    std::string text;                    // the bytes, or the error
  };
  // The limit is inclusive: exactly 10 bytes are read, more are refused. A dangling link is
  // reported as a link and not as missing, so the entry itself must be examined without following
  // it. A folder gives the system's error and counts as Failed, not Refused.
  const Case cases[] = {
      {dir / "at-limit", std::nullopt, "0123456789"},
      {dir / "missing", StateFileFault::Missing, "No such file or directory (os error 2)"},
      {dir / "oversized", StateFileFault::Refused, "larger than 10 bytes"},
      {dir / "pipe", StateFileFault::Refused, "not a regular file"},
      {"/dev/zero", StateFileFault::Refused, "not a regular file"},
      {dir / "link", StateFileFault::Refused, "a link, not a regular file"},
      {dir / "dangling", StateFileFault::Refused, "a link, not a regular file"},
      {dir / "folder", StateFileFault::Failed, "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto read = read_state_file(c.path, kLimit);
    if (!c.fault) {
      ASSERT_TRUE(read.ok()) << read.error().text;
      EXPECT_EQ(*read, c.text);
      continue;
    }
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().fault, *c.fault);
    EXPECT_EQ(read.error().text, c.text);
  }
}

class CreateFoldersUnder : public ::testing::Test {
protected:
  // Only a path: the fixture does not create it, so a test can leave it missing or put a link
  // there.
  fs::path root() const { return dir_ / "data"; }
  fs::path outside() const { return dir_ / "outside"; }
  TempDir dir_;
};

TEST_F(CreateFoldersUnder, CreatesTheChainBelowTheRootAndTheRootItself) {
  ASSERT_EQ(status_error(create_folders_under(root(), root() / "pets/p1/source-photos")), "");
  EXPECT_TRUE(fs::is_directory(root() / "pets/p1/source-photos"));
  ASSERT_EQ(status_error(create_folders_under(root(), root() / "pets/p1/source-photos")), "")
      << "existing folders are fine";
}

TEST_F(CreateFoldersUnder, RefusesALinkAtAnyFolderBelowTheRoot) {
  struct Case {
    const char* linked; // below the root
    const char* wanted; // below the root
  };
  // The link stands at the first, the middle and the last folder of the same chain. The error must
  // name the link, not the wanted folder: for the second case it is the path ending in pets/p1.
  const Case cases[] = {
      {"pets", "pets/p1/source-photos"},
      {"pets/p1", "pets/p1/source-photos"},
      {"pets/p1/source-photos", "pets/p1/source-photos"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linked);
    // Each case needs a new folder. If the "pets" link of the first case remained, preparing the
    // second would place its link inside the outside folder.
    TempDir dir;
    const fs::path root = dir / "data";
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    fs::create_directories((root / c.linked).parent_path());
    fs::create_symlink(outside, root / c.linked);

    EXPECT_EQ(status_error(create_folders_under(root, root / c.wanted)),
              (root / c.linked).string() + " is a link, not a folder");
    EXPECT_TRUE(fs::is_empty(outside)) << "nothing is created through the link";
  }
}

TEST_F(CreateFoldersUnder, FollowsALinkAtTheRootAndRefusesPathsOutsideIt) {
  fs::create_directories(outside());
  fs::create_symlink(outside(), root());
  ASSERT_EQ(status_error(create_folders_under(root(), root() / "pets")), "");
  EXPECT_TRUE(fs::is_directory(outside() / "pets")) << "the root is the user's to place";

  // The root itself does not count as inside. The second path starts with the root's text, so a
  // mere prefix comparison would let it through although ".." leads out again.
  for (const fs::path& wanted : {root(), root() / "../elsewhere", dir_ / "elsewhere"}) {
    SCOPED_TRACE(wanted.string());
    EXPECT_EQ(status_error(create_folders_under(root(), wanted)),
              wanted.string() + " is not inside " + root().string());
  }
  // Covers two of the refused paths at once, because "../elsewhere" from the root ends at this
  // same place.
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
}

TEST_F(CreateFoldersUnder, AFileInTheWayGivesTheSystemError) {
  // An ordinary file in the chain is reported with the system's text, unlike a link, which gets a
  // message of its own.
  write_text(root() / "pets", "a file");
  EXPECT_EQ(status_error(create_folders_under(root(), root() / "pets/p1")),
            "Not a directory (os error 20)");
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
  // Links are followed here, unlike in read_state_file, so a link counts as whatever it leads to.
  // A missing file or a dangling link is simply false, not an error.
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
  // 0xFF can never occur in UTF-8, so this one byte becomes one U+FFFD, the bytes EF BF BD. The
  // literal is split because the b after \xFF would be read as another hex digit.
  EXPECT_EQ(path_to_string(fs::path("pets/a\xFF"
                                    "b")),
            "pets/a\xEF\xBF\xBD"
            "b");
}

} // namespace
} // namespace zorlan::core
