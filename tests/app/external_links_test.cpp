#include "app/external_links.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zorlan::app {
namespace {

TEST(OpenExternalUrl, OpensWebAndMailLinksAsWrittenAndRefusesTheRest) {
  struct Case {
    const char* url;
    const char* opened; // nullptr: refused
    const char* error;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c", "https://example.com/a?b=c", nullptr},
      {"  HTTPS://Example.com/Path\n", "HTTPS://Example.com/Path", nullptr},
      {"http://localhost:8080", "http://localhost:8080", nullptr},
      {"MAILTO:team@example.com?subject=Hi%20there&body=Line",
       "MAILTO:team@example.com?subject=Hi%20there&body=Line", nullptr},
      {"\u00a0mailto:a@b.c\u3000", "mailto:a@b.c", nullptr},
      {"", nullptr, "URL is empty"},
      {" \t\n ", nullptr, "URL is empty"},
      {"javascript:alert(1)", nullptr, "Unsupported URL scheme: javascript:alert(1)"},
      {"JavaScript:alert(1)", nullptr, "Unsupported URL scheme: JavaScript:alert(1)"},
      {"file:///etc/passwd", nullptr, "Unsupported URL scheme: file:///etc/passwd"},
      {" FILE:///tmp/x ", nullptr, "Unsupported URL scheme: FILE:///tmp/x"},
      {"example.com", nullptr, "Unsupported URL scheme: example.com"},
      {"http:example.com", nullptr, "Unsupported URL scheme: http:example.com"},
      {"ftp://example.com", nullptr, "Unsupported URL scheme: ftp://example.com"},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    auto result = open_external_url(f.app(), c.url);
    if (c.opened != nullptr) {
      EXPECT_TRUE(result.ok()) << c.url;
      EXPECT_EQ(f.opener_.opened, std::vector<std::string>{c.opened});
    } else {
      ASSERT_FALSE(result.ok()) << c.url;
      EXPECT_EQ(result.error(), c.error);
      EXPECT_TRUE(f.opener_.opened.empty());
    }
  }
}

TEST(OpenExternalUrl, ReportsTheOpenersFailure) {
  test::AppFixture f;
  f.opener_.fail_with = "no browser";
  auto result = open_external_url(f.app(), "https://example.com");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to open URL: no browser");
}

TEST(FusionBubbleResolution, WritesOneLineForKnownResolutionsOnly) {
  for (const char* accepted : {"join", "timeout"}) {
    test::LogCapture log;
    EXPECT_TRUE(log_fusion_bubble_resolution(accepted).ok());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  std::string("[Corvel][Fusion] stage=native-resolution resolution=") + accepted});
  }
  for (const char* refused : {"Join", " join", "join ", "", "cancel"}) {
    test::LogCapture log;
    auto result = log_fusion_bubble_resolution(refused);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), std::string("invalid fusion bubble resolution: ") + refused);
    EXPECT_TRUE(log.lines().empty());
  }
}

} // namespace
} // namespace zorlan::app
