/*
 * Builds the HTML page that ends a browser sign-in, in English, Korean or Japanese. The English
 * message doubles as the lookup key: oauth_message first looks for a whole fixed text, then for a
 * refusal prefix, and otherwise keeps the message as it is. oauth_result_page translates first and
 * escapes afterwards, so details from a provider that end up inside a translation are escaped as
 * well.
 */
#include "auth/result_page.h"

#include "app/locale_config.h"
#include "core/text.h"

#include <array>
#include <fmt/format.h>

namespace zorlan::auth {
namespace {

// `english` is compared byte for byte with the message, so a change to the wording where the
// message is made must be repeated here, or the text stays English.
struct Fixed {
  std::string_view english, korean, japanese;
};

constexpr std::array<Fixed, 5> kFixedTexts{{
    {"Signed in successfully. You can close this window and return to the app.",
     "로그인에 성공했어요!\n이제 이 창을 닫고 Corvelle으로 돌아가셔도 돼요.",
     "ログインしました。このウィンドウを閉じて、アプリに戻ってください。"},
    {"Sign-in state check failed. Please try again.",
     "로그인 상태를 확인하지 못했어요. 다시 시도해 주세요.",
     "ログイン状態を確認できませんでした。もう一度お試しください。"},
    {"The Google sign-in callback is missing code.",
     "Google 로그인에 필요한 code가 전달되지 않았어요.",
     "Googleでのログインに必要なcodeを受け取れませんでした。"},
    {"The Apple sign-in callback is missing id_token.",
     "Apple 로그인에 필요한 id_token이 전달되지 않았어요.",
     "Appleでのログインに必要なid_tokenを受け取れませんでした。"},
    {"The Facebook callback is missing a credential.",
     "Facebook 로그인에 필요한 인증 정보가 누락됐어요.",
     "Facebookからのログイン情報を受け取れませんでした。"},
}};

// `prefix` is the English start of a message whose rest varies; `korean` and `japanese` are fmt
// patterns whose {} takes that rest.
struct Refusal {
  std::string_view prefix, korean, japanese;
};

constexpr std::array<Refusal, 3> kRefusals{{
    {"Facebook refused sign-in:", "Facebook에서 로그인을 거부했어요: {}",
     "Facebookでのログインが拒否されました：{}"},
    {"Apple refused sign-in:", "Apple에서 로그인 요청을 거부했어요. {}",
     "Appleでのログインが拒否されました：{}"},
    {"Google refused sign-in:", "Google에서 로그인 요청을 거부했어요. {}",
     "Googleでのログインが拒否されました：{}"},
}};

// Finds the start by pointer distance, which relies on trim_white_space returning a view into `s`.
// An all-blank text returns early, before its pointer is used.
std::string_view trim_start(std::string_view s) {
  const std::string_view trimmed = core::trim_white_space(s);
  return trimmed.empty() ? trimmed : s.substr(static_cast<std::size_t>(trimmed.data() - s.data()));
}

std::string_view trim_end(std::string_view s) {
  const std::string_view trimmed = core::trim_white_space(s);
  return trimmed.empty()
             ? trimmed
             : s.substr(0, static_cast<std::size_t>(trimmed.data() - s.data()) + trimmed.size());
}

} // namespace

// Every display locale other than "ja" and "ko" becomes "en", so the result is one of three plain
// words and can go into the lang attribute unescaped.
std::string page_language(std::string_view language) {
  const std::string locale = app::locale_config::display_locale(language);
  return locale == "ja" || locale == "ko" ? locale : "en";
}

std::string oauth_message(std::string_view language, std::string_view message) {
  const std::string locale = page_language(language);
  if (locale == "en") {
    return std::string(message);
  }
  const bool korean = locale == "ko";
  for (const Fixed& fixed : kFixedTexts) {
    if (message == fixed.english) {
      return std::string(korean ? fixed.korean : fixed.japanese);
    }
  }
  for (const Refusal& refusal : kRefusals) {
    if (message.starts_with(refusal.prefix)) {
      // "Facebook refused sign-in: denied" leaves "denied", which the Korean pattern turns into
      // "Facebook에서 로그인을 거부했어요: denied".
      const std::string_view rest = trim_start(message.substr(refusal.prefix.size()));
      if (korean) {
        // With no detail after the prefix, the Korean patterns would end in the space before {},
        // so the end is trimmed. The Japanese ones have no such space. fmt::runtime is needed
        // because the pattern is picked at run time.
        return std::string(trim_end(fmt::format(fmt::runtime(refusal.korean), rest)));
      }
      return fmt::format(fmt::runtime(refusal.japanese), rest);
    }
  }
  return std::string(message);
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Working byte by byte is fine for UTF-8, where the bytes of these three characters never occur
  // inside a longer sequence.
  for (const char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out.push_back(c);
    }
  }
  return out;
}

std::string oauth_result_page(std::string_view language, bool success, std::string_view message) {
  const std::string lang = page_language(language);
  const std::string text = escape_html(oauth_message(language, message));
  // Doubled braces are literal ones for fmt; {0} to {3} are language, colour, mark and message.
  // The pre-line style shows the newline in the Korean success text as a line break. The script
  // tries to close the window after 800 ms.
  return fmt::format(
      R"(<!doctype html>
<html lang="{0}">
<head>
<meta charset="utf-8">
<title>Corvelle</title>
<style>
body {{ display: flex; align-items: center; justify-content: center; min-height: 100vh; margin: 0; font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif; background: #fafafa; }}
.card {{ text-align: center; padding: 32px 48px; background: white; border-radius: 12px; box-shadow: 0 2px 8px rgba(0,0,0,0.08); max-width: 480px; }}
.icon {{ font-size: 48px; color: {1}; margin-bottom: 16px; line-height: 1; }}
.msg {{ color: #333; font-size: 14px; white-space: pre-line; }}
</style>
</head>
<body>
<div class="card">
<div class="icon">{2}</div>
<div class="msg">{3}</div>
</div>
<script>setTimeout(function () {{ window.close(); }}, 800);</script>
</body>
</html>
)",
      lang, success ? "#22c55e" : "#ef4444", success ? "✓" : "✗", text);
}

} // namespace zorlan::auth
