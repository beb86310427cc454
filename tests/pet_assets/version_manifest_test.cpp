/*
 * Checks how a map from slot names to 64-bit versions is read from and written to versions.json in
 * a cache folder. Two readers are run over the same files: read_manifest returns a state beside
 * the map and leaves the log alone, while read_version_manifest returns just a map and logs a line
 * when it has to fall back to an empty one. Writes are checked for exact bytes, leftover
 * temporaries and their effect on links or folders in the way. The last test works on maps in
 * memory and decides whether a cached file is still current.
 */
#include "core/state_file_limits.h"
#include "pet_assets/version_manifest.h"
#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pet_assets {
namespace {

namespace fs = std::filesystem;
using asset_cache_readiness::read_manifest;

class VersionManifestTest : public ::testing::Test {
protected:
  // The folder is not created with the fixture. Tests of a missing folder rely on that, and the
  // others create it themselves or through a write helper.
  fs::path folder() const { return temp_ / "generated-images"; }
  fs::path manifest_file() const { return folder() / "versions.json"; }
  // The plain name without a random ending. The writer's real temporaries carry a dash and random
  // characters after it, so nothing should be created here; the failed-write message still shows
  // this name.
  fs::path temporary_file() const { return folder() / "versions.json.tmp"; }
  // The prefix ends in the dash, so an obstacle planted at plain versions.json.tmp is not counted
  // as a leftover.
  std::size_t temporaries() const {
    return test::entries_starting_with(folder(), "versions.json.tmp-").size();
  }
  void write_manifest(std::string_view text) const { test::write_text(manifest_file(), text); }

