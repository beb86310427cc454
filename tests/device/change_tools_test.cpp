/*
 * Tests the tools that write, patch, copy, move and trash files, on real files in a temporary home
 * where the Documents folder is granted and a second folder outside is not. One long table walks
 * through the answers of the tools; its cases share their files and depend on their order. The
 * other tests check what is on disk afterwards: modes, times, holes, links, and that no temporary
 * file stays behind. Some of them switch faults or name sources on through test hooks, which must
 * be reset before the next test.
 */
#include "device/change_tools.h"
#include "device/device_fs_error.h"
#include "device/file_copy.h"
#include "device/fs_test_seams.h"
#include "device/lenient_base64.h"
#include "device/trash.h"
#include "device/write_atomic.h"
#include "device_fixture.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Argument records are written with their leading fields only; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
using test::answer;
using test::failure;
using test::read_text;
using test::text_write;

// Overwriting is on so that a case using this fails for its base64 alone.
FsWriteArgs base64_write(std::string path, std::string base64) {
  FsWriteArgs a;
  a.path = std::move(path);
  a.base64 = std::move(base64);
  a.overwrite = true;
  return a;
}

// Starts each test with a.txt and an empty folder inside the grant, and with kept.txt outside it.
// The tests look at kept.txt to see whether a write has escaped through a link.
class ChangeToolsTest : public test::DeviceFixture {
protected:
  ChangeToolsTest() {
    write(docs() / "a.txt", "old");
    write(outside() / "kept.txt", "outside");
    fs::create_directories(docs() / "folder");
  }
  // Brings both outcomes to one text, so that a table can hold either: the JSON on success, or
  // "code: message" on failure.
  template <class Args, class Tool> std::string run(Tool tool, Args args) {
    auto r = tool(args, documents());
    return r ? *r : failure(r);
  }
};

