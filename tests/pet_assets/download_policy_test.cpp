#include "pet_assets/download_policy.h"

#include <gtest/gtest.h>

namespace zorlan::pet_assets {
namespace {

DownloadPolicy sample_policy() {
  DownloadPolicy policy;
  policy.https_hosts = {"media.example.com"};
  policy.loopback_origins = {"http://127.0.0.1:8080"};
  return policy;
}

TEST(DownloadPolicy, AllowsOnlyHttpsToListedHostsAndTheListedLoopbackOrigin) {
  const DownloadPolicy policy = sample_policy();
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://media.example.com/pets/a/sit.png?token=abc", true},
      {"https://MEDIA.example.com:8443/sit.png", true},
      {"http://127.0.0.1:8080/api/pets/p/media/sit", true},
      {"http://media.example.com/sit.png", false},        // plain http to a listed host
      {"https://other.example.com/sit.png", false},       // host not listed
      {"https://media.example.com.evil.test/x", false},   // listed name as a prefix only
      {"https://evil.test/media.example.com/x", false},   // listed name in the path only
      {"https://user:secret@media.example.com/x", false}, // credentials
      {"https://user@media.example.com/x", false},
      {"http://127.0.0.1:8081/x", false}, // another loopback port
      {"http://127.0.0.1/x", false},      // the origin needs its port
      {"http://localhost:8080/x", false}, // another spelling is another origin
      {"ftp://media.example.com/x", false},
      {"file:///etc/passwd", false},
      {"media.example.com/sit.png", false},
      {"https://media.example.com/a b", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto refused = refuse_download_url(policy, c.url);
    EXPECT_EQ(!refused.has_value(), c.allowed) << c.url << ": " << refused.value_or("allowed");
  }
}

TEST(DownloadPolicy, TheBuildSettingsGiveTheHostsAndOnlyNonReleaseBuildsALoopbackOrigin) {
  const DownloadPolicy dev =
      make_download_policy("dev", "http://127.0.0.1:8081", "media.example.com, cdn.example.org");
  EXPECT_EQ(dev.https_hosts, (std::vector<std::string>{"media.example.com", "cdn.example.org"}));
  EXPECT_EQ(dev.loopback_origins, std::vector<std::string>{"http://127.0.0.1:8081"});
  EXPECT_EQ(dev.max_bytes, 256ULL * 1024 * 1024);
  EXPECT_EQ(dev.connect_timeout, std::chrono::seconds(10));
  EXPECT_EQ(dev.total_timeout, std::chrono::seconds(120));

  const DownloadPolicy local = make_download_policy("staging", "http://127.0.0.1:9000", "");
  EXPECT_EQ(local.loopback_origins, std::vector<std::string>{"http://127.0.0.1:9000"});

  const DownloadPolicy release = make_download_policy("prod", "https://api.example.com", "");
  EXPECT_EQ(release.https_hosts, std::vector<std::string>{"api.example.com"});
  EXPECT_TRUE(release.loopback_origins.empty());
  EXPECT_TRUE(refuse_download_url(release, "http://127.0.0.1:8080/x").has_value());

  EXPECT_FALSE(make_download_policy("prod", "", "").loopback_origins.size());
  EXPECT_TRUE(make_download_policy("dev", "", "").loopback_origins.empty())
      << "a build for the local services names its back end's address";
  EXPECT_TRUE(make_download_policy("dev", "http://api.example.com", "").loopback_origins.empty())
      << "plain http to a host that is not loopback is never allowed";
}

} // namespace
} // namespace zorlan::pet_assets
