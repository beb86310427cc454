/*
 * Checks the Google sign-in in pieces and then as a whole, with loopback servers as the token
 * endpoint and a fake browser as the user. start_google_oauth opens a start address, the browser
 * hook requests the callback with the state from it, and the code it brings is exchanged for
 * tokens. The answer takes one of three forms: a credential, an error that also says whether a
 * callback came, or an empty optional when the wait was cancelled. Waits are shared through the
 * cancel registry, so a second Google sign-in ends the first.
 */
#include "auth/cancel_registry.h"
#include "auth/google_sign_in.h"
#include "auth/random_token.h"
#include "core/digest.h"
#include "core/http_client.h"
#include "sign_in_test_support.h"
#include "support/fake_browser.h"
#include "support/loopback_http.h"

#include <fmt/format.h>
#include <future>
#include <gtest/gtest.h>

namespace zorlan::auth {
namespace {
using namespace std::chrono_literals;

// Nothing connects to this address, since the fake browser only hands it to its hook.
constexpr const char* kAuthorizationEndpoint = "https://accounts.example/o/oauth2/v2/auth";

TEST(GoogleSignIn, ConfigurationNamesWhatIsMissing) {
  struct Case {
    GoogleOAuthConfig config;
    const char* error; // nullptr: accepted
  };
  // Blank means empty after trimming, and the ideographic space U+3000 counts as a blank. When
  // both values are missing, one message names both, the id first. Spaces around a real id are
  // accepted.
  const Case cases[] = {
      {{"", ""},
       "Google OAuth is not configured. Missing VITE_GOOGLE_OAUTH_CLIENT_ID, "
       "VITE_GOOGLE_OAUTH_CLIENT_SECRET."},
      {{" \t", "\u3000"},
       "Google OAuth is not configured. Missing VITE_GOOGLE_OAUTH_CLIENT_ID, "
       "VITE_GOOGLE_OAUTH_CLIENT_SECRET."},
      {{"id", " "}, "Google OAuth is not configured. Missing VITE_GOOGLE_OAUTH_CLIENT_SECRET."},
      {{"", "secret"}, "Google OAuth is not configured. Missing VITE_GOOGLE_OAUTH_CLIENT_ID."},
      {{" id ", "secret"}, nullptr},
  };
  for (const Case& c : cases) {
    const auto result = validate_google_oauth_config(c.config);
    if (c.error == nullptr) {
      EXPECT_TRUE(result.ok()) << c.config.client_id;
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

// The spaces around the client id are kept and sent as plus signs: validation looks past them, but
// the address carries the value as given.
TEST(GoogleSignIn, AuthorizationUrlCarriesTheEightPairsInOrder) {
  EXPECT_EQ(build_google_auth_url(kAuthorizationEndpoint, " client id ",
                                  "http://127.0.0.1:5123/oauth/google/callback", "st_ate-1",
                                  "chal-lenge_"),
            "https://accounts.example/o/oauth2/v2/auth?client_id=+client+id+"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5123%2Foauth%2Fgoogle%2Fcallback"
            "&response_type=code&scope=openid+email+profile&code_challenge=chal-lenge_"
            "&code_challenge_method=S256&state=st_ate-1&prompt=select_account");
  // An endpoint that already has a query is extended with an ampersand, not with a second question
  // mark.
  EXPECT_TRUE(
      build_google_auth_url("http://127.0.0.1:8080/stand-in/google/authorize?hl=ja", "c", "r", "s",
                            "x")
          .starts_with("http://127.0.0.1:8080/stand-in/google/authorize?hl=ja&client_id=c"));
}

// A browser that comes back to the listener with `query` (after the state it was given).
class CallbackBrowser {
public:
  explicit CallbackBrowser(std::string query) {
    // The hook captures `this` and fills `reply`, so the object must stay where it is until the
    // hook has run, and `reply` may be read only after browser.join().
    browser.on_open([this, query = std::move(query)](const std::string& url) {
      reply = test::http_get(test::callback_port(url),
                             fmt::format("/oauth/google/callback?state={}&{}",
                                         test::url_query_value(url, "state"), query));
    });
  }
  test::FakeBrowser browser;
  test::HttpReply reply;
};

TEST(GoogleSignIn, AFullSignInSendsTheRequestsGoogleExpects) {
  test::LoopbackHttpServer token_endpoint([](const test::RecordedRequest&) {
    return test::raw_response(
        200, "OK",
        R"({"id_token":"the-id-token","access_token":"the-access-token","refresh_token":"r","expires_in":3599,"scope":"openid"})");
  });
  // The code decodes to "4/0Ab-code x" and must appear in the token request encoded exactly once
  // again. A missed decoding would show there as %252F.
  CallbackBrowser visit("code=4%2F0Ab-code+x");
  core::ManualClock clock;
  const SignInEnvironment env{clock, visit.browser, "en"};
  const auto answer = start_google_oauth(env, {" client id ", "the secret&"},
                                         {kAuthorizationEndpoint, token_endpoint.url("/token")});
  visit.browser.join();

  ASSERT_TRUE(answer.ok()) << answer.error().message;
  // The outer result says whether the command failed, and the optional inside it whether there is
  // a credential, hence the double dereference below.
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, (GoogleOAuthCredential{"the-id-token", "the-access-token"}));
  EXPECT_EQ(visit.reply.status, 200);

  const auto opened = visit.browser.opened();
  ASSERT_EQ(opened.size(), 1U);
  const std::string& url = opened[0];
  EXPECT_TRUE(url.starts_with(std::string(kAuthorizationEndpoint) + "?client_id=+client+id+&"));
  EXPECT_EQ(
      test::url_query_keys(url),
      (std::vector<std::string>{"client_id", "redirect_uri", "response_type", "scope",
                                "code_challenge", "code_challenge_method", "state", "prompt"}));
  const std::string redirect_uri = test::url_query_value(url, "redirect_uri");
  // The address names the port of the listener that is really waiting, and the same text must go
  // into the token request further down.
  EXPECT_EQ(redirect_uri,
            fmt::format("http://127.0.0.1:{}/oauth/google/callback", test::callback_port(url)));
  const std::string state = test::url_query_value(url, "state");
  EXPECT_EQ(state.size(), 43U);

  const auto requests = token_endpoint.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/token");
  EXPECT_NE(requests[0].head.find("Content-Type: application/x-www-form-urlencoded"),
            std::string::npos);
  const std::string& body = requests[0].body;
  // The form body has no question mark, so one is put in front to let the URL helper read it.
  const std::string verifier = test::url_query_value("?" + body, "code_verifier");
  EXPECT_EQ(verifier.size(), 43U);
  // The state travels in the start address, so a verifier equal to it would be disclosed before
  // the exchange.
  EXPECT_NE(verifier, state);
  // This is the S256 rule of PKCE: the challenge is the unpadded base64url form of the verifier's
  // SHA-256 digest, so the endpoint can check the verifier without having seen it earlier.
  EXPECT_EQ(test::url_query_value(url, "code_challenge"),
            base64url_unpadded(core::sha256(verifier)));
  EXPECT_EQ(body, "code=4%2F0Ab-code+x&client_id=+client+id+&client_secret=the+secret%26"
                  "&redirect_uri=" +
                      core::form_urlencode(redirect_uri) +
                      "&grant_type=authorization_code&code_verifier=" + verifier);
}

TEST(GoogleSignIn, TokenAnswersAndTheirFailures) {
  struct Case {
    std::string response;
    std::optional<GoogleOAuthCredential> credential;
    std::string error; // exact, or the start of it when it ends with "…"
  };
  // Longer than the 300 characters of server text that an error message keeps, so the row that
  // uses it expects 300 of these 400.
  const std::string long_error(400, 'x');
  // Unknown members are ignored and a null access token equals an absent one, but a refresh token
  // of the wrong type fails the parse although it is not returned. The status text is the standard
  // one for the code, so 500 "Oops" reads "Internal Server Error". The UTF-16 body passes its
  // length, 2 bytes of mark plus 13 characters of 2 bytes, because its zero bytes would otherwise
  // end it early.
  const Case cases[] = {
      {test::raw_response(200, "OK", R"({"id_token":"a","unknown":[1,2]})"),
       GoogleOAuthCredential{"a", std::nullopt}, ""},
      {test::raw_response(200, "OK", R"({"id_token":"a","access_token":null})"),
       GoogleOAuthCredential{"a", std::nullopt}, ""},
      {test::raw_response(200, "OK", R"({"access_token":"b"})"), std::nullopt,
       "Google token exchange did not return an id_token."},
      {test::raw_response(200, "OK", R"({"id_token":null})"), std::nullopt,
       "Google token exchange did not return an id_token."},
      {test::raw_response(200, "OK", R"({"id_token":"a","id_token":"b"})"), std::nullopt,
       "Failed to parse the Google token response: duplicate field `id_token`…"},
      {test::raw_response(200, "OK", R"({"id_token":"a","refresh_token":7})"), std::nullopt,
       "Failed to parse the Google token response: invalid type…"},
      {test::raw_response(201, "Created", "not json"), std::nullopt,
       "Failed to parse the Google token response: …"},
      {test::raw_response(400, "Bad Request",
                          R"({"error":"invalid_grant","error_description":"Bad Request"})"),
       std::nullopt, "Google token exchange failed (400 Bad Request): invalid_grant: Bad Request"},
      {test::raw_response(500, "Oops", "<html><body>down</body></html>",
                          "Content-Type: text/html\r\n"),
       std::nullopt,
       "Google token exchange failed (500 Internal Server Error): <unparseable response>"},
      {test::raw_response(401, "Unauthorized", "{}"), std::nullopt,
       "Google token exchange failed (401 Unauthorized): <no error fields>"},
      {test::raw_response(403, "Forbidden", R"({"error_description":"only this"})"), std::nullopt,
       "Google token exchange failed (403 Forbidden): only this"},
      {test::raw_response(400, "Bad Request", R"({"error":")" + long_error + R"("})"), std::nullopt,
       "Google token exchange failed (400 Bad Request): " + std::string(300, 'x')},
      // The body's byte-order mark decides its encoding.
      {test::raw_response(400, "Bad Request",
                          std::string("\xFF\xFE{\0\"\0e\0r\0r\0o\0r\0\"\0:\0\"\0z\0\"\0}\0", 28)),
       std::nullopt, "Google token exchange failed (400 Bad Request): z"},
      // Redirects are not followed.
      {test::raw_response(302, "Found", "", "Location: /elsewhere\r\n"), std::nullopt,
       "Google token exchange failed (302 Found): <unparseable response>"},
  };
  for (const Case& c : cases) {
    test::LoopbackHttpServer server([&](const test::RecordedRequest&) { return c.response; });
    const auto result =
        exchange_code_for_tokens({"id", "secret"}, {"code", "verifier", "r"}, server.url("/token"));
    // One request exactly: a failure is not retried and the redirect is not followed.
    EXPECT_EQ(server.requests().size(), 1U);
    if (c.credential) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, *c.credential);
      continue;
    }
    ASSERT_FALSE(result.ok()) << c.response;
    if (c.error.ends_with("…")) {
      // The ellipsis takes more than one byte in UTF-8, so its size is measured and not assumed to
      // be 1.
      const std::string start = c.error.substr(0, c.error.size() - std::string("…").size());
      EXPECT_TRUE(result.error().starts_with(start)) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(GoogleSignIn, ATokenEndpointThatDoesNotAnswerInTimeFailsTheRequest) {
  // Returning nothing leaves the request without an answer, so the 300 ms limit passed below is
  // what ends the exchange.
  test::LoopbackHttpServer silent([](const test::RecordedRequest&) { return std::nullopt; });
  const auto result = exchange_code_for_tokens({"id", "secret"}, {"code", "verifier", "r"},
                                               silent.url("/token"), 300ms);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Google token exchange request failed: "))
      << result.error();
}

TEST(GoogleSignIn, FailuresAnswerWithWhatTheBrowserDid) {
  core::ManualClock clock;
  // The two cases that use these endpoints end before any exchange, so the token address is never
  // contacted.
  const GoogleEndpoints nowhere{kAuthorizationEndpoint, "http://127.0.0.1:9/token"};

  // A refusal by the user counts as "cancelled", with a callback received, and its message follows
  // the environment's language.
  CallbackBrowser cancelled("error=access_denied");
  auto answer = start_google_oauth({clock, cancelled.browser, "ja"}, {"id", "secret"}, nowhere);
  cancelled.browser.join();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), (SignInCommandError{"Googleでのログインが拒否されました：access_denied",
                                                true, "cancelled"}));

  test::LoopbackHttpServer refusing([](const test::RecordedRequest&) {
    return test::raw_response(400, "Bad Request", R"({"error":"invalid_grant"})");
  });
  // Here the callback arrives and the exchange fails afterwards, so the error reports a callback
  // together with the outcome "failed".
  CallbackBrowser exchanged("code=c");
  answer = start_google_oauth({clock, exchanged.browser, "en"}, {"id", "secret"},
                              {kAuthorizationEndpoint, refusing.url("/token")});
  exchanged.browser.join();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            (SignInCommandError{"Google token exchange failed (400 Bad Request): invalid_grant",
                                true, "failed"}));

  // The missing secret is found before a page is opened, so no callback is reported.
  test::FakeBrowser unused;
  answer = start_google_oauth({clock, unused, "en"}, {"id", ""}, nowhere);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            (SignInCommandError{
                "Google OAuth is not configured. Missing VITE_GOOGLE_OAUTH_CLIENT_SECRET.", false,
                "failed"}));
  EXPECT_TRUE(unused.opened().empty());
}

TEST(GoogleSignIn, ABrowserThatCannotOpenEndsTheCommandAndClosesTheListener) {
  core::ManualClock clock;
  test::FakeBrowser broken;
  broken.fail_with("no default browser");
  // Counted after the browser is built, so that just the command's own descriptors can make a
  // difference. A listener left open would raise the second count by at least one.
  const std::size_t descriptors = test::open_descriptor_count();
  const auto answer = start_google_oauth({clock, broken, "en"}, {"id", "secret"},
                                         {kAuthorizationEndpoint, "http://127.0.0.1:9/token"});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(),
            (SignInCommandError{"Failed to open the system browser: no default browser", false,
                                "failed"}));
  EXPECT_EQ(test::open_descriptor_count(), descriptors);
}