// The cases run from top to bottom on the same files. For example aaa.txt is patched to "ba",
// copied as two bytes to copy.txt and moved over a.txt, which therefore holds "ba" at the end. A
// case put in between can change the answers after it.
TEST_F(ChangeToolsTest, EachToolAnswersAsItsStepsSay) {
  fs::create_symlink(docs() / "folder", docs() / "folder-link");
  // The target does not exist. Writing to this link without overwrite works, as the table shows.
  fs::create_symlink(docs() / "nowhere", docs() / "dangling");
  write(docs() / "twice.txt", "aa x aa");
  write(docs() / "aaa.txt", "aaa");
  // The byte E9 is é in Latin-1 but is not valid UTF-8 at the end of a text.
  write(docs() / "latin1.txt", "caf\xE9");
  // Files of exactly the limit and of one byte more, to pin down which side the limit belongs to.
  write(docs() / "exact.txt", std::string(kPatchLimit, 'a'));
  write(docs() / "over.txt", std::string(kPatchLimit + 1, 'a'));
  // The path lies outside the grants on purpose: the answer about the contents shows that the
  // arguments are judged before the path.
  FsWriteArgs both = text_write(outside().string() + "/x", "a");
  both.base64 = "aGk=";
  FsWriteArgs neither;
  neither.path = "Documents/x.txt";
  neither.content = std::nullopt;

  struct Case {
    const char* what;
    // Runs when the loop reaches the case, not when the table is built, so it sees the files as
    // the earlier cases left them.
    std::function<std::string()> call;
    std::string expected;
  } cases[] = {
      {"both contents, judged before the path", [&] { return run(device_fs_write, both); },
       "invalid_args: content and base64 are mutually exclusive"},
      {"no content", [&] { return run(device_fs_write, neither); },
       "invalid_args: content or base64 is required"},
      {"exists without overwrite",
       [&] { return run(device_fs_write, text_write("Documents/a.txt", "n")); },
       "already_exists: ~/Documents/a.txt already exists (set overwrite)"},
      {"overwrite",
       [&] { return run(device_fs_write, text_write("Documents/a.txt", "new!", true)); },
       R"({"path":"~/Documents/a.txt","bytesWritten":4})"},
      {"onto a folder",
       [&] { return run(device_fs_write, text_write("Documents/folder", "x", true)); },
       "not_a_file: ~/Documents/folder is a directory"},
      {"onto a link to a folder",
       [&] { return run(device_fs_write, text_write("Documents/folder-link", "x", true)); },
       R"({"path":"~/Documents/folder-link","bytesWritten":1})"},
      {"onto a dangling link",
       [&] { return run(device_fs_write, text_write("Documents/dangling", "x")); },
       R"({"path":"~/Documents/dangling","bytesWritten":1})"},
      {"missing parent",
       [&] { return run(device_fs_write, text_write("Documents/new/x.txt", "x")); },
       "not_found: no such file or directory: " + (docs() / "new").string()},
      {"parents made",
       [&] { return run(device_fs_write, text_write("Documents/new/x.txt", "x", false, true)); },
       R"({"path":"~/Documents/new/x.txt","bytesWritten":1})"},
      {"base64 with padding",
       [&] { return run(device_fs_write, base64_write("Documents/b1", "aGk=")); },
       R"({"path":"~/Documents/b1","bytesWritten":2})"},
      {"base64 with blanks",
       [&] { return run(device_fs_write, base64_write("Documents/b2", "aG k=")); },
       "invalid_args: invalid base64"},
      {"patch twice without replaceAll",
       [&] {
         // The refusal changes nothing, so the next case still finds both places.
         return run(device_fs_patch, FsPatchArgs{"Documents/twice.txt", "aa", "b", false});
       },
       "invalid_args: oldString occurs 2 times; add context or set replaceAll"},
      {"patch replaceAll",
       [&] {
         return run(device_fs_patch, FsPatchArgs{"Documents/twice.txt", "aa", "b", true});
       },
       R"({"path":"~/Documents/twice.txt","replacements":2})"},
      {"patch never overlaps",
       [&] {
         // After a match the search goes on behind it: "aaa" holds "aa" once, and the file becomes
         // "ba".
         return run(device_fs_patch, FsPatchArgs{"Documents/aaa.txt", "aa", "b", false});
       },
       R"({"path":"~/Documents/aaa.txt","replacements":1})"},
      {"patch empty oldString",
       [&] {
         return run(device_fs_patch, FsPatchArgs{"Documents/aaa.txt", "", "b", false});
       },
       "invalid_args: oldString must not be empty"},
      {"patch not found",
       [&] {
         // The file holds "ba" by now, and the refused patch before this one left it so.
         return run(device_fs_patch, FsPatchArgs{"Documents/aaa.txt", "zz", "b", false});
       },
       "not_found: oldString not found in file"},
      {"patch exactly 8 MiB",
       [&] {
         // The refusal is about the count, which proves that a file of this size is still read:
         // 8388608 / 4 is 2097152 matches.
         return run(device_fs_patch, FsPatchArgs{"Documents/exact.txt", "aaaa", "b", false});
       },
       "invalid_args: oldString occurs 2097152 times; add context or set replaceAll"},
      {"patch one byte more",
       [&] {
         // The size is judged before the text is searched, so there is no count in the answer.
         return run(device_fs_patch, FsPatchArgs{"Documents/over.txt", "a", "b", false});
       },
       "unsupported: patch only works on text files up to 8 MiB"},
      {"patch a folder",
       [&] {
         return run(device_fs_patch, FsPatchArgs{"Documents/folder", "a", "b", false});
       },
       "unsupported: patch only works on text files up to 8 MiB"},
      {"patch Latin-1",
       [&] {
         // "caf" would match, but a file that is not UTF-8 as a whole is left alone.
         return run(device_fs_patch, FsPatchArgs{"Documents/latin1.txt", "caf", "b", false});
       },
       "unsupported: file is not UTF-8 text"},
      {"mkdir existing", [&] { return run(device_fs_mkdir, FsPathArgs{"Documents/folder"}); },
       R"({"path":"~/Documents/folder"})"},
      {"mkdir on a file", [&] { return run(device_fs_mkdir, FsPathArgs{"Documents/aaa.txt"}); },
       "already_exists: ~/Documents/aaa.txt exists and is a file"},
      {"mkdir deep", [&] { return run(device_fs_mkdir, FsPathArgs{"Documents/d1/d2/d3"}); },
       R"({"path":"~/Documents/d1/d2/d3"})"},
      {"copy a folder",
       [&] {
         // The message repeats the path as the caller wrote it, with the dot in the middle.
         return run(device_fs_copy, FsCopyArgs{"~/Documents/./folder", "Documents/c"});
       },
       "not_a_file: ~/Documents/./folder is not a regular file"},
      {"copy onto a file",
       [&] {
         return run(device_fs_copy, FsCopyArgs{"Documents/aaa.txt", "Documents/twice.txt"});
       },
       "already_exists: ~/Documents/twice.txt already exists"},
      {"copy onto a dangling link",
       [&] {
         // Unlike a write, a copy without overwrite counts the link itself as something that
         // exists, even though its target is missing.
         return run(device_fs_copy, FsCopyArgs{"Documents/aaa.txt", "Documents/dangling2"});
       },
       "already_exists: ~/Documents/dangling2 already exists"},
      {"copy into a missing folder",
       [&] {
         // The parent folder is not made here; the error names that folder and not the file.
         return run(device_fs_copy, FsCopyArgs{"Documents/aaa.txt", "Documents/none/c"});
       },
       "not_found: no such file or directory: " + (docs() / "none").string()},
      {"copy",
       [&] {
         return run(device_fs_copy, FsCopyArgs{"Documents/aaa.txt", "Documents/copy.txt"});
       },
       R"({"src":"~/Documents/aaa.txt","dst":"~/Documents/copy.txt","bytes":2})"},
      {"move a folder",
       [&] {
         // Moves the tree made by the "mkdir deep" case. For a folder the byte count is 0.
         return run(device_fs_move, FsCopyArgs{"Documents/d1", "Documents/moved"});
       },
       R"({"src":"~/Documents/d1","dst":"~/Documents/moved","bytes":0})"},
      {"move onto a file",
       [&] {
         // After this refusal copy.txt is still there for the next case to move.
         return run(device_fs_move, FsCopyArgs{"Documents/copy.txt", "Documents/a.txt"});
       },
       "already_exists: ~/Documents/a.txt already exists"},
      {"move with overwrite",
       [&] {
         return run(device_fs_move, FsCopyArgs{"Documents/copy.txt", "Documents/a.txt", true});
       },
       R"({"src":"~/Documents/copy.txt","dst":"~/Documents/a.txt","bytes":2})"},
      {"move out of the grants",
       [&] {
         // The message names the parent folder of the destination, as that is what lies outside
         // the grants.
         return run(device_fs_move, FsCopyArgs{"Documents/a.txt", outside().string() + "/a.txt"});
       },
       "permission_required: " + outside().string() + " is outside granted roots [~/Documents]"},
  };
  // Created after the table but before the loop, which is soon enough because the cases run in the
  // loop.
  fs::create_symlink(docs() / "nowhere2", docs() / "dangling2");
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.what;
  }
  EXPECT_EQ(read_text(docs() / "twice.txt"), "b x b");
  EXPECT_EQ(read_text(docs() / "b1"), "hi");
  EXPECT_EQ(read_text(docs() / "aaa.txt"), "ba");
  EXPECT_EQ(read_text(docs() / "a.txt"), "ba");
  // The write put a regular file in place of the link and did not touch the folder it pointed to.
  // symlink_status is used because it does not follow a link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(docs() / "folder-link")));
  EXPECT_TRUE(fs::is_directory(docs() / "folder"));
  EXPECT_TRUE(fs::is_directory(docs() / "moved" / "d2" / "d3"));
  EXPECT_EQ(read_text(outside() / "kept.txt"), "outside");
}

