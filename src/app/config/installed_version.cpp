/*
 * Picks the version to report, preferring the manifest beside the executable and falling back to
 * `built` when that manifest is absent, unreadable or unsuitable.
 */
#include "app/config/installed_version.h"

#include "app/config/semantic_version.h"
#include "core/log.h"
#include "updates/update_bundle.h"

namespace zorlan::app::config {

std::string installed_version(const std::filesystem::path& executable_folder,
                              std::string_view identifier, std::string_view built) {
  // With an error code, exists() returns false on a failed lookup instead of throwing, so that
  // case counts as no manifest and is not logged.
  std::error_code ec;
  if (executable_folder.empty() ||
      !std::filesystem::exists(executable_folder / updates::kBundleManifestName, ec)) {
    return std::string(built);
  }
  const auto manifest = updates::read_bundle_manifest(executable_folder);
  if (!manifest) {
    core::log_error("app-version", "the installed manifest is unreadable", manifest.error());
    return std::string(built);
  }
  // The parser accepts suffixes, so they are refused separately: "1.2.3" is reported, while
  // "1.2.3-rc.1" falls back.
  if (manifest->identifier != identifier || !parse_semantic_version(manifest->version) ||
      manifest->version.find('-') != std::string::npos ||
      manifest->version.find('+') != std::string::npos) {
    core::log_error("app-version", "the installed manifest names another application or version",
                    manifest->version);
    return std::string(built);
  }
  return manifest->version;
}

} // namespace zorlan::app::config
