/*
 * Expands a permission identifier into the "plugin:" command names it allows. kManifests lists the
 * default set of each service; resolve_into looks the service up there, then either recurses
 * through that set or derives one command from an "allow-" name. Such names are not compared with
 * the table, so a permission outside the default set, such as "core:window:allow-start-dragging",
 * resolves too. resolve_permission returns the collected names, or the first error alone.
 */
#include "app/config/service_permissions.h"

#include <algorithm>
#include <fmt/format.h>
#include <initializer_list>

namespace zorlan::app::config {
namespace {

// The lists do not own their elements. Those last here because kManifests is initialised in place
// with static storage; returning a ServiceManifest built inside a function would leave its lists
// dangling.
struct ServiceManifest {
  // The full service name, including any "core:", exactly as it stands before the last colon of an
  // identifier.
  std::string_view key;
  // Permission identifiers, relative to the service unless they hold a ":".
  std::initializer_list<std::string_view> default_set;
  // Permissions that carry a scope and allow no command.
  std::initializer_list<std::string_view> scope_only = {};
};

// The framework-version query is ours to name; "framework_version" is what the shell serves.
const ServiceManifest kManifests[] = {
    {"autostart", {"allow-enable", "allow-disable", "allow-is-enabled"}},
    {"core",
     {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
      "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
      "core:tray:default"}},
    {"core:app",
     {"allow-version", "allow-name", "allow-framework-version", "allow-identifier",
      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
      "allow-supports-multiple-windows"}},
    {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:image",
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:menu",
     {"allow-append",
      "allow-create-default",
      "allow-get",
      "allow-insert",
      "allow-is-checked",
      "allow-is-enabled",
      "allow-items",
      "allow-new",
      "allow-popup",
      "allow-prepend",
      "allow-remove",
      "allow-remove-at",
      "allow-set-accelerator",
      "allow-set-as-app-menu",
      "allow-set-as-help-menu-for-nsapp",
      "allow-set-as-window-menu",
      "allow-set-as-windows-menu-for-nsapp",
      "allow-set-checked",
      "allow-set-enabled",
      "allow-set-icon",
      "allow-set-text",
      "allow-text"}},
    {"core:path",
     {"allow-basename", "allow-dirname", "allow-extname", "allow-is-absolute", "allow-join",
      "allow-normalize", "allow-resolve", "allow-resolve-directory"}},
    {"core:resources", {"allow-close"}},
    {"core:tray",
     {"allow-get-by-id", "allow-new", "allow-remove-by-id", "allow-set-icon",
      "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-menu",
      "allow-set-show-menu-on-left-click", "allow-set-temp-dir-path", "allow-set-title",
      "allow-set-tooltip", "allow-set-visible"}},
    {"core:webview",
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
      "allow-internal-toggle-devtools"}},
    // The window queries, and the maximize toggle of the title bar's double click.
    {"core:window",
     {"allow-activity-name",
      "allow-available-monitors",
      "allow-current-monitor",
      "allow-cursor-position",
      "allow-get-all-windows",
      "allow-inner-position",
      "allow-inner-size",
      "allow-is-always-on-top",
      "allow-is-closable",
      "allow-is-decorated",
      "allow-is-enabled",
      "allow-is-focused",
      "allow-is-fullscreen",
      "allow-is-maximizable",
      "allow-is-maximized",
      "allow-is-minimizable",
      "allow-is-minimized",
      "allow-is-resizable",
      "allow-is-visible",
      "allow-monitor-from-point",
      "allow-outer-position",
      "allow-outer-size",
      "allow-primary-monitor",
      "allow-scale-factor",
      "allow-scene-identifier",
      "allow-theme",
      "allow-title",
      "allow-internal-toggle-maximize"}},
    {"dialog", {"allow-message", "allow-save", "allow-open"}},
    {"opener",
     {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"},
     {"allow-default-urls"}},
    {"process", {"allow-exit", "allow-restart"}},
    {"updater", {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
};

// Compares the whole key, so "core" does not find "core:window". The pointer refers to the static
// table and stays valid; null means an unknown service.
const ServiceManifest* find_manifest(std::string_view key) {
  for (const ServiceManifest& m : kManifests) {
    if (m.key == key) {
      return &m;
    }
  }
  return nullptr;
}

// Appends to `out` in table order and may leave it partly filled when a later member fails. The
// recursion ends because "core" alone lists other sets, and those hold plain permissions; a set
// that reached itself again would never finish.
core::Status resolve_into(std::string_view identifier, std::vector<std::string>& out) {
  // The last colon separates service from permission, because a service key may hold one itself:
  // "core:window:allow-title" splits into "core:window" and "allow-title".
  const std::size_t colon = identifier.rfind(':');
  const ServiceManifest* manifest =
      colon == std::string_view::npos ? nullptr : find_manifest(identifier.substr(0, colon));
  if (manifest == nullptr) {
    return core::err(fmt::format("unknown permission {}", identifier));
  }
  const std::string_view name = identifier.substr(colon + 1);
  if (name == "default") {
    for (std::string_view member : manifest->default_set) {
      // A member without a colon is relative to its service: "allow-listen" under "core:event"
      // becomes "core:event:allow-listen". "core:path:default" is already complete and is used as
      // it stands.
      const std::string absolute = member.find(':') == std::string_view::npos
                                       ? fmt::format("{}:{}", manifest->key, member)
                                       : std::string(member);
      if (auto status = resolve_into(absolute, out); !status) {
        return status;
      }
    }
    return {};
  }
  // Must come before the "allow-" rule, which would turn "allow-default-urls" into a command named
  // "default_urls". Success with nothing appended lets "opener:default" resolve to its two real
  // commands.
  if (std::ranges::find(manifest->scope_only, name) != manifest->scope_only.end()) {
    return {};
  }
  constexpr std::string_view kAllow = "allow-";
  // The size test refuses a bare "allow-", which would otherwise yield an empty command name.
  if (!name.starts_with(kAllow) || name.size() == kAllow.size()) {
    return core::err(fmt::format("unknown permission {}", identifier));
  }
  // For "core:window:allow-set-badge-count" this gives "set_badge_count", and the name appended is
  // "plugin:window|set_badge_count".
  std::string command(name.substr(kAllow.size()));
  std::ranges::replace(command, '-', '_');
  out.push_back(plugin_command_name(manifest->key, command));
  return {};
}

} // namespace

std::string plugin_command_name(std::string_view service_key, std::string_view command) {
  constexpr std::string_view kCorePrefix = "core:";
  // The prefix includes the colon, so "core:event" shortens to "event" while the plain key "core"
  // is kept whole.
  if (service_key.starts_with(kCorePrefix)) {
    service_key.remove_prefix(kCorePrefix.size());
  }
  return fmt::format("plugin:{}|{}", service_key, command);
}

core::Result<std::vector<std::string>> resolve_permission(std::string_view identifier) {
  std::vector<std::string> commands;
  if (auto status = resolve_into(identifier, commands); !status) {
    return core::err(status.error());
  }
  // Duplicates are not removed here; the capability code gathers the names in a set.
  return commands;
}

} // namespace zorlan::app::config