// An equals sign and line breaks are skipped wherever they stand, while a tab or a star makes the
// whole text invalid. The characters "-_" mean the same as "+/". A lone "a" carries six bits, too
// few for a byte, so the result is empty and not an error.
TEST(LenientBase64, BothAlphabetsAndSkippedCharacters) {
  EXPECT_EQ(decode_lenient_base64("aGk"), "hi");
  EXPECT_EQ(decode_lenient_base64("a=G=k="), "hi");
  EXPECT_EQ(decode_lenient_base64("-_-_"), decode_lenient_base64("+/+/"));
  EXPECT_EQ(decode_lenient_base64("aGVs\r\nbG8="), "hello");
  EXPECT_EQ(decode_lenient_base64("a"), "");
  EXPECT_EQ(decode_lenient_base64("aG\tk"), std::nullopt);
  EXPECT_EQ(decode_lenient_base64("aG*k"), std::nullopt);
}

// Writes go through a file without a name; where the file system has none, through a hidden
// temporary beside the target. Both are tried in each test below.
class NewContentTest : public ChangeToolsTest, public ::testing::WithParamInterface<bool> {
protected:
  // The switch outlives the test object, so the destructor sets it back for the tests that follow.
  NewContentTest() { allow_unnamed_files_for_tests(GetParam()); }
  ~NewContentTest() override { allow_unnamed_files_for_tests(true); }
  // Every name in the folder but the ones expected.
  std::vector<std::string> others(const fs::path& folder, std::vector<std::string> expected) {
    // Returns the surplus names only; an expected name that is missing is not reported. An empty
    // result means that no temporary file was left.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
        found.push_back(name);
      }
    }
    return found;
  }
};

