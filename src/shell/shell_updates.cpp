/*
 * Gathers the update service's settings from the app configuration, the build settings, the app's
 * folders and the caller's executable path.
 */
#include "shell/shell_updates.h"

#include "app/config/app_config.h"
#include "updates/update_build_settings.h"

namespace zorlan::shell {

updates::UpdateServiceConfig update_service_config(const app::App& app,
                                                   const std::filesystem::path& executable) {
  const auto& config = app::config::app_config();
  const auto build = updates::update_build_settings();
  updates::UpdateServiceConfig out;
  out.feed_url = app::config::update_endpoint(app::config::kUpdateTarget, app::config::kUpdateArch);
  out.target = std::string(app::config::kUpdateTarget);
  // The key is copied only when the configuration has one, so an empty string is never passed on
  // as a key.
  if (!config.updater.pubkey.empty()) {
    out.public_key = config.updater.pubkey;
  }
  out.identifier = config.identity.identifier;
  out.running_version = config.identity.version;
  // A failed folder lookup does not stop the configuration; its error travels in place of the
  // cache path.
  if (app.folders()) {
    out.cache_dir = app.folders()->cache;
  } else {
    out.cache_dir_error = app.folders().error();
  }
  out.allow_loopback_http = build.allow_loopback_http;
  out.max_bytes = build.max_payload_bytes;
  out.install_target.executable = executable;
  return out;
}

} // namespace zorlan::shell
