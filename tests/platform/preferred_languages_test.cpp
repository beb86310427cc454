/*
 * Checks how the first preferred language is picked from the locale variables and rewritten as a
 * language tag, with the codeset or modifier dropped and the underscore turned into a hyphen. The
 * environment is passed in as a lookup function, so the tests never touch the real one.
 */
#include "platform/preferred_languages.h"

#include <gtest/gtest.h>
#include <map>

namespace zorlan::platform {
namespace {

TEST(PreferredLanguages, FollowsTheLocaleVariablesInGettextOrder) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::optional<std::string> expected;
  };
  // An empty variable is passed over, but `POSIX` in `LC_ALL` settles the answer as none even
  // though `LANG` names a language. Inside `LANGUAGE`, empty and `C` entries are skipped.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"LANG", "ja_JP.UTF-8"}}, "ja-JP"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ko_KR.UTF-8"}}, "ko-KR"},
      {{{"LC_ALL", "de_DE@euro"}, {"LC_MESSAGES", "ko_KR"}, {"LANG", "ja_JP"}}, "de-DE"},
      {{{"LANGUAGE", "ja:en"}, {"LANG", "en_US.UTF-8"}}, "ja"},
      {{{"LANGUAGE", ":C:ko_KR"}, {"LANG", "en_US"}}, "ko-KR"},
      {{{"LANGUAGE", ""}, {"LANG", "ja_JP.eucJP"}}, "ja-JP"},
      {{{"LANG", "C.UTF-8"}}, std::nullopt},
      {{{"LC_ALL", "POSIX"}, {"LANG", "ja_JP"}}, std::nullopt},
      {{{"LC_ALL", ""}, {"LANG", "ko"}}, "ko"},
  };
  for (const Case& c : cases) {
    EnvironmentPreferredLanguages languages(
        [&](std::string_view name) -> std::optional<std::string> {
          auto found = c.env.find(std::string(name));
          return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
    std::string described;
    for (const auto& [name, value] : c.env) {
      described += name + "=" + value + " ";
    }
    EXPECT_EQ(languages.first_preferred_language(), c.expected) << described;
  }
}

} // namespace
} // namespace zorlan::platform
