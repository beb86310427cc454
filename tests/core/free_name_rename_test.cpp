/*
 * Moves a file to a name that nothing holds: the wanted base name if it is free, otherwise the
 * base with a counter appended. The tests check the path returned, the moved content and that
 * everything standing at a taken name stays as it was.
 */
#include "core/free_name_rename.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zorlan::core {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

TEST(RenameToFreeName, NeverReplacesOrFollowsWhatHoldsATakenName) {
  test::TempDir dir;
  const fs::path base = dir / "cache.json.corrupt-5";
  write_text(base, "earlier copy");
  // A link at the next name, pointing at a file outside, is taken as it is: never written through.
  write_text(dir / "outside", "outside");
  fs::create_symlink(dir / "outside", dir / "cache.json.corrupt-5-1");
  // A dangling link holds its name too.
  fs::create_symlink(dir / "nowhere", dir / "cache.json.corrupt-5-2");

  write_text(dir / "cache.json", "damaged");
  // The base is a file, -1 a link and -2 a dangling link, so the first free name is -3. An
  // existence check that follows links would wrongly see -2 as free.
  auto kept = rename_to_free_name(dir / "cache.json", base);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(*kept, dir / "cache.json.corrupt-5-3");
  EXPECT_EQ(read_text(*kept), "damaged");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "cache.json")));
  EXPECT_EQ(read_text(base), "earlier copy");
  EXPECT_EQ(read_text(dir / "outside"), "outside");
  EXPECT_TRUE(fs::is_symlink(dir / "cache.json.corrupt-5-1"));
  EXPECT_TRUE(fs::is_symlink(dir / "cache.json.corrupt-5-2"));
}

TEST(RenameToFreeName, AFreeBaseIsUsedAsItIsAndFailuresGiveTheSystemsText) {
  test::TempDir dir;
  write_text(dir / "a", "a");
  auto moved = rename_to_free_name(dir / "a", dir / "b");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_EQ(*moved, dir / "b");
  EXPECT_EQ(read_text(dir / "b"), "a");

  // The first call moved "a" away, so the source is now missing. A failed call must not leave an
  // entry at the new name.
  auto missing = rename_to_free_name(dir / "a", dir / "c");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "c"));
}

} // namespace
} // namespace zorlan::core
