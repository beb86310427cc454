/*
 * Checks, with tables of addresses, which navigations the page may make. One test covers
 * is_app_origin_url and one is_external_link; between them, decide_navigation is given an address,
 * the kind of navigation and whether the top frame is the one moving, and answers allow, refuse or
 * hand over to the system. The rows share no state, so their order does not matter.
 */
#include "app/web/navigation_policy.h"

#include <gtest/gtest.h>
#include <string_view>

namespace zorlan::app::web {
namespace {

TEST(NavigationPolicy, OnlyTheApplicationsOwnOriginIsOurs) {
  struct Case {
    std::string_view url;
    bool ours;
  };
  const Case cases[] = {
      {"zorlan://localhost/index.html", true},
      {"zorlan://localhost/index.html?pet", true},
      {"zorlan://localhost", true},
      {"zorlan://localhost?ask", true},
      {"zorlan://localhost#top", true},
      {"ZORLAN://LocalHost/index.html", true},
      // Ports, user info and look-alike hosts are other origins.
      {"zorlan://localhost:80/index.html", false},
      {"zorlan://localhost:/index.html", false},
      {"zorlan://user@localhost/index.html", false},
      {"zorlan://user:pw@localhost/", false},
      {"zorlan://localhost.example/index.html", false},
      {"zorlan://localhost\\@example/", false},
      {"zorlan://evil.test/index.html", false},
      {"zorlan://127.0.0.1/index.html", false},
      {"zorlan://%6cocalhost/", false},
      {"zorlan:localhost/index.html", false},
      {"zorlan:/localhost/index.html", false},
      // Other schemes, the application's other schemes included.
      {"corvel-assets://localhost/assets/a.png", false},
      {"asset://localhost/x", false},
      {"http://localhost/index.html", false},
      {"https://zorlan.localhost/", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The address is printed because the line number of a failure is the same for every row.
    EXPECT_EQ(is_app_origin_url(c.url), c.ours) << c.url;
  }
}

TEST(NavigationPolicy, TheTopFrameStaysOnOurPageAndClickedLinksGoOut) {
  using enum NavigationKind;
  using enum NavigationDecision;
  struct Case {
    std::string_view url;
    NavigationKind kind;
    bool main_frame;
    NavigationDecision expected;
  };
  // For inner frames the path has to equal /report-frame.html once query and fragment are left
  // aside: ?again#top may follow it, while a further /x, a longer name or a leading /assets does
  // not match.
  const Case cases[] = {
      {"zorlan://localhost/index.html", Typed, true, Allow},
      {"zorlan://localhost/index.html?ask", Reload, true, Allow},
      {"zorlan://localhost/index.html", BackForward, true, Allow},
      {"zorlan://localhost/index.html#settings", LinkClicked, true, Allow},
      // A link the user clicks to the web or to mail leaves through the system.
      {"http://127.0.0.1:8123/page", LinkClicked, true, OpenExternally},
      {"HTTPS://example.test/a?b#c", LinkClicked, true, OpenExternally},
      {"mailto:help@example.test?subject=Hi", LinkClicked, true, OpenExternally},
      // Other schemes are never handed on, clicked or not.
      {"tel:+123", LinkClicked, true, Refuse},
      {"file:///etc/passwd", LinkClicked, true, Refuse},
      {"javascript:alert(1)", LinkClicked, true, Refuse},
      {"zorlan://localhost:1/index.html", LinkClicked, true, Refuse},
      // Script, forms, redirects and typed addresses never leave the page.
      {"http://127.0.0.1:8123/page", Typed, true, Refuse},
      {"http://127.0.0.1:8123/page", Other, true, Refuse},
      {"http://127.0.0.1:8123/form", FormSubmitted, true, Refuse},
      {"http://127.0.0.1:8123/page", Redirect, true, Refuse},
      {"https://example.test/", BackForward, true, Refuse},
      {"https://example.test/", Reload, true, Refuse},
      {"data:text/html,<p>x</p>", Other, true, Refuse},
      {"about:blank", Other, true, Refuse},
      {"about:blank", Typed, true, Refuse},
      {"about:srcdoc", Other, true, Refuse},
      {"view-source:zorlan://localhost/index.html", Typed, true, Refuse},
      {"view-source:zorlan://localhost/index.html", LinkClicked, true, Refuse},
      // A frame inside our page holds only the report frame's file: never our page, never
      // anything else, clicked or not.
      {"zorlan://localhost/report-frame.html", Other, false, Allow},
      {"ZORLAN://LOCALHOST/report-frame.html?again#top", LinkClicked, false, Allow},
      {"zorlan://localhost/index.html", Other, false, Refuse},
      {"zorlan://localhost/", LinkClicked, false, Refuse},
      {"zorlan://localhost/index.html?report", Redirect, false, Refuse},
      {"zorlan://localhost/report-frame.html/x", Other, false, Refuse},
      {"zorlan://localhost/report-frame.htmlx", Other, false, Refuse},
      {"zorlan://localhost/assets/report-frame.html", Other, false, Refuse},
      {"zorlan://localhost.example/report-frame.html", Other, false, Refuse},
      {"about:srcdoc", Other, false, Refuse},
      {"about:blank", Other, false, Refuse},
      {"https://example.test/", Other, false, Refuse},
      {"https://example.test/", LinkClicked, false, Refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation(c.url, c.kind, c.main_frame), c.expected) << c.url;
  }
}

// The whole prefix has to be there: both slashes for http and https, only the colon for mailto.
TEST(NavigationPolicy, ExternalLinksAreWebAndMailAddressesInAnyCase) {
  for (std::string_view url : {"http://a", "https://a", "HTTP://A", "mailto:x@y", "MailTo:x@y"}) {
    EXPECT_TRUE(is_external_link(url)) << url;
  }
  // Each row misses by a little: https:/a lacks a slash, the bare word mailto lacks its colon, and
  // a leading space is not trimmed away.
  for (std::string_view url : {"http:a", "https:/a", "ftp://a", "tel:1", "zorlan://localhost/", "",
                               " http://a", "mailto"}) {
    EXPECT_FALSE(is_external_link(url)) << url;
  }
}

} // namespace
} // namespace zorlan::app::web
