/*
 * Checks how ids become asset folders under the data folder and which names are allowed to do so.
 * The id becomes one part of a path, so a name that could leave its folder must give an error and
 * no path.
 */
#include "pet_assets/asset_folders.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pet_assets {
namespace {

TEST(AssetFolders, PetAndCompanionFoldersUnderTheDataFolder) {
  const core::Result<core::AppFolders> folders = core::AppFolders::under("root");
  EXPECT_EQ(*pet_generated_images_dir(folders, "pet-1"),
            folders->data / "pets" / "pet-1" / "generated-images");
  EXPECT_EQ(*pet_keyed_videos_dir(folders, "pet_1"),
            folders->data / "pets" / "pet_1" / "keyed-videos");
  EXPECT_EQ(*companion_keyed_videos_dir(folders, "c-9"),
            folders->data / "companions" / "c-9" / "keyed-videos");

  // Dots and slashes would change the path, and letters outside ASCII are refused as well.
  for (const std::string& id : std::vector<std::string>{"", "..", "a/b", "a.b", "\u00e9"}) {
    EXPECT_FALSE(pet_keyed_videos_dir(folders, id).ok()) << id;
    EXPECT_EQ(companion_keyed_videos_dir(folders, id).error(), "Invalid companion id: " + id);
  }

  // The folder functions take the whole result, so a failed lookup passes through with its own
  // message.
  const core::Result<core::AppFolders> unresolved = core::err("no home folder");
  EXPECT_EQ(pet_generated_images_dir(unresolved, "pet-1").error(), "no home folder");
  EXPECT_EQ(companion_keyed_videos_dir(unresolved, "c-9").error(), "no home folder");
}

TEST(AssetFolders, NameRules) {
  struct Case {
    std::string value;
    bool identifier;
    bool operation_id;
  };
  // Operation ids are the stricter kind: no underscore and at most 100 characters, against 160 for
  // identifiers. The last case gives its length of 3 explicitly, because the text would otherwise
  // end at the zero byte and be read as the valid name "a".
  const Case cases[] = {
      {"a", true, true},
      {"Pet-9_x", true, false},
      {"op-1-B", true, true},
      {std::string(100, 'o'), true, true},
      {std::string(101, 'o'), true, false},
      {std::string(160, 'p'), true, false},
      {std::string(161, 'p'), false, false},
      {"", false, false},
      {"a.b", false, false},
      {"a b", false, false},
      {"\u00e9", false, false},
      {std::string("a\0b", 3), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_asset_identifier(c.value), c.identifier) << c.value;
    EXPECT_EQ(is_operation_id(c.value), c.operation_id) << c.value;
  }
}

} // namespace
} // namespace zorlan::pet_assets
