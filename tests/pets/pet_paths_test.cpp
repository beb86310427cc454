/*
 * Checks how account and pet ids are turned into paths below the app's config and data folders. An
 * id has to pass as one plain file name component before it is joined to a path, and each refusal
 * is an error text that the tests compare.
 */
#include "pets/pet_paths.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pets {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInvalid = "uid contains invalid characters.";
constexpr const char* kEmpty = "uid cannot be empty.";

TEST(SanitizeUid, KeepsOnlySafeFileNameComponents) {
  struct Case {
    std::string uid;
    std::string expected; // the sanitized uid, or the error
    bool ok;
  };
  // White space around a uid is trimmed, including the Unicode spaces U+3000 and U+00A0, but a
  // space inside is refused. The length limit is 128. The embedded null needs an explicit length
  // of 3, or the string would end after its first character.
  const Case cases[] = {
      {"  abc-DEF_123  ", "abc-DEF_123", true},
      {"\t\u3000uid\u00a0", "uid", true},
      {std::string(128, 'a'), std::string(128, 'a'), true},
      {std::string(129, 'a'), kInvalid, false},
      {"   ", kEmpty, false},
      {"", kEmpty, false},
      {"a.b", kInvalid, false},
      {"..", kInvalid, false},
      {"a/b", kInvalid, false},
      {"a\\b", kInvalid, false},
      {"a b", kInvalid, false},
      {std::string("a\0b", 3), kInvalid, false},
      {"caf\u00e9", kInvalid, false},
      {"\u00e9", kInvalid, false},
  };
  for (const Case& c : cases) {
    auto result = sanitize_uid(c.uid);
    ASSERT_EQ(result.ok(), c.ok) << c.uid;
    EXPECT_EQ(c.ok ? *result : result.error(), c.expected) << c.uid;
  }
}

TEST(PetPaths, CacheFileAndAssetFolderStayInsideTheirFolders) {
  const core::Result<core::AppFolders> folders = core::AppFolders::under("root");
  auto file = user_pet_cache_path(folders, "  abc-DEF_123  ");
  ASSERT_TRUE(file.ok()) << file.error();
  EXPECT_EQ(*file, folders->config / "user_pets" / "abc-DEF_123.json");
  EXPECT_EQ(user_pet_cache_path(folders, "../x").error(), kInvalid);

  auto assets = pet_assets_dir(folders, "pet_1-A");
  ASSERT_TRUE(assets.ok()) << assets.error();
  EXPECT_EQ(*assets, folders->data / "pets" / "pet_1-A");
  // Pet ids are not trimmed as uids are, so " p1" is refused here.
  for (const std::string& id : std::vector<std::string>{
           "", "..", "a/b", "/abs", std::string("a\0b", 3), "\u00e9t\u00e9", " p1"}) {
    auto refused = pet_assets_dir(folders, id);
    ASSERT_FALSE(refused.ok()) << id;
    EXPECT_TRUE(refused.error().starts_with("Invalid pet id: ")) << refused.error();
  }
}

// With no folders available, a blank uid still gives the uid error. The folder error appears once
// the uid itself is valid.
TEST(PetPaths, UidIsCheckedBeforeTheFolders) {
  const core::Result<core::AppFolders> missing = core::err(std::string("no home folder"));
  EXPECT_EQ(user_pet_cache_path(missing, " ").error(), kEmpty);
  EXPECT_EQ(user_pet_cache_path(missing, "uid").error(), "no home folder");
  EXPECT_EQ(pet_assets_dir(missing, "p1").error(), "no home folder");
}

} // namespace
} // namespace zorlan::pets
