/*
 * Turns environment variables, or a given root, into the four folders the application keeps its
 * files in. The process version only supplies a lookup over std::getenv, so the rules for fallback
 * and rejection live in one place. Nothing here creates a folder or checks that it exists.
 */
#include "core/app_folders.h"

#include <cstdlib>

namespace zorlan::core {
namespace fs = std::filesystem;

Result<AppFolders> AppFolders::from_environment(const EnvLookup& getenv) {
  auto absolute_value = [&](std::string_view name) -> std::optional<fs::path> {
    auto value = getenv(name);
    // Empty and relative values count as unset, so XDG_CACHE_HOME=tmp with HOME=/home/u gives a
    // cache base of /home/u/.cache.
    if (!value || value->empty() || fs::path(*value).is_relative()) {
      return std::nullopt;
    }
    return fs::path(*value);
  };
  std::optional<fs::path> home = absolute_value("HOME");
  if (!home) {
    home = absolute_value("USERPROFILE");
  }
  auto base = [&](std::string_view variable, const char* fallback) -> std::optional<fs::path> {
    if (auto set = absolute_value(variable)) {
      return set;
    }
    if (home) {
      return *home / fallback;
    }
    return std::nullopt;
  };
  auto config = base("XDG_CONFIG_HOME", ".config");
  auto data = base("XDG_DATA_HOME", ".local/share");
  auto cache = base("XDG_CACHE_HOME", ".cache");
  auto state = base("XDG_STATE_HOME", ".local/state");
  // A base is missing only when no home was found; four absolute XDG values succeed without one.
  if (!config || !data || !cache || !state) {
    return err("could not find the home folder: neither HOME nor USERPROFILE is set");
  }
  const std::string id(kBundleIdentifier);
  return AppFolders{*config / id, *data / id, *cache / id, *state / id};
}

Result<AppFolders> AppFolders::from_process_environment() {
  return from_environment([](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
      return std::nullopt;
    }
    return std::string(value);
  });
}

AppFolders AppFolders::under(const fs::path& root) {
  const std::string id(kBundleIdentifier);
  return AppFolders{root / "config" / id, root / "data" / id, root / "cache" / id,
                    root / "state" / id};
}

} // namespace zorlan::core
