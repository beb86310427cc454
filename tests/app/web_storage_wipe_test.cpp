/*
 * Takes one temporary folder through a wipe: with nothing requested, nothing goes; after
 * request_web_storage_wipe the next call removes both webview folders and the marker; the call
 * after that removes nothing again.
 */
#include "app/web_storage_wipe.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorlan::app {
namespace {
namespace fs = std::filesystem;

TEST(WebStorageWipe, OnlyWhenOwedAndThenOnce) {
  test::TempDir dir;
  const core::AppFolders folders = core::AppFolders::under(dir.path());
  const fs::path local_storage =
      folders.data / "webview" / "Local Storage" / "leveldb" / "000003.log";
  const fs::path http_cache = folders.cache / "webview" / "Cache" / "data_1";
  test::write_text(local_storage, "uid-1 stands here after its key was deleted");
  test::write_text(http_cache, "a response");
  test::write_text(folders.data / "pets" / "p1" / "a.png", "png");

  EXPECT_EQ(wipe_web_storage_if_requested(folders).removed, 0U) << "nothing owed, nothing wiped";
  EXPECT_TRUE(fs::exists(local_storage));

  ASSERT_TRUE(request_web_storage_wipe(folders).ok());
  // Starts after the request, so only lines logged by the wipe are counted.
  test::LogCapture log;
  // Folders count too: webview, Local Storage, leveldb and 000003.log make four, webview, Cache
  // and data_1 three. The marker is removed but not counted.
  EXPECT_EQ(wipe_web_storage_if_requested(folders).removed, 7U) << "four entries and three";
  EXPECT_FALSE(fs::exists(folders.data / "webview"));
  EXPECT_FALSE(fs::exists(folders.cache / "webview"));
  EXPECT_FALSE(fs::exists(folders.data / kWebStorageWipeMarker));
  EXPECT_TRUE(fs::exists(folders.data / "pets" / "p1" / "a.png")) << "only the engine's store";
  EXPECT_EQ(log.lines().size(), 1U);

  test::write_text(local_storage, "the next run's");
  EXPECT_EQ(wipe_web_storage_if_requested(folders).removed, 0U) << "owed once";
  EXPECT_TRUE(fs::exists(local_storage));
}

} // namespace
} // namespace zorlan::app
