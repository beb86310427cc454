/*
 * Derives one language tag from environment variables, read through an injected lookup or the
 * process environment. The LANGUAGE list is tried entry by entry; if it gives no tag, the locale
 * variables are consulted in order. language_tag converts each candidate.
 */
#include "platform/preferred_languages.h"

#include <cstdlib>

namespace zorlan::platform {
namespace {

// "ja_JP.UTF-8@euro" -> "ja-JP"; nullopt for empty values and the C locale.
std::optional<std::string> language_tag(std::string_view posix_locale) {
  // Without either character the position is npos and the whole value is kept.
  const auto cut = posix_locale.find_first_of(".@");
  std::string tag(posix_locale.substr(0, cut));
  if (tag.empty() || tag == "C" || tag == "POSIX") {
    return std::nullopt;
  }
  for (char& c : tag) {
    if (c == '_') {
      c = '-';
    }
  }
  return tag;
}

} // namespace

EnvironmentPreferredLanguages::EnvironmentPreferredLanguages(EnvLookup getenv)
    : getenv_(std::move(getenv)) {}

EnvironmentPreferredLanguages::EnvironmentPreferredLanguages()
    : getenv_([](std::string_view name) -> std::optional<std::string> {
        // The copy supplies the terminating null that getenv needs and a string_view does not
        // promise.
        const char* value = std::getenv(std::string(name).c_str());
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      }) {}

std::optional<std::string> EnvironmentPreferredLanguages::first_preferred_language() {
  if (auto list = getenv_("LANGUAGE")) {
    std::string_view rest = *list;
    // Entries without a tag are skipped: "C::de_DE" gives "de-DE".
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      if (auto tag = language_tag(rest.substr(0, colon))) {
        return tag;
      }
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // An empty value counts as unset, but LC_ALL=C ends the search without a language even if LANG
    // names one.
    if (auto value = getenv_(name); value && !value->empty()) {
      // The first variable that is set decides, as for the C library.
      return language_tag(*value);
    }
  }
  return std::nullopt;
}

} // namespace zorlan::platform