  test::TempDir temp_;
};

TEST_F(VersionManifestTest, ReadsTheStateOfEachKindOfFile) {
  struct Case {
    std::string name;
    std::string text;
    ManifestState state;
    VersionManifest expected;
  };
  // Corrupt is all or nothing: in {"sit":4,"wave":0} the valid sit is lost along with wave.
  // 9223372036854775807 is the largest signed 64-bit value and passes, while one more is corrupt.
  // The check for values above zero applies to what is left after repeated keys are merged, which
  // is why 0 then 3 is fine and 1 then 0 is not.
  const Case cases[] = {
      {"two slots",
       R"({"sit":3,"wave-1":9223372036854775807})",
       ManifestState::Ok,
       {{"sit", 3}, {"wave-1", 9223372036854775807}}},
      {"empty object", "{}", ManifestState::Ok, {}},
      {"white space around", " \n{ \"sit\" : 1 }\n", ManifestState::Ok, {{"sit", 1}}},
      {"value 0 drops every entry", R"({"sit":4,"wave":0})", ManifestState::Corrupt, {}},
      {"negative value", R"({"sit":-1})", ManifestState::Corrupt, {}},
      {"float", R"({"sit":2.0})", ManifestState::Corrupt, {}},
      {"text value", R"({"sit":"2"})", ManifestState::Corrupt, {}},
      {"null value", R"({"sit":null})", ManifestState::Corrupt, {}},
      {"above signed 64 bits", R"({"sit":9223372036854775808})", ManifestState::Corrupt, {}},
      {"array", "[1]", ManifestState::Corrupt, {}},
      {"trailing text", R"({"sit":1}x)", ManifestState::Corrupt, {}},
      {"empty file", "", ManifestState::Corrupt, {}},
      // A repeated slot is read as a map reads it: the last value stands.
      {"repeated slot", R"({"sit":1,"sit":2})", ManifestState::Ok, {{"sit", 2}}},
      {"repeated slot ending at 0", R"({"sit":1,"sit":0})", ManifestState::Corrupt, {}},
      {"repeated slot ending valid", R"({"sit":0,"sit":3})", ManifestState::Ok, {{"sit", 3}}},
  };
  for (const Case& c : cases) {
    write_manifest(c.text);
    const auto [manifest, state] = read_manifest(folder());
    EXPECT_EQ(state, c.state) << c.name;
    EXPECT_EQ(manifest, c.expected) << c.name;
  }
}

TEST_F(VersionManifestTest, AbsentManifestIsMissingAndAFolderInItsPlaceUnreadable) {
  test::LogCapture log;
  EXPECT_EQ(read_manifest(folder()).second, ManifestState::Missing); // folder absent too
  fs::create_directories(folder());
  EXPECT_EQ(read_manifest(folder()).second, ManifestState::Missing);
  EXPECT_TRUE(read_version_manifest(folder()).empty());

  // A folder at the manifest's own path is neither absent nor text that fails to parse, so it gets
  // a state apart from Missing and Corrupt.
  fs::create_directories(manifest_file());
  const auto [manifest, state] = read_manifest(folder());
  EXPECT_EQ(state, ManifestState::Unreadable);
  EXPECT_TRUE(manifest.empty());
  // Has to come before the next call to the resetting reader, which adds the one line counted
  // below. It also shows that the earlier resetting read of an absent manifest logged nothing.
  EXPECT_TRUE(log.lines().empty()) << "the cache reader never logs";

  EXPECT_TRUE(read_version_manifest(folder()).empty());
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_TRUE(log.lines()[0].starts_with("[cache] could not read " + manifest_file().string() +
                                         ", resetting: "))
      << log.lines()[0];
}

// The readers differ on the same text. 0 and -2 are whole numbers, which is enough for the
// resetting reader, while read_manifest also wants them above zero. 2.0 is not an integer to
// either, so there the resetting reader logs and returns an empty map.
TEST_F(VersionManifestTest, ResettingReaderKeepsNonPositiveValuesAndLogsCorruption) {
  test::LogCapture log;
  write_manifest(R"({"sit":0,"wave":-2})");
  EXPECT_EQ(read_manifest(folder()).second, ManifestState::Corrupt);
  EXPECT_EQ(read_version_manifest(folder()), (VersionManifest{{"sit", 0}, {"wave", -2}}));
  EXPECT_TRUE(log.lines().empty());

  write_manifest(R"({"sit":2.0})");
  EXPECT_TRUE(read_version_manifest(folder()).empty());
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_TRUE(log.lines()[0].starts_with("[cache] versions.json corrupt, resetting (" +
                                         manifest_file().string() + "): "))
      << log.lines()[0];
}

TEST_F(VersionManifestTest, WritesCompactlyAndLeavesNoTemporaryFile) {
  fs::create_directories(folder());
  // An older manifest is put in place so that the write has to replace a file and not just create
  // one.
  write_manifest(R"({"old":1})");
  const VersionManifest manifest{{"sit", 7}, {"wave_2", 1}, {"z", 9223372036854775807}};
  ASSERT_TRUE(write_version_manifest(folder(), manifest).ok());

  EXPECT_EQ(test::read_text(manifest_file()), R"({"sit":7,"wave_2":1,"z":9223372036854775807})");
  EXPECT_EQ(temporaries(), 0U);
  EXPECT_EQ(read_manifest(folder()), std::pair(manifest, ManifestState::Ok));
}

TEST_F(VersionManifestTest, WhatStandsAtTheOldTemporaryNameIsNeitherFollowedNorInTheWay) {
  const fs::path outside = temp_ / "outside.json";
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "folder");
    // Clears the previous round. remove_all deletes a link and not its target, so outside.json
    // survives for the check after the loop.
    fs::remove_all(folder());
    fs::create_directories(folder());
    if (link) {
      test::plant(test::Hostile::LinkOutside, temporary_file(), 0, outside);
    } else {
      fs::create_directories(temporary_file());
    }
    ASSERT_TRUE(write_version_manifest(folder(), {{"sit", 2}}).ok());
    EXPECT_EQ(test::read_text(manifest_file()), R"({"sit":2})");
    EXPECT_EQ(temporaries(), 0U);
    // symlink_status looks at the link itself. A plain exists would follow it and answer for
    // outside.json instead.
    EXPECT_TRUE(fs::exists(fs::symlink_status(temporary_file()))) << "not ours to remove";
  }
  EXPECT_EQ(test::read_text(outside), "outside");
}

