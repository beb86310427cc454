#include "pet_assets/download_reason.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zorlan::pet_assets::asset_cache_readiness {
namespace {

namespace fs = std::filesystem;

enum class AssetFile { Absent, Folder, Empty, Content };

TEST(DownloadReason, FromFileManifestAndReference) {
  test::TempDir temp;
  struct Case {
    std::string name;
    AssetFile file;
    ManifestState manifest;
    std::optional<std::int64_t> previous;
    bool referenced;
    DownloadReason reason;
  };
  const Case cases[] = {
      {"nothing anywhere", AssetFile::Absent, ManifestState::Missing, std::nullopt, false,
       DownloadReason::FirstDownload},
      {"absent, override lists it", AssetFile::Absent, ManifestState::Missing, std::nullopt, true,
       DownloadReason::FileMissing},
      {"absent, manifest corrupt", AssetFile::Absent, ManifestState::Corrupt, std::nullopt, false,
       DownloadReason::FileMissing},
      {"absent, manifest unreadable", AssetFile::Absent, ManifestState::Unreadable, std::nullopt,
       false, DownloadReason::FileMissing},
      {"absent, manifest ok without slot", AssetFile::Absent, ManifestState::Ok, std::nullopt,
       false, DownloadReason::FileMissing},
      {"absent, slot recorded", AssetFile::Absent, ManifestState::Ok, 1, false,
       DownloadReason::FileMissing},
      {"folder in its place", AssetFile::Folder, ManifestState::Missing, std::nullopt, false,
       DownloadReason::FileMissing},
      {"empty, manifest missing", AssetFile::Empty, ManifestState::Missing, std::nullopt, false,
       DownloadReason::FileEmpty},
      {"empty, version recorded", AssetFile::Empty, ManifestState::Ok, 2, true,
       DownloadReason::FileEmpty},
      {"content, manifest missing", AssetFile::Content, ManifestState::Missing, std::nullopt, false,
       DownloadReason::ManifestMissing},
      {"content, manifest corrupt", AssetFile::Content, ManifestState::Corrupt, std::nullopt, true,
       DownloadReason::ManifestCorrupt},
      {"content, manifest unreadable", AssetFile::Content, ManifestState::Unreadable, std::nullopt,
       false, DownloadReason::ManifestUnreadable},
      {"content, older version", AssetFile::Content, ManifestState::Ok, 1, false,
       DownloadReason::VersionChanged},
      {"content, newer version", AssetFile::Content, ManifestState::Ok, 5, false,
       DownloadReason::VersionChanged},
      {"content, slot unrecorded", AssetFile::Content, ManifestState::Ok, std::nullopt, false,
       DownloadReason::VersionUnrecorded},
      {"content, same version", AssetFile::Content, ManifestState::Ok, 2, false,
       DownloadReason::VersionUnrecorded},
  };
  int index = 0;
  for (const Case& c : cases) {
    const fs::path asset = temp / ("case-" + std::to_string(index++) + ".png");
    switch (c.file) {
    case AssetFile::Absent:
      break;
    case AssetFile::Folder:
      fs::create_directories(asset);
      break;
    case AssetFile::Empty:
      test::write_text(asset, "");
      break;
    case AssetFile::Content:
      test::write_text(asset, "bytes");
      break;
    }
    EXPECT_EQ(reason_text(download_reason(asset, c.manifest, c.previous, 2, c.referenced)),
              reason_text(c.reason))
        << c.name;
  }
}

TEST(DownloadReason, FollowsSymbolicLinks) {
  test::TempDir temp;
  test::write_text(temp / "real.png", "bytes");
  fs::create_symlink(temp / "real.png", temp / "link.png");
  fs::create_symlink(temp / "nowhere.png", temp / "dangling.png");
  EXPECT_EQ(download_reason(temp / "link.png", ManifestState::Ok, 1, 2, false),
            DownloadReason::VersionChanged);
  EXPECT_EQ(download_reason(temp / "dangling.png", ManifestState::Missing, std::nullopt, 2, false),
            DownloadReason::FirstDownload);
}

} // namespace
} // namespace zorlan::pet_assets::asset_cache_readiness
