/*
 * Pins the text and the HTML a user sees in the browser once sign-in ends. The first test feeds
 * English messages through the translation for one display language and compares whole strings.
 * The second builds full pages, one failed and one successful, and looks for fragments, so markup
 * not named here may change without breaking it.
 */
#include "auth/result_page.h"

#include <gtest/gtest.h>

namespace zorlan::auth {
namespace {

TEST(SignInResultPage, MessagesFollowTheDisplayLocale) {
  struct Case {
    const char* language;
    const char* message;
    const char* expected;
  };
  // Fixed sentences are matched whole, while a refusal is matched by its beginning and the rest is
  // carried over. In Korean the blanks before the rest shrink to one: three spaces before
  // user_cancelled_authorize come out as a single space after the full stop. Japanese puts the
  // rest right after its wide colon.
  const Case cases[] = {
      {"ja-JP", "Signed in successfully. You can close this window and return to the app.",
       "ログインしました。このウィンドウを閉じて、アプリに戻ってください。"},
      {"ko", "Signed in successfully. You can close this window and return to the app.",
       "로그인에 성공했어요!\n이제 이 창을 닫고 Corvelle으로 돌아가셔도 돼요."},
      {"ko", "The Facebook callback is missing a credential.",
       "Facebook 로그인에 필요한 인증 정보가 누락됐어요."},
      {"ja", "Google refused sign-in: access_denied",
       "Googleでのログインが拒否されました：access_denied"},
      {"ko", "Apple refused sign-in:   user_cancelled_authorize",
       "Apple에서 로그인 요청을 거부했어요. user_cancelled_authorize"},
      // An empty rest: Korean drops the trailing blank, Japanese stays as formatted.
      {"ko", "Google refused sign-in:", "Google에서 로그인 요청을 거부했어요."},
      {"ja", "Facebook refused sign-in: ", "Facebookでのログインが拒否されました："},
      // Exact and case-sensitive; other texts and locales pass unchanged.
      {"ja", "google refused sign-in: x", "google refused sign-in: x"},
      {"ja", "Google sign-in timed out. Please try again.",
       "Google sign-in timed out. Please try again."},
      {"es", "Sign-in state check failed. Please try again.",
       "Sign-in state check failed. Please try again."},
      {"en", "Google refused sign-in: x", "Google refused sign-in: x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oauth_message(c.language, c.message), c.expected) << c.language << " " << c.message;
  }
}

TEST(SignInResultPage, PageLanguageColourAndEscapedMessage) {
  // Spanish has no translation, so both the message and the lang attribute are English. Angle
  // brackets and the ampersand are escaped, but double quotes stay as they are, since the message
  // stands in element text and not in an attribute.
  const std::string failure =
      oauth_result_page("es", false, "Google refused sign-in: x <b>bold</b> & \"more\"");
  EXPECT_TRUE(failure.starts_with("<!doctype html>\n<html lang=\"en\">"));
  EXPECT_NE(failure.find("<div class=\"msg\">Google refused sign-in: x &lt;b&gt;bold&lt;/b&gt; "
                         "&amp; \"more\"</div>"),
            std::string::npos);
  EXPECT_NE(failure.find("color: #ef4444;"), std::string::npos);
  EXPECT_NE(failure.find("<div class=\"icon\">✗</div>"), std::string::npos);
  EXPECT_EQ(failure.find("<b>"), std::string::npos);

  const std::string success = oauth_result_page(
      "ko-KR", true, "Signed in successfully. You can close this window and return to the app.");
  // The region is dropped: ko-KR gives the page language ko and picks the Korean text.
  EXPECT_NE(success.find("<html lang=\"ko\">"), std::string::npos);
  EXPECT_NE(success.find("color: #22c55e;"), std::string::npos);
  EXPECT_NE(success.find("<div class=\"icon\">✓</div>"), std::string::npos);
  // Two lines, kept apart by the message's own line break and white-space: pre-line.
  EXPECT_NE(success.find("로그인에 성공했어요!\n이제 이 창을"), std::string::npos);
  EXPECT_NE(success.find(".msg { color: #333; font-size: 14px; white-space: pre-line; }"),
            std::string::npos);
  EXPECT_NE(success.find("<title>Corvelle</title>"), std::string::npos);
  EXPECT_NE(success.find("<script>setTimeout(function () { window.close(); }, 800);</script>"),
            std::string::npos);
}

} // namespace
} // namespace zorlan::auth
