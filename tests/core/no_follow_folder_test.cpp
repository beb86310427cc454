#include "core/no_follow_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorlan::core {
namespace {
namespace fs = std::filesystem;

// A tree with links to a folder and a file outside it, as someone could plant them.
TEST(RemoveTreeNoFollow, RemovesLinksAsLinksAndNothingOutside) {
  test::TempDir dir;
  const fs::path outside = dir / "outside";
  test::write_text(outside / "keep.txt", "not ours");
  const fs::path tree = dir / "tree";
  test::write_text(tree / "a.txt", "12345");
  test::write_text(tree / "deep" / "deeper" / "b.bin", "123");
  fs::create_directory_symlink(outside, tree / "deep" / "to-folder");
  fs::create_symlink(outside / "keep.txt", tree / "to-file");

  const RemovalTally tally = remove_tree_no_follow(tree, "test");
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(test::read_text(outside / "keep.txt"), "not ours");
  EXPECT_EQ(tally.bytes_freed, 8U) << "the links free no file's bytes";
  // a.txt, b.bin, two links and the folders tree, deep, deeper.
  EXPECT_EQ(tally.removed, 7U);
  EXPECT_EQ(tally.failed, 0U);

  // The tree's own name given as a link: the link goes, not what it points to.
  fs::create_directory_symlink(outside, dir / "linked-tree");
  EXPECT_EQ(remove_tree_no_follow(dir / "linked-tree", "test").removed, 1U);
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_EQ(remove_tree_no_follow(dir / "missing", "test").removed, 0U) << "nothing is no failure";
}

} // namespace
} // namespace zorlan::core
