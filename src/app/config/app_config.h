#pragma once

// The configuration carried inside the executable: identity, the one window declared up
// front, security, build and bundle facts, and the update service's settings. Nothing of it
// is read from a file at run time.

#include "app/config/app_version.h"
#include "app/config/semantic_version.h"
#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorlan::app::config {

// Where a release build reads the update feed.
inline constexpr std::string_view kDefaultUpdateBaseUrl = "https://api.corvelle.app";
// The download host of the cloud file-storage service that holds companion portraits: the
// only host a portrait URL from the page may name.
inline constexpr std::string_view kPortraitStorageHost = "firebasestorage.googleapis.com";
// Standard Base64 of our minisign public-key file (comment line, key line); it verifies the
// signatures of update downloads.
inline constexpr std::string_view kDefaultUpdatePubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkJBOTcyQzBGNzhBRTcyMQpSV1FoNTRyM3dI"
    "S3ArLzRVc1RLTThvYTE3T0xNSjBrUG1jYlJadXJZeVBFcHpna0V1STFNT2VIZwo=";

// The update feed's name for this operating system, and for the processor we were built for.
inline constexpr std::string_view kUpdateTarget = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kUpdateArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kUpdateArch = "aarch64";
#else
#error "no update feed architecture name for this processor"
#endif

struct Identity {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  // Names the per-user configuration and data folders.
  std::string identifier;
};

// What the application commands answer for name and version, and the launch agent's name.
struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string code_name;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

// Visible: opaque bar, content below it. Transparent: see-through bar, content below it.
// Overlay: see-through bar with the content extending under it.
enum class TitleBarStyle { Visible, Transparent, Overlay };

struct WindowConfig {
  std::string label;
  bool create_at_startup = true;
  std::string url;
  std::string title;
  LogicalSize inner_size;
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  // The saved geometry is restored by the main window's own set-up instead.
  std::optional<LogicalPosition> position;
  bool center = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool decorations = true;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool hidden_title = false;
  std::optional<LogicalPosition> traffic_light_position;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  // A click on the inactive window reaches the page as well as activating the window.
  bool accept_first_mouse = false;
  // Absent: the window follows the system appearance.
  std::optional<std::string> theme;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool allow_link_preview = true;
  // Off: timers and rendering keep full rate while the window is hidden or occluded.
  bool background_throttling = true;
  // Off: local storage, cookies and caches persist between launches.
  bool private_browsing = false;
  // Absent: the web view's defaults.
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
  std::optional<std::string> background_color;
  std::optional<std::string> window_effects;
  std::optional<std::string> parent;
  std::optional<std::string> tabbing_identifier;
  // Absent: not requested either way.
  std::optional<bool> devtools;
};

struct SecurityConfig {
  // The policy every page carries (inserted into each HTML reply); the same in development.
  std::optional<std::string> csp;
  // Absent: development builds use `csp`, which already admits their local back end.
  std::optional<std::string> dev_csp;
  std::vector<std::pair<std::string, std::string>> extra_headers;
  bool freeze_prototype = false;
  bool isolate_page_messages = false;
  // Empty: the grants are the resolved ones in capabilities.h.
  std::vector<std::string> capabilities;
  // Where the local file protocol may serve from; the variables are expanded by the path
  // service.
  std::vector<std::string> asset_protocol_scope;
};

struct AppSwitches {
  // Windows created transparent get a web view that draws no background.
  bool transparent_webviews = true;
  // Pages reach the native side only through their bridge object.
  bool inject_global_object = false;
};

struct BuildConfig {
  // Relative to the configuration; embedded at build time.
  std::string frontend_dist;
  // Development builds load the page from here instead of the embedded files.
  std::string dev_url;
};

struct BundleConfig {
  std::vector<std::string> icons;
  // Shipped next to the main executable.
  std::vector<std::string> external_binaries;
};

struct UpdaterConfig {
  // Each holds the placeholders "{{target}}", "{{arch}}" and "{{current_version}}".
  std::vector<std::string> endpoints;
  std::string pubkey;
};

struct AppConfig {
  Identity identity;
  PackageInfo package;
  WindowConfig main_window;
  SecurityConfig security;
  AppSwitches switches;
  BuildConfig build;
  BundleConfig bundle;
  UpdaterConfig updater;
};

// What each deployment chooses for itself; everything else in the record is fixed.
struct UpdateServiceSettings {
  std::string base_url{kDefaultUpdateBaseUrl}; // scheme and host, no final slash needed
  std::string pubkey{kDefaultUpdatePubkey};
};

// What this build was configured with (ZORLAN_UPDATE_BASE_URL, ZORLAN_UPDATE_PUBKEY).
UpdateServiceSettings built_update_settings();

// Fails only when the version does not parse.
core::Result<AppConfig> make_app_config(const UpdateServiceSettings& settings = {},
                                        std::string_view version = app_version());

// The record with this build's settings and the installed version (installed_version.h),
// built on first use; a construction failure ends the process, since only a broken build can
// cause it.
const AppConfig& app_config();

// `endpoint` with its three placeholders replaced.
std::string expand_update_endpoint(std::string_view endpoint, std::string_view target,
                                   std::string_view arch, std::string_view current_version);

// The built-in endpoint for `target` and `arch` at the running version.
std::string update_endpoint(std::string_view target, std::string_view arch);

} // namespace zorlan::app::config