// A link waits at the first temporary name that the write may try. If it were opened through the
// link, the new content would land in kept.txt outside the grant.
TEST_P(NewContentTest, ALinkPlantedAtATemporaryNameIsNotFollowed) {
  int calls = 0;
  // Gives "planted" once and "free" from then on, so a second try can succeed. The counter comes
  // in through the pointer because a lambda that captures nothing is what converts to a plain
  // function pointer.
  set_temporary_suffix_source_for_tests(
      [](void* count) -> std::string {
        return ++*static_cast<int*>(count) == 1 ? "planted" : "free";
      },
      &calls);
  fs::create_symlink(outside() / "kept.txt", docs() / ".tmp-planted");
  EXPECT_EQ(run(device_fs_write, text_write("Documents/a.txt", "new", true)),
            R"({"path":"~/Documents/a.txt","bytesWritten":3})");
  // Reset before the test ends, since the hook holds the address of the local counter.
  set_temporary_suffix_source_for_tests(nullptr, nullptr);
  EXPECT_EQ(read_text(outside() / "kept.txt"), "outside");
  EXPECT_EQ(read_text(docs() / "a.txt"), "new");
  // The planted link was neither used nor removed; the write went round it.
  EXPECT_TRUE(fs::is_symlink(docs() / ".tmp-planted"));
  EXPECT_EQ(others(docs(), {"a.txt", ".tmp-planted", "folder"}), std::vector<std::string>{});
}

