// Opening files by paths that someone else chose, against real files, links, a FIFO and devices.

#include "core/regular_file.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::core {
namespace {

namespace fs = std::filesystem;

// The names all end in .png, so a refusal has to come from what a path leads to, not from its
// extension.
class RegularFileTest : public ::testing::Test {
protected:
  RegularFileTest() {
    test::write_text(dir / "photo.png", "picture bytes");
    fs::create_directories(dir / "folder.png");
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink(dir / "photo.png", dir / "link.png");
    fs::create_symlink(dir / "folder.png", dir / "link-to-folder.png");
    fs::create_symlink(dir / "pipe.png", dir / "link-to-pipe.png");
    fs::create_symlink(dir / "gone.png", dir / "dangling.png");
  }

  test::TempDir dir;
};

TEST_F(RegularFileTest, OpensRegularFilesAndLinksToThem) {
  for (const char* name : {"photo.png", "link.png"}) {
    SCOPED_TRACE(name);
    auto file = RegularFile::open(dir / name);
    ASSERT_TRUE(file.ok()) << file.error();
    auto head = file->head(7);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(*head, "picture");
    // The earlier head(7) does not shift this read: asking for 100 gives all 13 bytes, from the
    // start again.
    EXPECT_EQ(*file->head(100), "picture bytes") << "a short file gives what it has";
    // This holds for link.png too, so the comparison is between the files reached, not between the
    // path texts.
    EXPECT_TRUE(file->is_file_at(dir / "photo.png"));
    EXPECT_FALSE(file->is_file_at(dir / "folder.png"));
  }
}

// A FIFO without a writer would block a plain open for ever; this test would hang then.
TEST_F(RegularFileTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir / "folder.png", "not a regular file"},
      {dir / "pipe.png", "not a regular file"},
      {dir / "link-to-folder.png", "not a regular file"},
      {dir / "link-to-pipe.png", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir / "dangling.png", "No such file or directory (os error 2)"},
      {dir / "missing.png", "No such file or directory (os error 2)"},
      {dir / (std::string(5000, 'n') + ".png"), "File name too long (os error 36)"},
  };
  for (const auto& c : cases) {
    // Shortened because one case has a name of 5004 characters.
    SCOPED_TRACE(c.path.string().substr(0, 120));
    auto file = RegularFile::open(c.path);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error(), c.error);
  }
}

TEST_F(RegularFileTest, CopiesTheWholeFileFromItsStartWhateverWasReadBefore) {
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) {
    // The letters cycle every 26 bytes, so a misplaced chunk usually breaks the cycle; byte 199999
    // is 'h' (199999 % 26 = 7).
    big[i] = static_cast<char>('a' + i % 26);
  }
  test::write_text(dir / "big.mov", big);
  auto file = RegularFile::open(dir / "big.mov");
  ASSERT_TRUE(file.ok()) << file.error();
  // A read before the copy: if copy_to went on from where head stopped, the copy would lack its
  // first 12 bytes.
  ASSERT_TRUE(file->head(12).ok());

  const fs::path copy = dir / "copy.mov";
  const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  // The status is kept and asserted after the close, so the descriptor, which the test owns, is
  // released even when the copy fails.
  const Status copied = file->copy_to(out);
  ::close(out);
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(test::read_text(copy), big);
}

TEST_F(RegularFileTest, TheOpenFileStaysTheOneCheckedWhenItsPathIsSwapped) {
  auto file = RegularFile::open(dir / "link.png");
  ASSERT_TRUE(file.ok()) << file.error();
  fs::remove(dir / "link.png");
  fs::create_symlink("/etc/passwd", dir / "link.png");
  EXPECT_EQ(*file->head(100), "picture bytes");
  // The path now leads to /etc/passwd, while the handle still reads the photo it opened through
  // the old link.
  EXPECT_FALSE(file->is_file_at(dir / "link.png"));
}

} // namespace
} // namespace zorlan::core
