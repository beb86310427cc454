/*
 * Checks the policy by splitting its text into lists of sources by directive and comparing those
 * lists for different build channels and service addresses. Comparing lists makes the order of
 * sources count, but not the order of the directives. The fixed sources come first; in these cases
 * an address can add no more than a loopback origin behind them, and the "prod" channel adds none.
 */
#include "app/web/content_security_policy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zorlan::app::web {
namespace {

// Directive -> sources, from the policy text.
std::map<std::string, std::vector<std::string>> directives(std::string_view policy) {
  // A directive without sources gets no entry, because the map is touched only when a source is
  // read. Looking it up with at() then throws, and the test fails.
  std::map<std::string, std::vector<std::string>> out;
  std::string_view rest = policy;
  while (!rest.empty()) {
    // When no ";" is left, find returns npos and min turns it into the remaining length, so the
    // last directive needs no closing semicolon.
    const std::size_t end = std::min(rest.find(';'), rest.size());
    std::istringstream words{std::string(rest.substr(0, end))};
    std::string name;
    words >> name;
    for (std::string word; words >> word;) {
      out[name].push_back(word);
    }
    // Skips the semicolon as well. At the last directive end + 1 would go past the end, which
    // remove_prefix does not allow: for "a b" end is 3, min(4, 3) gives 3, and the empty rest ends
    // the loop.
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return out;
}

TEST(ContentSecurityPolicy, AllowsOnlyOwnScriptsAndTheSchemesThePageUses) {
  using ::testing::ElementsAre;
  // The https address adds no source of its own to connect-src, as "https:" already covers it.
  const std::string text = content_security_policy("prod", "https://api.example.test");
  const auto policy = directives(text);
  EXPECT_THAT(policy.at("default-src"), ElementsAre("'self'"));
  EXPECT_THAT(policy.at("script-src"), ElementsAre("'self'"));
  EXPECT_THAT(policy.at("object-src"), ElementsAre("'none'"));
  EXPECT_THAT(policy.at("base-uri"), ElementsAre("'none'"));
  EXPECT_THAT(policy.at("worker-src"), ElementsAre("'self'", "blob:"));
  EXPECT_THAT(policy.at("style-src"), ElementsAre("'self'", "'unsafe-inline'"));
  EXPECT_THAT(policy.at("connect-src"),
              ElementsAre("'self'", "corvel-assets:", "asset:", "https:", "wss:"));
  for (const char* media : {"img-src", "media-src"}) {
    EXPECT_THAT(policy.at(media),
                ElementsAre("'self'", "corvel-assets:", "asset:", "blob:", "data:", "https:"))
        << media;
  }
  EXPECT_THAT(policy.at("font-src"),
              ElementsAre("'self'", "corvel-assets:", "asset:", "blob:", "data:"));
  // A frame holds the report frame's file only: not 'self', so not our page.
  EXPECT_THAT(policy.at("frame-src"), ElementsAre("zorlan://localhost/report-frame.html"));
  // Searches the whole text, so directives that are not checked one by one above are covered too.
  EXPECT_EQ(text.find("unsafe-eval"), std::string::npos);
}

TEST(ContentSecurityPolicy, ConnectionsFollowTheBuildSettings) {
  struct Case {
    std::string_view channel;
    std::string_view base_url;
    std::string_view emulator_url;
    std::vector<std::string> extra; // the sources added to connect-src
  };
  const Case cases[] = {
      // A production build never reaches a plain-HTTP address, the local ones included.
      {"prod", "", "", {}},
      {"prod", "http://127.0.0.1:8080", "http://127.0.0.1:9099", {}},
      {"prod", "https://api.example.test", "", {}},
      // Development and test builds add exactly the local services' origins. An empty address
      // adds none: a build for the local services names its back end's.
      {"dev", "", "", {}},
      {"dev", "  ", "http://127.0.0.1:9099", {"http://127.0.0.1:9099"}},
      {"dev",
       "http://127.0.0.1:8081",
       "http://127.0.0.1:9100",
       {"http://127.0.0.1:8081", "http://127.0.0.1:9100"}},
      {"staging", "http://127.0.0.1:9123///", "", {"http://127.0.0.1:9123"}},
      {"dev", "http://LOCALHOST:8080/api", "", {"http://localhost:8080"}},
      {"dev", "http://[::1]:8080", "http://[::1]:8080", {"http://[::1]:8080"}},
      {"dev", "http://[::1]", "", {"http://[::1]"}},
      {"dev", "http://127.0.0.2", "", {"http://127.0.0.2"}},
      {"dev",
       "http://127.0.0.1:80",
       "http://127.0.0.1:8080",
       {"http://127.0.0.1:80", "http://127.0.0.1:8080"}},
      // https is allowed as a scheme already; nothing else is let in.
      {"dev", "https://api.example.test", "https://id.example.test", {}},
      {"dev", "http://api.example.test:8080", "http://id.example.test:9099", {}},
      {"dev", "http://127.evil.test:8080", "", {}},
      {"dev", "http://user@127.0.0.1:8080", "", {}},
      {"dev", "ws://127.0.0.1:8080", "", {}},
  };
  for (const Case& c : cases) {
    // Added origins follow the five fixed sources, the back end's before the emulator's; the
    // comparison fails if that order changes.
    std::vector<std::string> expected{"'self'", "corvel-assets:", "asset:", "https:", "wss:"};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(directives(content_security_policy(c.channel, c.base_url, c.emulator_url))
                  .at("connect-src"),
              expected)
        << c.channel << " " << c.base_url << " " << c.emulator_url;
  }
}

TEST(ContentSecurityPolicy, ADevelopmentBuildMayReachItsLoopbackDeviceRelay) {
  struct Case {
    std::string_view channel;
    std::string_view relay_url;
    std::vector<std::string> extra;
  };
  const Case cases[] = {
      {"dev", "ws://127.0.0.1:8080/ws", {"ws://127.0.0.1:8080"}},
      {"alpha", "WS://localhost:9000", {"ws://localhost:9000"}},
      // A production build reaches its relay over wss only; nothing but loopback ws is added.
      {"prod", "ws://127.0.0.1:8080/ws", {}},
      {"dev", "ws://relay.example.test/ws", {}},
      {"dev", "wss://relay.example.test/ws", {}},
      {"dev", "http://127.0.0.1:8080/ws", {}},
      {"dev", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected{"'self'", "corvel-assets:", "asset:", "https:", "wss:"};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    // Both service addresses are left empty, so an extra source can come from the relay address
    // alone.
    EXPECT_EQ(directives(content_security_policy(c.channel, "", "", c.relay_url)).at("connect-src"),
              expected)
        << c.channel << " " << c.relay_url;
  }
  // Next to the back end's own origin, in a build for the local services.
  EXPECT_THAT(directives(content_security_policy("dev", "http://127.0.0.1:8080",
                                                 "http://127.0.0.1:9099",
                                                 "ws://127.0.0.1:8080/ws"))
                  .at("connect-src"),
              ::testing::ElementsAre("'self'", "corvel-assets:", "asset:", "https:", "wss:",
                                     "http://127.0.0.1:8080", "http://127.0.0.1:9099",
                                     "ws://127.0.0.1:8080"));
}

TEST(ContentSecurityPolicy, PicturesMayComeFromTheLocalBackEndOnly) {
  const std::vector<std::string> base{
      "'self'", "corvel-assets:", "asset:", "blob:", "data:", "https:"};
  // Works on a copy, so base keeps the fixed list that media-src is compared with below.
  auto with = [&](std::string origin) {
    std::vector<std::string> sources = base;
    sources.push_back(std::move(origin));
    return sources;
  };
  struct Case {
    std::string_view channel;
    std::string_view base_url;
    std::vector<std::string> images;
  };
  const Case cases[] = {
      {"dev", "http://127.0.0.1:8080/", with("http://127.0.0.1:8080")},
      // The identity emulator serves no pictures.
      {"dev", "", base},
      {"prod", "http://127.0.0.1:8080", base},
      {"dev", "http://api.example.test", base},
  };
  for (const Case& c : cases) {
    // The emulator address is set in each case. If its origin leaked into the picture sources, the
    // case with an empty back end address would show it.
    const auto policy =
        directives(content_security_policy(c.channel, c.base_url, "http://127.0.0.1:9099"));
    EXPECT_EQ(policy.at("img-src"), c.images) << c.channel << " " << c.base_url;
    // media-src stays at the fixed list even where img-src gains the back end's origin.
    EXPECT_EQ(policy.at("media-src"), base) << c.channel << " " << c.base_url;
  }
}

} // namespace
} // namespace zorlan::app::web
