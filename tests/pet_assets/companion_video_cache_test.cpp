#include "asset_cache_fixture.h"
#include "pet_assets/companion_video_cache.h"

#include <gtest/gtest.h>

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;

class CompanionVideoCacheTest : public ::testing::Test {
protected:
  core::Result<std::string> cache(std::string_view companion, std::string_view slot,
                                  const std::string& url) {
    const CompanionVideoCache context{folders_, locks_, keyer_, policy_, nullptr};
    return cache_companion_video(context, companion, slot, url);
  }
  fs::path folder() const { return folders_->data / "companions" / "mochi" / "keyed-videos"; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder())) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  test::TempDir temp_;
  core::Result<core::AppFolders> folders_ = core::AppFolders::under(temp_.path());
  DirCacheLocks locks_;
  test::FakeKeyer keyer_;
  test::AssetServer server_;
  DownloadPolicy policy_ = server_.policy();
};

TEST_F(CompanionVideoCacheTest, KeysOnceAndThenAnswersTheMovieWithoutDownloading) {
  server_.serve("/wave", "green");
  auto first = cache("mochi", "wave", server_.url("/wave"));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, (folder() / "wave.mov").string());
  EXPECT_EQ(test::read_text(folder() / "wave.mov"), "keyed:green");
  EXPECT_EQ(names(), std::vector<std::string>{"wave.mov"});

  auto second = cache("mochi", "wave", server_.url("/wave"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(server_.request_count(), 1U);
  EXPECT_EQ(keyer_.runs, 1);
}

TEST_F(CompanionVideoCacheTest, AnEmptyMovieIsMadeAgainRatherThanReused) {
  fs::create_directories(folder());
  test::write_text(folder() / "wave.mov", "");
  server_.serve("/wave", "green");
  ASSERT_TRUE(cache("mochi", "wave", server_.url("/wave")).ok());
  EXPECT_EQ(test::read_text(folder() / "wave.mov"), "keyed:green");
  EXPECT_EQ(server_.request_count(), 1U);
}

TEST_F(CompanionVideoCacheTest, ALinkPlantedForTheCompanionFolderIsRefusedBeforeDownloading) {
  server_.serve("/wave", "green");
  const fs::path outside = temp_ / "outside";
  fs::create_directories(outside);
  const fs::path linked = folder().parent_path();
  fs::create_directories(linked.parent_path());
  fs::create_symlink(outside, linked);

  auto failed = cache("mochi", "wave", server_.url("/wave"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), linked.string() + " is a link, not a folder");
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(CompanionVideoCacheTest, FailuresAnswerTheirTextAndLeaveNoMovie) {
  server_.serve("/wave", "green");
  server_.serve("/empty", "");
  struct Case {
    std::string companion;
    std::string slot;
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {"", "wave", server_.url("/wave"), "Invalid companion id: "},
      {"mo.chi", "wave", server_.url("/wave"), "Invalid companion id: mo.chi"},
      {"mochi", "wa/ve", server_.url("/wave"), "Invalid slot: wa/ve"},
      {"mochi", "wavé", server_.url("/wave"), "Invalid slot: wavé"},
      {"mochi", "wave", server_.url("/absent"),
       "Failed to download companion video (404 Not Found)"},
      {"mochi", "wave", "http://10.0.0.1/wave",
       "Failed to download companion video: only https addresses are allowed, not http"},
  };
  for (const Case& c : cases) {
    auto failed = cache(c.companion, c.slot, c.url);
    ASSERT_FALSE(failed.ok()) << c.error;
    EXPECT_EQ(failed.error(), c.error);
  }
  EXPECT_EQ(keyer_.runs, 0);

  // An empty body goes to the keyer, whose refusal is the answer.
  keyer_.fail_with = "not a video";
  auto keyed = cache("mochi", "wave", server_.url("/empty"));
  ASSERT_FALSE(keyed.ok());
  EXPECT_EQ(keyed.error(), "Green-screen removal failed: not a video");
  EXPECT_EQ(keyer_.last_input_bytes, "");
  EXPECT_TRUE(names().empty());
}

} // namespace
} // namespace zorlan::pet_assets
