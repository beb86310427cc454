/*
 * Drives download_to_folder over a loopback server and checks both the file it leaves and the kind
 * of failure it reports. A finished download owns a hidden file in the target folder, which either
 * moves to its final name or goes away with its owner. Failures are sorted into refused, send,
 * status, read and disk, and each has its own cause here. Folder listings show that no partial
 * file remains, and request counts show that a refused address was never contacted.
 */
#include "asset_cache_fixture.h"
#include "pet_assets/asset_download.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;

// Sorted because directory iteration has no fixed order. Names starting with a dot are listed too,
// so a leftover partial download would show up.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class AssetDownloadTest : public ::testing::Test {
protected:
  core::Result<DownloadedFile, DownloadError> download(const std::string& url) {
    return download_to_folder(policy_, url, temp_.path(), "sit");
  }

  test::TempDir temp_;
  test::AssetServer server_;
  // Built from server_, so it has to be declared after it. Each test has its own copy and may
  // tighten or widen it.
  DownloadPolicy policy_ = server_.policy();
};

TEST_F(AssetDownloadTest, StreamsTheBodyIntoAHiddenFileOfTheFolderThatMovesIntoPlace) {
  server_.serve("/sit.png", "png-bytes");
  auto downloaded = download(server_.url("/sit.png"));
  ASSERT_TRUE(downloaded.ok()) << downloaded.error().detail;
  EXPECT_EQ(downloaded->size, 9U);
  const fs::path partial = downloaded->file.path();
  // The partial file sits in the folder it is meant for, so moving it into place never has to
  // cross file systems.
  EXPECT_EQ(partial.parent_path(), temp_.path());
  EXPECT_TRUE(partial.filename().string().starts_with(".sit.download-")) << partial;
  EXPECT_EQ(test::read_text(partial), "png-bytes");

  ASSERT_TRUE(downloaded->file.move_to(temp_ / "sit.png").ok());
  // The one name left shows that the hidden file was moved and not copied.
  EXPECT_EQ(folder_names(temp_.path()), std::vector<std::string>{"sit.png"});
  EXPECT_EQ(test::read_text(temp_ / "sit.png"), "png-bytes");
}

TEST_F(AssetDownloadTest, ADownloadNotMovedIntoPlaceLeavesNothingBehind) {
  server_.serve("/sit.png", "png-bytes");
  {
    // Goes out of scope without move_to(), and its destructor has to remove the hidden file.
    auto downloaded = download(server_.url("/sit.png"));
    ASSERT_TRUE(downloaded.ok());
  }
  EXPECT_TRUE(folder_names(temp_.path()).empty());
}

TEST_F(AssetDownloadTest, FollowsRedirectsOnlyWithinThePolicy) {
  server_.serve("/final.png", "final");
  server_.serve_raw("/relative", test::raw_response(302, "Found", "", "Location: /final.png\r\n"));
  server_.serve_raw("/absolute",
                    test::raw_response(301, "Moved Permanently", "moved body",
                                       "Location: " + server_.url("/relative") + "\r\n"));
  {
    // Two hops: /absolute gives a full address for /relative, which gives only a path for
    // /final.png. That path has to be resolved against the address being fetched.
    auto followed = download(server_.url("/absolute"));
    ASSERT_TRUE(followed.ok()) << followed.error().detail;
    EXPECT_EQ(test::read_text(followed->file.path()), "final") << "a redirect's body is dropped";
  }

  test::AssetServer elsewhere; // another port: another origin, not in the policy
  elsewhere.serve("/x", "secret");
  server_.serve_raw("/away", test::raw_response(307, "Temporary Redirect", "",
                                                "Location: " + elsewhere.url("/x") + "\r\n"));
  auto refused = download(server_.url("/away"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().failure, DownloadFailure::Refused);
  EXPECT_TRUE(refused.error().detail.starts_with("redirect refused: ")) << refused.error().detail;
  // The redirect target is checked before any connection is made, so the other server sees no
  // request at all.
  EXPECT_EQ(elsewhere.request_count(), 0U);

  server_.serve_raw("/loop", test::raw_response(302, "Found", "", "Location: /loop\r\n"));
  // Every hop stays on the allowed origin, so only the limit on redirects ends this. That is why
  // it counts as a send failure and not as a refusal.
  auto looping = download(server_.url("/loop"));
  ASSERT_FALSE(looping.ok());
  EXPECT_EQ(looping.error().failure, DownloadFailure::Send);
  EXPECT_EQ(looping.error().detail, "too many redirects");
  EXPECT_EQ(folder_names(temp_.path()), std::vector<std::string>{});
}

TEST_F(AssetDownloadTest, RefusedAddressesAreNeverRequested) {
  server_.serve("/sit.png", "png");
  const std::string port = server_.origin().substr(server_.origin().rfind(':') + 1);
  const std::string urls[] = {
      "https://127.0.0.1:" + port + "/sit.png",        // https host not listed
      "http://localhost:" + port + "/sit.png",         // not the listed origin
      "http://user:pw@127.0.0.1:" + port + "/sit.png", // credentials
      "https://media.example.com/sit.png",             // not listed
  };
  for (const std::string& url : urls) {
    auto refused = download(url);
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.error().failure, DownloadFailure::Refused) << url;
    // The error text may name the address but must not carry the password that was in it.
    EXPECT_EQ(refused.error().detail.find("pw"), std::string::npos) << refused.error().detail;
  }
  EXPECT_EQ(server_.request_count(), 0U);
  EXPECT_TRUE(folder_names(temp_.path()).empty());
}

