#include "asset_cache_fixture.h"
#include "pet_assets/certificate_portrait.h"
#include "pet_assets/certificate_portrait_download.h"

#include <chrono>
#include <gtest/gtest.h>

namespace zorlan::pet_assets {
namespace {

constexpr std::string_view kStorageHost = "storage.example.com";

TEST(CertificatePortraitUrl, OnlyHttpsOnTheStorageHostAtPort443IsTrusted) {
  const char* trusted[] = {
      "https://storage.example.com/v0/b/bucket/o/fox.png?alt=media&token=abc",
      "https://storage.example.com:443/fox.png",
      "https://STORAGE.Example.com/fox.png",
  };
  for (const char* url : trusted) {
    auto valid = validate_certificate_portrait_url(url, kStorageHost);
    ASSERT_TRUE(valid.ok()) << url << ": " << valid.error();
    EXPECT_EQ(*valid, url);
  }
  const char* untrusted[] = {
      "http://storage.example.com/fox.png",
      "ftp://storage.example.com/fox.png",
      "https://storage.example.com:8443/fox.png",
      "https://storage.example.com:80/fox.png",
      "https://other.example.com/fox.png",
      "https://storage.example.com.evil.test/fox.png",
      "https://evil.test/storage.example.com/fox.png",
      "https://storage.example.com@evil.test/fox.png",
      "https://storage.example.com:443@evil.test/fox.png",
      "https://evil.test#@storage.example.com/fox.png",
      "https://user@storage.example.com/fox.png",
      "https://:secret@storage.example.com/fox.png",
      "https://user:secret@storage.example.com/fox.png",
  };
  for (const char* url : untrusted) {
    auto valid = validate_certificate_portrait_url(url, kStorageHost);
    ASSERT_FALSE(valid.ok()) << url;
    EXPECT_EQ(valid.error(), "Companion portrait URL is not trusted") << url;
  }
  for (const char* url : {"", "fox.png", "https://", "https://storage.example.com:99999/fox.png",
                          "https://storage.example.com/fox png"}) {
    auto valid = validate_certificate_portrait_url(url, kStorageHost);
    ASSERT_FALSE(valid.ok()) << url;
    EXPECT_TRUE(valid.error().starts_with("Invalid companion portrait URL: ")) << valid.error();
    EXPECT_GT(valid.error().size(), std::string_view("Invalid companion portrait URL: ").size());
  }
}

TEST(CertificatePortraitUrl, ThePolicyReachesTheStorageHostAloneWithTheFetchBounds) {
  const DownloadPolicy policy = certificate_portrait_policy(kStorageHost);
  EXPECT_FALSE(refuse_download_url(policy, "https://storage.example.com/fox.png").has_value());
  EXPECT_TRUE(refuse_download_url(policy, "https://other.example.com/fox.png").has_value());
  EXPECT_TRUE(refuse_download_url(policy, "http://storage.example.com/fox.png").has_value());
  EXPECT_TRUE(refuse_download_url(policy, "http://127.0.0.1:8080/fox.png").has_value());
  EXPECT_EQ(policy.connect_timeout, std::chrono::seconds(2));
  EXPECT_EQ(policy.total_timeout, std::chrono::seconds(5));
  EXPECT_EQ(policy.max_redirects, 0);
  EXPECT_EQ(policy.max_bytes, kMaxCertificatePortraitBytes);
}

// The fetch against a loopback server: the portrait bounds with the server's origin allowed.
class CertificatePortraitFetchTest : public ::testing::Test {
protected:
  CertificatePortraitFetchTest() { policy_.loopback_origins = {server_.origin()}; }

  core::Result<std::string> fetch(std::string_view path) {
    return download_certificate_portrait(policy_, server_.url(path));
  }

  test::AssetServer server_;
  DownloadPolicy policy_ = certificate_portrait_policy(kStorageHost);
};

TEST_F(CertificatePortraitFetchTest, ReturnsTheBodyUpToTheByteLimit) {
  const std::string exact(kMaxCertificatePortraitBytes, 'p');
  server_.serve("/exact.png", exact);
  server_.serve("/over.png", exact + "p");
  server_.serve_raw("/over-unannounced.png",
                    "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + exact + "p");
  server_.serve("/empty.png", "");

  auto body = fetch("/exact.png");
  ASSERT_TRUE(body.ok()) << body.error();
  EXPECT_EQ(body->size(), kMaxCertificatePortraitBytes);
  EXPECT_EQ(*body, exact);
  body = fetch("/empty.png");
  ASSERT_TRUE(body.ok()) << body.error();
  EXPECT_TRUE(body->empty());
  for (const char* path : {"/over.png", "/over-unannounced.png"}) {
    auto over = fetch(path);
    ASSERT_FALSE(over.ok()) << path;
    EXPECT_EQ(over.error(), "Companion portrait exceeds 8388608 byte limit") << path;
  }
}

TEST_F(CertificatePortraitFetchTest, RedirectsAndErrorStatusesFailWithTheStatus) {
  server_.serve("/final.png", "portrait");
  server_.serve_raw(
      "/moved.png",
      test::raw_response(302, "Found", "", "Location: " + server_.url("/final.png") + "\r\n"));
  auto moved = fetch("/moved.png");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), "Failed to download companion portrait (302 Found)");
  EXPECT_EQ(server_.request_count(), 1U) << "the redirect is not followed";

  auto missing = fetch("/missing.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to download companion portrait (404 Not Found)");
}

TEST_F(CertificatePortraitFetchTest, TransportFailuresAreToldApartFromBodyFailures) {
  // The head promises more than the body brings before the server closes.
  server_.serve_raw(
      "/short.png",
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
  auto short_body = fetch("/short.png");
  ASSERT_FALSE(short_body.ok());
  EXPECT_TRUE(short_body.error().starts_with("Failed to read companion portrait: "))
      << short_body.error();

  std::string closed_origin;
  {
    test::AssetServer gone;
    closed_origin = gone.origin();
  }
  policy_.loopback_origins = {closed_origin};
  auto unreachable = download_certificate_portrait(policy_, closed_origin + "/fox.png");
  ASSERT_FALSE(unreachable.ok());
  EXPECT_TRUE(unreachable.error().starts_with("Failed to download companion portrait: "))
      << unreachable.error();
}

TEST_F(CertificatePortraitFetchTest, AServerThatNeverAnswersIsGivenUpAtTheTotalTimeOut) {
  test::LoopbackHttpServer silent(
      [](const test::RecordedRequest&) -> std::optional<std::string> { return std::nullopt; });
  const std::string origin = "http://127.0.0.1:" + std::to_string(silent.port());
  policy_.loopback_origins = {origin};
  policy_.total_timeout = std::chrono::milliseconds(300);

  const auto started = std::chrono::steady_clock::now();
  auto answer = download_certificate_portrait(policy_, origin + "/fox.png");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().starts_with("Failed to download companion portrait: "))
      << answer.error();
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(silent.requests().size(), 1U);
}

} // namespace
} // namespace zorlan::pet_assets
