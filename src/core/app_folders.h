#pragma once

// Where the application keeps its files. On Linux these are the XDG base folders, each with
// a folder named after the bundle identifier; tests root all three in a temporary folder.

#include "core/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::core {

inline constexpr std::string_view kBundleIdentifier = "com.corvelle.tovrin";

struct AppFolders {
  std::filesystem::path config; // settings, per-account pet caches
  std::filesystem::path data;   // pet media, heartbeat queue, reminders, tutorial progress
  std::filesystem::path cache;  // update downloads
  std::filesystem::path state;  // crash reports

  // Reads XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and HOME (else
  // USERPROFILE) through `getenv`; relative XDG values are ignored, as the base-directory rules
  // say.
  using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
  static Result<AppFolders> from_environment(const EnvLookup& getenv);
  static Result<AppFolders> from_process_environment();

  // All four under `root` (config/, data/, cache/, state/), each ending in the bundle identifier.
  static AppFolders under(const std::filesystem::path& root);
};

} // namespace zorlan::core
