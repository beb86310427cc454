#include "core/files.h"
#include "pet_assets/keying/green_screen_key.h"
#include "pet_assets/temporary_names.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;

// The names the makers really produce are recognised, so the sweep and the makers cannot drift
// apart.
TEST(TemporaryNamesTest, WhatTheMakersCreateIsRecognised) {
  test::TempDir temp;
  std::string partial = download_partial_template(temp.path(), "sit-2_b");
  const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string partial_name = fs::path(partial).filename().string();
  EXPECT_TRUE(is_asset_folder_temporary(partial_name)) << partial_name;
  EXPECT_TRUE(is_download_partial_of(partial_name, "sit-2_b"));
  EXPECT_FALSE(is_download_partial_of(partial_name, "sit"));

  auto manifest_temporary = core::create_temporary_beside(temp / "versions.json");
  ASSERT_TRUE(manifest_temporary.ok());
  ::close(manifest_temporary->fd);
  EXPECT_TRUE(is_asset_folder_temporary(manifest_temporary->path.filename().string()))
      << manifest_temporary->path;

  EXPECT_TRUE(is_asset_folder_temporary(green_screen_name("walk")));

  const fs::path keying_temp = video_key::keying_temp_for(temp / "walk.mov");
  EXPECT_TRUE(is_keying_folder(keying_temp.parent_path().filename().string()));
  EXPECT_TRUE(is_keying_temporary(keying_temp.filename().string())) << keying_temp;
}

TEST(TemporaryNamesTest, NamesThatOnlyResembleOursAreNotTaken) {
  const struct {
    std::string_view name;
    bool asset_folder_temporary;
    bool keying_temporary;
  } cases[] = {
      {".sit.download-Ab3xYz", true, false},
      {"walk.greenscreen.mp4", true, false},
      {"versions.json.tmp-abcdefghij12", true, false},
      {"walk.mov.vp9-alpha.webm", false, true},
      {"walk.mov.prores.mov", false, true},
      // A user's or another program's names.
      {"notes.download.txt", false, false},
      {"sit.download-Ab3xYz", false, false},     // not hidden
      {".sit.download-Ab3xY", false, false},     // five random characters
      {".sit.download-Ab3xYz1", false, false},   // seven
      {".sit.download-Ab3x.z", false, false},    // a dot among them
      {"..download-Ab3xYz", false, false},       // no slot
      {".s.t.download-Ab3xYz", false, false},    // a slot never has a dot
      {"greenscreen.mp4", false, false},         // no slot
      {".greenscreen.mp4", false, false},        // no slot
      {"my walk.greenscreen.mp4", false, false}, // a space is no slot character
      {"walk.greenscreen.mp4.bak", false, false},
      {"versions.json", false, false},
      {"versions.json.tmp-ABCDEFGHIJ12", false, false}, // upper case is never made
      {"versions.json.tmp-abc", false, false},
      {"sit.png", false, false},
      {"walk.mov", false, false},
      {".keying", false, false},
      {"holiday.vp9-alpha.webm", false, false}, // not the working file of a ".mov"
      {".mov.vp9-alpha.webm", false, false},
      {"walk.mov.vp9-alpha.webm.old", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_asset_folder_temporary(c.name), c.asset_folder_temporary) << c.name;
    EXPECT_EQ(is_keying_temporary(c.name), c.keying_temporary) << c.name;
  }
}

} // namespace
} // namespace zorlan::pet_assets