TEST_F(VersionManifestTest, WhatIsNotAShortRegularFileIsUnreadableAtOnceAndReplacedOnWrite) {
  for (const test::HostileCase& c : test::hostile_cases()) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    const fs::path outside = temp_ / "outside.json";
    fs::remove(outside);
    test::plant(c.kind, manifest_file(), core::kVersionManifestLimit, outside);
    // Created anew in each round, so the count below starts from zero for every case.
    test::LogCapture log;

    EXPECT_EQ(read_manifest(folder()), std::pair(VersionManifest{}, ManifestState::Unreadable));
    EXPECT_TRUE(read_version_manifest(folder()).empty());
    // Both readers have run by now, so exactly one line also proves that read_manifest stayed
    // silent.
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_TRUE(log.lines()[0].starts_with("[cache] could not read " + manifest_file().string() +
                                           ", resetting: "))
        << log.lines()[0];

    // The new file is renamed over whatever has the manifest's name. A link there is replaced as a
    // link, and the file it points to keeps its text.
    ASSERT_TRUE(write_version_manifest(folder(), {{"sit", 1}}).ok());
    EXPECT_EQ(read_manifest(folder()).second, ManifestState::Ok);
    if (c.kind == test::Hostile::LinkOutside) {
      EXPECT_EQ(test::read_text(outside), "outside");
    }
  }
}

TEST_F(VersionManifestTest, FailedRenameNamesTheManifestAndRemovesTheTemporaryFile) {
  // A folder that is not empty cannot be replaced by a file.
  fs::create_directories(manifest_file() / "inside");
  // The temporary file can be made here and the rename is the step that fails. The error therefore
  // names the final path, and there is a temporary that must be cleaned up.
  auto written = write_version_manifest(folder(), {{"sit", 1}});
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().starts_with("Failed to finalize asset version manifest " +
                                          manifest_file().string() + ": "))
      << written.error();
  EXPECT_EQ(temporaries(), 0U);
  EXPECT_TRUE(fs::is_directory(manifest_file() / "inside"));
}

TEST_F(VersionManifestTest, FailedWriteNamesTheTemporaryFile) {
  // No folder: the temporary file cannot be made.
  auto written = write_version_manifest(folder(), {{"sit", 2}});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Failed to write asset version manifest " + temporary_file().string() +
                                 ": No such file or directory (os error 2)");
  // The writer does not create a missing folder; the caller has to do that first.
  EXPECT_FALSE(fs::exists(folder()));
}

TEST(CachedAssetVersionIsCurrent, NeedsAUsableFileAndTheExactVersion) {
  const VersionManifest manifest{{"sit", 3}, {"wave", 1}};
  struct Case {
    VersionManifest manifest;
    std::string slot;
    std::int64_t version;
    bool nonempty_file;
    bool current;
  };
  // Versions are compared for equality, not order: with sit at 3 in the manifest, asking for 2
  // fails just as asking for 4 does. A slot the manifest lacks is not current even when its file
  // has content.
  const Case cases[] = {
      {manifest, "sit", 3, true, true},  {manifest, "sit", 3, false, false}, // empty or absent file
      {manifest, "sit", 4, true, false}, {manifest, "sit", 2, true, false},
      {manifest, "run", 3, true, false}, {{}, "sit", 3, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cached_asset_version_is_current(c.manifest, c.slot, c.version, c.nonempty_file),
              c.current)
        << c.slot << " v" << c.version << " nonempty=" << c.nonempty_file;
  }
}

} // namespace
} // namespace zorlan::pet_assets
