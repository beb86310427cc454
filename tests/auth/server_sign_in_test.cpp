/*
 * Drives the Apple and Facebook sign-in flows from end to end, with a fake browser in place of the
 * real one and a real HTTP request to the loopback listener. A flow opens a start URL carrying its
 * port and state; the fake browser reads both from that URL and calls back with a canned query.
 * The flow then returns an error, a credential, or success with no value when another sign-in has
 * displaced it. The URL builders are also tested alone, as pure functions of their arguments.
 */
#include "auth/random_token.h"
#include "auth/server_sign_in.h"
#include "core/digest.h"
#include "sign_in_test_support.h"
#include "support/fake_browser.h"
#include "support/loopback_http.h"

#include <fmt/format.h>
#include <future>
#include <gtest/gtest.h>

namespace zorlan::auth {
namespace {
using namespace std::chrono_literals;

// Trailing slashes of the base are dropped and its path is kept, so "/v2///" leads to
// "/v2/api/auth/...". The space in "en US" is form-encoded as a plus sign.
TEST(AppleFacebookSignIn, StartUrlsAppendTheirPairsInOrder) {
  auto apple =
      build_apple_start_url("https://api.example.com/base", 4321, "st-1", "ab12", "en US", false);
  ASSERT_TRUE(apple.ok()) << apple.error();
  EXPECT_EQ(*apple, "https://api.example.com/base/api/auth/apple/start"
                    "?loopback_port=4321&state=st-1&hashed_nonce=ab12&language=en+US");

  auto facebook = build_facebook_start_url("https://api.example.com/v2///", 80, "s", "ja", false);
  ASSERT_TRUE(facebook.ok()) << facebook.error();
  EXPECT_EQ(
      *facebook,
      "https://api.example.com/v2/api/auth/facebook/start?loopback_port=80&state=s&language=ja");
}

TEST(AppleFacebookSignIn, OnlyHttpsOrADevelopmentBuildsLoopbackIsAStartAddress) {
  struct Case {
    const char* base;
    bool development;
    bool accepted;
  };
  // The scheme is compared without regard to case, and plain http passes only for a loopback host
  // in a development build. The host must match as a whole: 127.0.0.1.example.com merely begins
  // like a loopback address and is refused. Blanks around the address are not trimmed but make it
  // invalid.
  const Case cases[] = {
      {"https://api.example.com", false, true},   {"HTTPS://api.example.com:8443", false, true},
      {"http://127.0.0.1:8080", true, true},      {"http://localhost:8080", true, true},
      {"http://[::1]:8080", true, true},          {"http://127.0.0.1:8080", false, false},
      {"http://api.example.com", true, false},    {"http://127.0.0.1.example.com", true, false},
      {" https://api.example.com", false, false}, {"https://api.example.com ", false, false},
      {"api.example.com", false, false},          {"ftp://api.example.com", false, false},
      {"https://exa mple.com", false, false},
  };
  for (const Case& c : cases) {
    auto url = build_facebook_start_url(c.base, 1, "s", "en", c.development);
    EXPECT_EQ(url.ok(), c.accepted) << c.base;
    if (!url.ok()) {
      EXPECT_EQ(url.error(), "facebook start endpoint must be a valid URL");
    }
    auto apple = build_apple_start_url(c.base, 1, "s", "h", "en", c.development);
    EXPECT_EQ(apple.ok(), c.accepted) << c.base;
  }
}

// Comes back to the listener on `path` with the state it was given and `query`.
class ServerBrowser {
public:
  // The callback captures this and writes to reply, so the object must stay in place until the
  // browser is done. Port and state are taken from the opened URL because the flow picks them
  // anew; a fixed state could not match.
  ServerBrowser(std::string path, std::string query) {
    browser.on_open(
        [this, path = std::move(path), query = std::move(query)](const std::string& url) {
          reply = test::http_get(
              test::callback_port(url),
              fmt::format("{}?state={}&{}", path, test::url_query_value(url, "state"), query));
        });
  }
  test::FakeBrowser browser;
  test::HttpReply reply;
};

TEST(AppleFacebookSignIn, AppleAnswersTheTokenTheNonceAndTheUser) {
  core::ManualClock clock;
  ServerBrowser visit(
      "/apple_callback",
      "id_token=apple.id.token&user=%7B%22name%22%3A%7B%22firstName%22%3A%22A%22%7D%7D");
  const auto answer =
      start_apple_oauth({clock, visit.browser, "ko"}, {"https://api.example.com/"}, false);
  // The reply is written in the browser's callback, so it may be read only after this join.
  visit.browser.join();
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  ASSERT_TRUE(answer->has_value());
  // The first star unwraps the result, the second the optional inside it; both were asserted
  // above.
  const AppleOAuthCredential& credential = **answer;
  EXPECT_EQ(credential.id_token, "apple.id.token");
  EXPECT_EQ(credential.user, R"({"name":{"firstName":"A"}})");
  EXPECT_EQ(visit.reply.status, 200);

  const std::string url = visit.browser.opened().at(0);
  EXPECT_TRUE(url.starts_with("https://api.example.com/api/auth/apple/start?loopback_port="));
  EXPECT_EQ(test::url_query_keys(url),
            (std::vector<std::string>{"loopback_port", "state", "hashed_nonce", "language"}));
  EXPECT_EQ(test::url_query_value(url, "language"), "ko");
  // The start URL carries only the SHA-256 of the nonce, as 64 lowercase hex digits. The raw value
  // comes back in the credential, and hashing it must give the same digits.
  const std::string hashed = test::url_query_value(url, "hashed_nonce");
  EXPECT_EQ(hashed.size(), 64U);
  EXPECT_EQ(hashed.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(credential.raw_nonce.size(), 43U);
  EXPECT_EQ(hashed, core::sha256_hex(credential.raw_nonce));
  EXPECT_NE(credential.raw_nonce, test::url_query_value(url, "state"));
}

TEST(AppleFacebookSignIn, AnAppleCallbackWithoutUserAnswersNoUser) {
  core::ManualClock clock;
  // An empty user parameter counts as none, so the credential holds nullopt and not an empty
  // string.
  ServerBrowser visit("/apple_callback", "id_token=t&user=");
  const auto answer =
      start_apple_oauth({clock, visit.browser, "en"}, {"http://127.0.0.1:8080"}, true);
  visit.browser.join();
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ((*answer)->user, std::nullopt);
}

TEST(AppleFacebookSignIn, CancelsAndRefusalsPerProvider) {
  core::ManualClock clock;
  ServerBrowser apple("/apple_callback", "error=user_cancelled_authorize");
  const auto apple_answer =
      start_apple_oauth({clock, apple.browser, "en"}, {"https://api.example.com"}, false);
  apple.browser.join();
  ASSERT_FALSE(apple_answer.ok());
  EXPECT_EQ(
      apple_answer.error(),
      (SignInCommandError{"Apple refused sign-in: user_cancelled_authorize", true, "cancelled"}));

  // The same error code that Apple's flow reports as "cancelled" is a plain "failed" here; only
  // the code differs, as the message keeps the same form.
  ServerBrowser facebook("/facebook_callback", "error=user_cancelled_authorize");
  const auto facebook_answer =
      start_facebook_oauth({clock, facebook.browser, "en"}, {"https://api.example.com"}, false);
  facebook.browser.join();
  ASSERT_FALSE(facebook_answer.ok());
  EXPECT_EQ(
      facebook_answer.error(),
      (SignInCommandError{"Facebook refused sign-in: user_cancelled_authorize", true, "failed"}));
}

TEST(AppleFacebookSignIn, BadBaseAddressesFailBeforeAnyBrowserOpens) {
  core::ManualClock clock;
  test::FakeBrowser browser;
  // Counted before the first attempt, so a listener that a failed start leaves open shows up as a
  // higher number later.
  const std::size_t descriptors = test::open_descriptor_count();
  struct Case {
    const char* base;
    const char* apple_error;
    const char* facebook_error;
  };
  // A base of slashes alone is empty once they are trimmed, so it is reported as not configured
  // and not as an invalid URL.
  const Case cases[] = {
      {"", "The Apple sign-in service URL is not configured.",
       "The Facebook sign-in service URL is not configured."},
      {"///", "The Apple sign-in service URL is not configured.",
       "The Facebook sign-in service URL is not configured."},
      {" https://api.example.com", "apple start endpoint must be a valid URL",
       "facebook start endpoint must be a valid URL"},
      {"api.example.com/", "apple start endpoint must be a valid URL",
       "facebook start endpoint must be a valid URL"},
  };
  for (const Case& c : cases) {
    const auto apple = start_apple_oauth({clock, browser, "en"}, {c.base}, false);
    ASSERT_FALSE(apple.ok());
    EXPECT_EQ(apple.error(), (SignInCommandError{c.apple_error, false, "failed"}));
    const auto facebook = start_facebook_oauth({clock, browser, "en"}, {c.base}, false);
    ASSERT_FALSE(facebook.ok());
    EXPECT_EQ(facebook.error(), (SignInCommandError{c.facebook_error, false, "failed"}));
  }
  EXPECT_TRUE(browser.opened().empty());
  EXPECT_EQ(test::open_descriptor_count(), descriptors) << "a listener was left open";

  // This address is valid, so the flow gets as far as opening the browser; the failure there must
  // release the listener too.
  browser.fail_with("boom");
  const auto unopened = start_facebook_oauth({clock, browser, "en"}, {"https://x.example"}, false);
  ASSERT_FALSE(unopened.ok());
  EXPECT_EQ(unopened.error(),
            (SignInCommandError{"Failed to open the system browser: boom", false, "failed"}));
  EXPECT_EQ(test::open_descriptor_count(), descriptors);
}

TEST(AppleFacebookSignIn, StartingFacebookTwiceEndsTheFirstWithNoAnswer) {
  core::ManualClock clock;
  test::FakeBrowser idle;
  auto first = std::async(std::launch::async, [&] {
    return start_facebook_oauth({clock, idle, "en"}, {"https://api.example.com"}, false);
  });
  // Declared after the future so that it is destroyed first. The future of std::async blocks in
  // its destructor until the flow returns, and the idle browser never calls back, so a failed
  // assertion below would otherwise hang the test.
  const test::CancelAllWaitsOnExit cancel_all;
  // Waits until the first flow has opened its browser; without this the second could start earlier
  // and be the one that is displaced.
  ASSERT_TRUE(idle.wait_for_opened(1));

  ServerBrowser visit("/facebook_callback", "access_token=fb-token");
  const auto second =
      start_facebook_oauth({clock, visit.browser, "en"}, {"https://api.example.com"}, false);
  visit.browser.join();
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ(**second, FacebookOAuthCredential{"fb-token"});

  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  const auto first_answer = first.get();
  ASSERT_TRUE(first_answer.ok());
  // Being displaced is not an error: the result is ok but holds no credential.
  EXPECT_FALSE(first_answer->has_value());
}

} // namespace
} // namespace zorlan::auth