// "No overwrite" is the kernel's test at the moment the name is given, so a file made by someone
// else between the look and the write is never replaced.
TEST_P(NewContentTest, NoOverwriteHoldsForAFileMadeMeanwhile) {
  // The names below are relative to this open folder.
  UniqueFd folder(::open(docs().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The file is begun while late.txt does not exist yet, so a check made at this moment would find
  // the name free.
  auto file = begin_file(folder.get(), "late.txt");
  ASSERT_TRUE(file);
  ASSERT_EQ(::write(file->fd(), "ours", 4), 4);
  // The other party's file appears after the content is written and before it gets its name.
  write(docs() / "late.txt", "theirs");
  auto placed = put_in_place(*file, "late.txt", Replace::never, std::nullopt);
  ASSERT_FALSE(placed);
  // The refusal carries the kernel's EEXIST.
  EXPECT_EQ(placed.error(), DeviceFsError::from_errno(EEXIST));
  EXPECT_EQ(read_text(docs() / "late.txt"), "theirs");

  // The same for a move, of a file and of a folder.
  write(docs() / "from.txt", "moving");
  fs::create_directories(docs() / "from-folder");
  // rename_no_replace returns the error number itself, and 0 on success. The folder case matters
  // because a plain rename may replace an empty folder, and "folder" is empty.
  EXPECT_EQ(rename_no_replace(folder.get(), "from.txt", folder.get(), "late.txt"), EEXIST);
  EXPECT_EQ(rename_no_replace(folder.get(), "from-folder", folder.get(), "folder"), EEXIST);
  EXPECT_EQ(read_text(docs() / "late.txt"), "theirs");
  EXPECT_EQ(rename_no_replace(folder.get(), "from.txt", folder.get(), "free.txt"), 0);
  EXPECT_EQ(read_text(docs() / "free.txt"), "moving");
}

// Replacing a file puts a new one in its place, so the old mode has to be carried over. A file
// that is new gets the usual mode under the umask.
TEST_P(NewContentTest, AReplacedFileKeepsItsModeAndNothingIsLeftBeside) {
  // Fixed for the test, as the mode of fresh.txt depends on it: 0666 without 022 is 0644. The
  // umask belongs to the whole process and is put back before the checks.
  const mode_t saved = ::umask(022);
  write(docs() / "run.sh", "#!/bin/sh\necho old\n");
  fs::permissions(docs() / "run.sh", fs::perms::owner_all);
  write(docs() / "secret.txt", "token=old");
  fs::permissions(docs() / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
  // failure() gives "ok" for a result that holds no error.
  EXPECT_EQ(failure(device_fs_write(text_write("Documents/run.sh", "#!/bin/sh\necho new\n", true),
                                    documents())),
            "ok");
  EXPECT_EQ(failure(device_fs_patch({"Documents/secret.txt", "old", "new"}, documents())), "ok");
  EXPECT_EQ(failure(device_fs_write(text_write("Documents/fresh.txt", "x"), documents())), "ok");
  ::umask(saved);
  EXPECT_EQ(fs::status(docs() / "run.sh").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(docs() / "secret.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(docs() / "fresh.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(read_text(docs() / "secret.txt"), "token=new");
  EXPECT_EQ(others(docs(), {"a.txt", "folder", "run.sh", "secret.txt", "fresh.txt"}),
            std::vector<std::string>{});
}

// The copy fails while the data is being written. The old destination must still be whole, which
// requires that the new content is gathered elsewhere first.
TEST_P(NewContentTest, AFailedCopyLeavesTheOldDestinationWholeAndNothingBeside) {
  write(docs() / "src.txt", "new content");
  write(docs() / "dst.txt", "precious");
  // Makes the copying of data report a full disk until it is set back to 0 below.
  set_copy_data_fault_for_tests(ENOSPC);
  EXPECT_EQ(run(device_fs_copy, FsCopyArgs{"Documents/src.txt", "Documents/dst.txt", true}),
            "internal: No space left on device (os error 28)");
  set_copy_data_fault_for_tests(0);
  EXPECT_EQ(read_text(docs() / "dst.txt"), "precious");
  EXPECT_EQ(others(docs(), {"a.txt", "folder", "src.txt", "dst.txt"}), std::vector<std::string>{});
}

// Runs each test of the suite twice, with unnamed files refused and allowed.
INSTANTIATE_TEST_SUITE_P(UnnamedOrHidden, NewContentTest, ::testing::Bool());

// A sparse file is copied as one: its holes stay holes. Above the limit nothing is copied.
TEST_F(ChangeToolsTest, CopyKeepsHolesAndRefusesWhatIsTooLarge) {
  // Writes four bytes at the start and four at the end; the stretch between them is a hole that
  // takes no blocks where the file system supports it. A failed assertion in here leaves the
  // lambda and not the test.
  const auto sparse = [&](const fs::path& path, off_t size) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::pwrite(fd.get(), "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd.get(), "tail", 4, size - 4), 4);
  };
  const off_t size = off_t{256} << 20;
  sparse(docs() / "sparse.img", size);
  // The answer counts the length of the file, 256 * 1048576 = 268435456, and not the space it
  // takes on disk.
  EXPECT_EQ(run(device_fs_copy, FsCopyArgs{"Documents/sparse.img", "Documents/copy.img"}),
            R"({"src":"~/Documents/sparse.img","dst":"~/Documents/copy.img","bytes":268435456})");
  struct stat st {};
  ASSERT_EQ(::stat((docs() / "copy.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
  // st_blocks counts units of 512 bytes. Less than 16 MiB in use for a length of 256 MiB shows
  // that the hole was not written out as zeros.
  EXPECT_LT(st.st_blocks * 512, off_t{16} << 20) << "the holes were filled";
  UniqueFd copy(::open((docs() / "copy.img").c_str(), O_RDONLY | O_CLOEXEC));
  char head[4] = {};
  char tail[4] = {};
  // The data must also sit at its old offsets, at both ends of the hole.
  ASSERT_EQ(::pread(copy.get(), head, 4, 0), 4);
  ASSERT_EQ(::pread(copy.get(), tail, 4, size - 4), 4);
  EXPECT_EQ(std::string(head, 4), "head");
  EXPECT_EQ(std::string(tail, 4), "tail");

  // One byte over the limit. Being sparse, the file takes hardly any space in the test.
  sparse(docs() / "huge.img", static_cast<off_t>(kCopyLimit) + 1);
  EXPECT_EQ(run(device_fs_copy, FsCopyArgs{"Documents/huge.img", "Documents/huge-copy.img"}),
            "too_large: Documents/huge.img is larger than fs.copy copies (1 GiB)");
  // The size is refused without leaving an empty or partial destination.
  EXPECT_FALSE(fs::exists(docs() / "huge-copy.img"));
}

TEST_F(ChangeToolsTest, CopyKeepsModeAndTimesAndNeverWritesThroughALink) {
  write(docs() / "src.sh", "#!/bin/sh\n");
  fs::permissions(docs() / "src.sh", fs::perms::owner_all);
  // A day back, so that the kept time cannot be confused with the moment of the copy.
  const auto when = fs::last_write_time(docs() / "src.sh") - std::chrono::hours(24);
  fs::last_write_time(docs() / "src.sh", when);
  // The destination is a link that leads out of the grant. With overwrite the link itself is
  // replaced, and its target stays as it was.
  fs::create_symlink(outside() / "kept.txt", docs() / "dst-link");
  EXPECT_EQ(run(device_fs_copy, FsCopyArgs{"Documents/src.sh", "Documents/dst-link", true}),
            R"({"src":"~/Documents/src.sh","dst":"~/Documents/dst-link","bytes":10})");
  EXPECT_EQ(read_text(outside() / "kept.txt"), "outside");
  EXPECT_EQ(read_text(docs() / "dst-link"), "#!/bin/sh\n");
  EXPECT_EQ(fs::status(docs() / "dst-link").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::last_write_time(docs() / "dst-link"), when);
  // Onto itself: the file stays as it was.
  EXPECT_EQ(run(device_fs_copy, FsCopyArgs{"Documents/src.sh", "Documents/src.sh", true}),
            R"({"src":"~/Documents/src.sh","dst":"~/Documents/src.sh","bytes":10})");
  // Emptying the destination before reading the source would have lost the content here.
  EXPECT_EQ(read_text(docs() / "src.sh"), "#!/bin/sh\n");
}

// Three files named notes.txt go to the trash at the same second. The first keeps its name, the
// second gets the time added, and the third gets the time and a counter that starts at 2.
TEST_F(ChangeToolsTest, TrashingTwiceKeepsBothWithRecordsTheFileManagerReads) {
  const std::int64_t now = 1714555812;
  write(docs() / "notes.txt", "first");
  EXPECT_EQ(failure(device_fs_trash({"Documents/notes.txt"}, documents(), now)), "ok");
  EXPECT_EQ(*device_fs_trash({"Documents/folder"}, documents(), now),
            R"({"path":"~/Documents/folder","trashedTo":"~/.local/share/Trash/files/folder"})");
  write(docs() / "notes.txt", "second");
  // Trashing through this link takes the file it points to: the answer names notes.txt, and the
  // link stays behind.
  fs::create_symlink(docs() / "notes.txt", docs() / "notes-link");
  EXPECT_EQ(
      *device_fs_trash({"Documents/notes-link"}, documents(), now),
      R"({"path":"~/Documents/notes.txt","trashedTo":"~/.local/share/Trash/files/notes 1714555812.txt"})");
  write(docs() / "notes.txt", "third");
  EXPECT_EQ(
      *device_fs_trash({"Documents/notes.txt"}, documents(), now),
      R"({"path":"~/Documents/notes.txt","trashedTo":"~/.local/share/Trash/files/notes 1714555812 2.txt"})");

  const fs::path trash = home() / ".local" / "share" / "Trash";
  EXPECT_EQ(read_text(trash / "files" / "notes.txt"), "first");
  EXPECT_EQ(read_text(trash / "files" / "notes 1714555812.txt"), "second");
  // True although the target is gone, as is_symlink looks at the link itself.
  EXPECT_TRUE(fs::is_symlink(docs() / "notes-link"));
  // The record has the name of the trashed file, including the added time, plus ".trashinfo"; its
  // Path line holds the original place.
  const std::string record = read_text(trash / "info" / "notes 1714555812.txt.trashinfo");
  EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + docs().string() + "/notes.txt\n"))
      << record;
  // Compares just the start of the date; the given second is 09:30:12 on 1 May 2024 in UTC.
  EXPECT_NE(record.find("\nDeletionDate=2024-05-0"), std::string::npos) << record;
}

// The extension is what follows the last dot, so "archive.tar.gz" is split before "gz". A dot at
// the very start does not begin an extension. A negative time becomes 0, and the last argument 1
// adds the counter 2.
TEST(TrashNames, StemsAndExtensionsSplitAsTheFileToolsSplitThem) {
  EXPECT_EQ(timestamped_trash_name("report.pdf", 5, 0), "report 5.pdf");
  EXPECT_EQ(timestamped_trash_name("archive.tar.gz", 5, 0), "archive.tar 5.gz");
  EXPECT_EQ(timestamped_trash_name(".env", 5, 0), ".env 5");
  EXPECT_EQ(timestamped_trash_name("README", -3, 1), "README 0 2");
}

TEST(DeviceFsErrorJson, CodeComesBeforeMessage) {
  // The quotes inside the message have to come out escaped.
  EXPECT_EQ((DeviceFsError{codes::kNotFound, "gone \"x\""}).to_json(),
            R"({"code":"not_found","message":"gone \"x\""})");
  EXPECT_EQ(DeviceFsError::from_errno(ENOENT).code, codes::kNotFound);
  EXPECT_EQ(DeviceFsError::from_errno(EACCES).code, codes::kPermissionRequired);
  // An error number without a code of its own becomes internal, with the system's text and the
  // number.
  EXPECT_EQ(DeviceFsError::from_errno(EIO),
            DeviceFsError::internal("Input/output error (os error 5)"));
}

// A file rewritten in place keeps its mode: a script stays runnable, a private file private.
TEST_F(ChangeToolsTest, AWriteOrPatchOverAFileKeepsItsMode) {
  write(docs() / "run.sh", "#!/bin/sh\necho old\n");
  write(docs() / "private.txt", "secret old");
  // This is mode 0750. It differs from what a new file would get, so a lost mode would show; the
  // same holds for 0600 below.
  const auto script = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(docs() / "run.sh", script);
  fs::permissions(docs() / "private.txt", owner_only);
  // The count is that of the new content: 10 bytes for the first line and 9 for the second.
  EXPECT_EQ(run(device_fs_write, text_write("Documents/run.sh", "#!/bin/sh\necho new\n", true)),
            R"({"path":"~/Documents/run.sh","bytesWritten":19})");
  EXPECT_EQ(run(device_fs_patch, FsPatchArgs{"Documents/private.txt", "old", "new", false}),
            R"({"path":"~/Documents/private.txt","replacements":1})");
  EXPECT_EQ(fs::status(docs() / "run.sh").permissions(), script);
  EXPECT_EQ(fs::status(docs() / "private.txt").permissions(), owner_only);
  EXPECT_EQ(read_text(docs() / "private.txt"), "secret new");
}

} // namespace
} // namespace zorlan::device