TEST_F(AssetDownloadTest, StopsAtTheSizeCapWhetherTheLengthIsAnnouncedOrNot) {
  // The cap is inclusive: a body of 8 bytes passes and one of 9 fails. Without an announced
  // length, the excess can only be found by counting the bytes as they arrive.
  policy_.max_bytes = 8;
  server_.serve("/exact", "12345678");
  server_.serve("/announced", "123456789");
  // No Content-Length: the body ends when the server closes.
  server_.serve_raw("/unannounced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n123456789");

  auto exact = download(server_.url("/exact"));
  ASSERT_TRUE(exact.ok()) << exact.error().detail;
  EXPECT_EQ(exact->size, 8U);
  for (const char* path : {"/announced", "/unannounced"}) {
    auto over = download(server_.url(path));
    ASSERT_FALSE(over.ok()) << path;
    EXPECT_EQ(over.error().failure, DownloadFailure::Read) << path;
    EXPECT_EQ(over.error().detail, "response body is larger than 8 bytes");
  }
}

TEST_F(AssetDownloadTest, StatusAndConnectionFailuresAreToldApart) {
  auto missing = download(server_.url("/nothing-here"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().failure, DownloadFailure::Status);
  EXPECT_EQ(missing.error().status, 404);

  std::string closed_origin;
  {
    // Borrows a port and gives it up again, so that most likely nothing listens there when the
    // download tries to connect.
    test::AssetServer gone;
    closed_origin = gone.origin();
  }
  // Without this the address would be refused by the policy and the connection never tried.
  policy_.loopback_origins.push_back(closed_origin);
  auto unreachable = download(closed_origin + "/sit.png");
  ASSERT_FALSE(unreachable.ok());
  EXPECT_EQ(unreachable.error().failure, DownloadFailure::Send);
  EXPECT_FALSE(unreachable.error().detail.empty());
  EXPECT_TRUE(folder_names(temp_.path()).empty());
}

// A local file that cannot be made or written is a disk failure with the system's own text,
// never a transfer failure, and leaves nothing behind.
TEST_F(AssetDownloadTest, AFileThatCannotBeMadeOrWrittenIsADiskFailure) {
  // 64 KiB is well over the 4096-byte limit set further down, so the write is sure to hit it.
  server_.serve("/sit.png", std::string(64 * 1024, 'x'));
  test::write_text(temp_ / "a-file", "not a folder");
  const struct {
    fs::path folder;
    std::string detail;
  } refused[] = {
      {temp_ / "missing", "No such file or directory (os error 2)"},
      {temp_ / "a-file", "Not a directory (os error 20)"},
  };
  for (const auto& c : refused) {
    auto failed = download_to_folder(policy_, server_.url("/sit.png"), c.folder, "sit");
    ASSERT_FALSE(failed.ok()) << c.folder;
    EXPECT_EQ(failed.error().failure, DownloadFailure::Disk) << c.folder;
    EXPECT_EQ(failed.error().detail, c.detail);
  }
  EXPECT_EQ(server_.request_count(), 0U) << "nothing is asked for when there is nowhere to put it";

  // The write itself refused: over the file size limit, as over a quota or on a full disk.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again without special rights.
  small.rlim_cur = 4096;
  // Passing the limit sends SIGXFSZ, which by default ends the process. With the signal ignored,
  // the write fails with error 27 instead, so this has to come before the limit is set.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto failed = download(server_.url("/sit.png"));
  ::setrlimit(RLIMIT_FSIZE, &before);
  // The limit and the handler apply to the whole process, so both are put back before an ASSERT
  // can leave the test early and pass them on to later tests.
  std::signal(SIGXFSZ, previous_handler);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().failure, DownloadFailure::Disk);
  EXPECT_EQ(failed.error().detail, "File too large (os error 27)");
  EXPECT_EQ(folder_names(temp_.path()), std::vector<std::string>{"a-file"});
}

} // namespace
} // namespace zorlan::pet_assets
