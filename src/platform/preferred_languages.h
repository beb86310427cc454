#pragma once

// The user's preferred languages as the desktop reports them, most preferred first.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::platform {

class PreferredLanguages {
public:
  virtual ~PreferredLanguages() = default;
  // A language tag such as "ja-JP", or nullopt when the system names none.
  virtual std::optional<std::string> first_preferred_language() = 0;
};

// Linux: LANGUAGE (its first entry), then LC_ALL, LC_MESSAGES and LANG, as gettext orders
// them. "C" and "POSIX" name no language; "ja_JP.UTF-8@mod" is reported as "ja-JP".
class EnvironmentPreferredLanguages final : public PreferredLanguages {
public:
  using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
  explicit EnvironmentPreferredLanguages(EnvLookup getenv);
  EnvironmentPreferredLanguages(); // the process environment

  std::optional<std::string> first_preferred_language() override;

private:
  EnvLookup getenv_;
};

} // namespace zorlan::platform
