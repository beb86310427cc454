/*
 * Runs the feed check against a loopback HTTP server, and checks the feed address and the version
 * comparison on their own. The server answers with whatever `next` holds, so the table loop stores
 * a row's answer under the mutex before it calls check_feed. A row then ends in one of three ways:
 * an offer, a success without an offer, or an error whose text begins as the row says.
 */
#include "updates/update_feed.h"

#include "support/loopback_http.h"
#include "updates/install_cached_update.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mutex>

namespace zorlan::updates {
namespace {

// Content-Length is taken from the body, so a row can serve any text, even the empty 204, and
// still be framed correctly.
std::string answer(int status, std::string_view reason, std::string_view body) {
  return fmt::format("HTTP/1.1 {} {}\r\nConnection: close\r\nContent-Length: {}\r\n"
                     "Content-Type: application/json\r\n\r\n{}",
                     status, reason, body.size(), body);
}

// The base address already ends in a slash, and the result must not double it before "api".
TEST(UpdateFeed, AddressNamesTargetArchitectureAndVersion) {
  EXPECT_EQ(feed_url("http://127.0.0.1:8080/", "linux", "x86_64", "3.1.1"),
            "http://127.0.0.1:8080/api/app/update/linux/x86_64/3.1.1");
}

TEST(UpdateFeed, OffersOnlyANewerWellFormedRelease) {
  // Declared before the server, whose handler holds references to both, so they are destroyed
  // after it.
  std::mutex mutex;
  std::string next;
  test::LoopbackHttpServer server([&](const test::RecordedRequest&) -> std::optional<std::string> {
    std::lock_guard lock(mutex);
    return next;
  });
  const std::string payload_url = server.url("/corvelle-3.1.2-linux-x86_64.tar.gz");
  // Doubled braces are fmt's escape for literal ones. The unknown field `extra` must neither fail
  // the parse nor get lost from raw_json.
  const std::string release = fmt::format(
      R"({{"version":"3.1.2","url":"{}","signature":"c2ln","date":"2026-12-01","extra":1}})",
      payload_url);
  TransferOptions options;
  options.user_agent = "Corvelle-Updater/3.1.1";
  // Lets the plain http payload address of this server pass. The last row shows that the option
  // does not open plain http to other hosts.
  options.allow_loopback_http = true;
  struct Case {
    std::string name;
    std::string served;
    std::optional<std::string> version; // the offer, when one is expected
    std::string error;                  // the text's beginning, when a failure is expected
  };
  const std::vector<Case> cases{
      {"a newer release", answer(200, "OK", release), "3.1.2", ""},
      {"no update", answer(204, "No Content", ""), std::nullopt, ""},
      {"the running version",
       answer(200, "OK", fmt::format(R"({{"version":"3.1.1","url":"{}","signature":"s"}})",
                                     payload_url)),
       std::nullopt, ""},
      {"an older version",
       answer(200, "OK", fmt::format(R"({{"version":"3.0.9","url":"{}","signature":"s"}})",
                                     payload_url)),
       std::nullopt, ""},
      {"a server error", answer(503, "Service Unavailable", "{}"), std::nullopt,
       "Download request failed with status: 503 Service Unavailable"},
      {"not JSON", answer(200, "OK", "<html>"), std::nullopt, "Invalid update feed: "},
      {"no signature",
       answer(200, "OK", fmt::format(R"({{"version":"3.1.2","url":"{}"}})", payload_url)),
       std::nullopt, "Invalid update feed: missing field `signature`"},
      {"a payload over plain http elsewhere",
       answer(200, "OK",
              R"({"version":"3.1.2","url":"http://updates.example.invalid/p","signature":"s"})"),
       std::nullopt, "Invalid update feed: Updater URL must use https"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      next = c.served;
    }
    const auto result = check_feed(options, server.url("/api/app/update/linux/x86_64/3.1.1"),
                                   "3.1.1");
    // A failed result holds no offer to look at, so the row ends here.
    if (!c.error.empty()) {
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    // There are two layers: the outer result says whether the check worked, the inner optional
    // whether there is something to offer. An older version is a success with an empty optional.
    ASSERT_EQ(result->has_value(), c.version.has_value());
    if (c.version) {
      EXPECT_EQ((*result)->version, *c.version);
      EXPECT_EQ((*result)->url, payload_url);
      EXPECT_EQ((*result)->signature, "c2ln");
      EXPECT_EQ((*result)->date, "2026-12-01");
      EXPECT_EQ((*result)->raw_json, release);
    }
  }
  EXPECT_NE(server.requests().at(0).head.find("User-Agent: Corvelle-Updater/3.1.1"),
            std::string::npos);
}

TEST(UpdateFeed, NewerMeansThreeNumbersInOrder) {
  struct Case {
    std::string_view offered;
    std::string_view running;
    bool newer;
  };
  const std::vector<Case> cases{
      {"3.1.2", "3.1.1", true},  {"3.10.0", "3.9.9", true}, {"4.0.0", "3.99.99", true},
      {"3.1.1", "3.1.1", false}, {"3.1.0", "3.1.1", false}, {"3.1", "3.0.0", false},
      {"3.1.2.1", "3.1.1", false}, {"3.1.x", "3.1.1", false}, {"", "3.1.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} over {}", c.offered, c.running));
    EXPECT_EQ(is_newer_version(c.offered, c.running), c.newer);
  }
}

} // namespace
} // namespace zorlan::updates