TEST(GoogleSignIn, ASecondSignInEndsTheFirstWithNoAnswer) {
  test::LoopbackHttpServer token_endpoint([](const test::RecordedRequest&) {
    return test::raw_response(200, "OK", R"({"id_token":"second"})");
  });
  const GoogleEndpoints endpoints{kAuthorizationEndpoint, token_endpoint.url("/token")};
  core::ManualClock clock;
  test::FakeBrowser idle; // opens the page, and the user never finishes there
  // The first command blocks in its wait and needs a thread of its own. The future's destructor
  // waits for that thread, so cancel_all is declared after it in order to be destroyed before it.
  auto first = std::async(std::launch::async, [&] {
    return start_google_oauth({clock, idle, "en"}, {"id", "secret"}, endpoints);
  });
  // Should an assertion below fail, the first wait must still end before its future is dropped.
  const test::CancelAllWaitsOnExit cancel_all;
  // Without this the second command might register first, and the first would then cancel it.
  ASSERT_TRUE(idle.wait_for_opened(1)); // the first command now waits on its listener

  CallbackBrowser second_browser("code=c");
  // Registering a second wait under the same provider sets the first one's cancel flag.
  const auto second =
      start_google_oauth({clock, second_browser.browser, "en"}, {"id", "secret"}, endpoints);
  second_browser.browser.join();
  ASSERT_TRUE(second.ok()) << second.error().message;
  EXPECT_EQ(**second, (GoogleOAuthCredential{"second", std::nullopt}));

  // The limit makes a first wait that was never ended a failure here, where get() alone would
  // block.
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  const auto first_answer = first.get();
  ASSERT_TRUE(first_answer.ok()) << first_answer.error().message;
  // Being replaced is not an error: the result is ok and holds no credential.
  EXPECT_FALSE(first_answer->has_value());
}

} // namespace
} // namespace zorlan::auth
