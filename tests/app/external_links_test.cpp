/*
 * Tests how addresses leave the application for the user's browser or mail program. At the bottom,
 * open_external_url trims an address, checks its scheme and hands it to the opener, which is a
 * fake here that records what it was given. A page's request goes through a further gate, which
 * keeps recent input and the last opening for each window; the fixture's clock is moved by hand,
 * so those time limits are tested to the millisecond. The last test covers a separate function
 * that logs a resolution if it is one of two known words.
 */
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
      // Comparing the whole list shows that the address was opened once and nothing else with it.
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

// What a page's own request needs: the user's recent input in its window, one address per
// input, one a second.
class PageOpen : public testing::Test {
protected:
  // Takes the page's route, where both the gate and the address have to agree before the opener is
  // called.
  core::Status open(std::string_view window, std::string_view url = "https://example.com/a") {
    return open_external_url_for_page(f.app(), window, url);
  }
  // Stamps an input with the fake clock's present time; its age grows only when a test advances
  // the clock.
  void input(std::string_view window) {
    f.app().external_open_gate().record_gesture(window, f.clock_.monotonic());
  }
  std::size_t opened() const { return f.opener_.opened.size(); }

  test::AppFixture f;
};

TEST_F(PageOpen, AScriptThatCallsInALoopOpensOneAddressPerInput) {
  auto first = open("pet");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), kOpenNeedsGestureText);
  input("pet");
  EXPECT_TRUE(open("pet"));
  // The clock stands still here, so all 199 calls fall within the spacing of the first opening.
  // The input has been used up too, but the refusal gives the spacing as its reason; the missing
  // input shows once the spacing has passed.
  for (int call = 0; call < 199; ++call) {
    auto again = open("pet");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kOpenTooOftenText);
  }
  f.clock_.advance(kOpenSpacing);
  auto later = open("pet");
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), kOpenNeedsGestureText) << "the input was used up";
  input("pet");
  EXPECT_TRUE(open("pet"));
  EXPECT_EQ(opened(), 2U);
}

TEST_F(PageOpen, AnInputCountsOnlyInItsOwnWindowAndOnlyWhileRecent) {
  input("main");
  // The input in main does not help pet, and this refusal does not use it up: main opens with it
  // below.
  EXPECT_EQ(open("pet").error(), kOpenNeedsGestureText);
  // The limit is inclusive: an input exactly kOpenGestureMaxAge old still counts, and one a
  // millisecond older does not.
  f.clock_.advance(kOpenGestureMaxAge);
  EXPECT_TRUE(open("main")) << "a click may wait on the back end for its address";
  input("ask");
  f.clock_.advance(kOpenGestureMaxAge + std::chrono::milliseconds(1));
  EXPECT_EQ(open("ask").error(), kOpenNeedsGestureText);
  EXPECT_EQ(opened(), 1U);
}

TEST_F(PageOpen, AnAddressRefusedForItsSchemeLeavesTheInputForTheNextOne) {
  input("main");
  // The scheme is refused before the gate spends anything, so neither the input nor the spacing is
  // lost and the next address opens at once.
  EXPECT_EQ(open("main", "file:///etc/passwd").error(),
            "Unsupported URL scheme: file:///etc/passwd");
  EXPECT_TRUE(open("main"));
  EXPECT_EQ(f.opener_.opened, std::vector<std::string>{"https://example.com/a"});
}

TEST(ExternalOpenGate, WithoutTheInputRuleOnlyTheSpacingHolds) {
  ExternalOpenGate gate;
  const core::MonotonicTime start{std::chrono::hours(1)};
  // False as the last argument drops the need for an input, so the gate admits main with no
  // gesture recorded.
  EXPECT_TRUE(gate.admit("main", start, false));
  EXPECT_EQ(gate.admit("main", start + std::chrono::milliseconds(999), false).error(),
            kOpenTooOftenText);
  EXPECT_TRUE(gate.admit("pet", start, false)) << "each window has its own spacing";
  // Spacing is counted from the last opening that was admitted. The refused try at 999 ms does not
  // start it afresh, or this one would be refused as well.
  EXPECT_TRUE(gate.admit("main", start + kOpenSpacing, false));
}

TEST(FusionBubbleResolution, WritesOneLineForKnownResolutionsOnly) {
  for (const char* accepted : {"join", "timeout"}) {
    test::LogCapture log;
    EXPECT_TRUE(log_fusion_bubble_resolution(accepted).ok());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  std::string("[Corvel][Fusion] stage=native-resolution resolution=") + accepted});
  }
  // The words are matched exactly, without trimming or folding case, and a refused one leaves no
  // line in the log.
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
