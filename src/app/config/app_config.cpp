/*
 * Builds the application's fixed configuration and the address used to ask for updates.
 * make_app_config() combines the update settings and a version with constant window, security and
 * bundle values; app_config() does this once per process and keeps the result. update_endpoint()
 * takes the address template from that configuration and has expand_update_endpoint() fill in the
 * platform and version.
 */
#include "app/config/app_config.h"

#include "app/config/app_version.h"
#include "app/config/installed_version.h"
#include "app/web/content_security_policy.h"
#include "core/app_folders.h"
#include "core/log.h"
#include "updates/update_install_linux.h"

#include <fmt/format.h>

namespace zorlan::app::config {
namespace {

constexpr std::string_view kProductName = "Corvelle";
// The doubled braces are literal placeholder text. They survive because this string is passed to
// fmt::format as an argument, not as the format string, where "{{" would shrink to "{".
constexpr std::string_view kUpdatePath = "/api/app/update/{{target}}/{{arch}}/{{current_version}}";

WindowConfig main_window_config() {
  WindowConfig w;
  w.label = "main";
  w.create_at_startup = true;
  // No query: the page shows the main window's screens.
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.inner_size = {1280, 832};
  // The starting size of 1280 by 832 must not fall below this minimum.
  w.min_inner_size = LogicalSize{860, 680};
  w.max_inner_size = std::nullopt;
  w.position = std::nullopt;
  w.center = false;
  // Start-up shows it unless the process was launched at login.
  w.visible = false;
  w.focus = true;
  w.focusable = true;
  w.resizable = true;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.maximized = false;
  w.fullscreen = false;
  w.decorations = true;
  // The page draws under the title bar and behind the window buttons.
  w.title_bar_style = TitleBarStyle::Overlay;
  w.hidden_title = true;
  w.traffic_light_position = std::nullopt;
  w.transparent = false;
  w.shadow = true;
  w.always_on_top = false;
  w.always_on_bottom = false;
  w.visible_on_all_workspaces = false;
  w.content_protected = false;
  w.accept_first_mouse = true;
  w.theme = std::nullopt;
  w.drag_drop_enabled = true;
  w.zoom_hotkeys_enabled = false;
  w.allow_link_preview = true;
  w.background_throttling = false;
  w.private_browsing = false;
  w.devtools = std::nullopt;
  return w;
}

// Removes every trailing slash, since kUpdatePath begins with one: "base//" becomes "base", and
// the joined address has a single slash there. An empty base stays empty.
std::string_view trimmed_base_url(std::string_view base) {
  while (base.ends_with('/')) {
    base.remove_suffix(1);
  }
  return base;
}

} // namespace

// Kept apart from make_app_config(), which takes the settings as a parameter and so can also be
// run with other values.
UpdateServiceSettings built_update_settings() {
  return {.base_url = ZORLAN_UPDATE_BASE_URL, .pubkey = ZORLAN_UPDATE_PUBKEY};
}

core::Result<AppConfig> make_app_config(const UpdateServiceSettings& settings,
                                        std::string_view reported_version) {
  // Checked before anything is built, so a version that does not parse gives an error and no
  // partial configuration.
  auto version = parse_semantic_version(reported_version);
  if (!version) {
    return core::err(version.error());
  }
  AppConfig config;
  config.identity = {
      .product_name = std::string(kProductName),
      .main_binary_name = std::string(kProductName),
      .version = std::string(reported_version),
      .identifier = std::string(core::kBundleIdentifier),
  };
  // The version is kept twice: identity holds the text exactly as reported, package the parsed
  // form.
  config.package = {
      .name = std::string(kProductName),
      .version = std::move(version).value(),
      .authors = "you",
      .description = std::string(kProductName),
      .code_name = "zorlan",
  };
  config.main_window = main_window_config();
  config.security = {
      .csp = web::page_content_security_policy(),
      .dev_csp = std::nullopt,
      .extra_headers = {},
      .freeze_prototype = false,
      .isolate_page_messages = false,
      .capabilities = {},
      .asset_protocol_scope = {"$RESOURCE/**", "$APPDATA/**"},
  };
  config.switches = {.transparent_webviews = true, .inject_global_object = false};
  config.build = {.frontend_dist = "../dist", .dev_url = "http://localhost:1420/"};
  config.bundle = {
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
      // Video keying looks for ffmpeg here before it searches the path.
      .external_binaries = {"binaries/ffmpeg"},
  };
  // Exactly one endpoint is stored, still with its placeholders; update_endpoint() depends on the
  // list not being empty.
  config.updater = {
      .endpoints = {fmt::format("{}{}", trimmed_base_url(settings.base_url), kUpdatePath)},
      .pubkey = settings.pubkey,
  };
  return config;
}

const AppConfig& app_config() {
  // A function-local static is initialised once, even when several threads make the first call
  // together, and the returned reference stays valid until the process's statics are destroyed.
  static const AppConfig config = [] {
    auto built = make_app_config(built_update_settings(),
                                 installed_version(updates::running_executable().parent_path(),
                                                   core::kBundleIdentifier, app_version()));
    if (!built) {
      // The value is taken right after this block, so the code relies on core::fatal not
      // returning.
      core::fatal(fmt::format("creating the built-in configuration failed: {}", built.error()));
    }
    return std::move(built).value();
  }();
  return config;
}

// Example: "/{{target}}/{{arch}}/{{current_version}}" with "linux", "x86_64" and "1.2.0" gives
// "/linux/x86_64/1.2.0". Values go in as they are, without URL escaping.
std::string expand_update_endpoint(std::string_view endpoint, std::string_view target,
                                   std::string_view arch, std::string_view current_version) {
  struct Placeholder {
    std::string_view name;
    std::string_view value;
  };
  const Placeholder placeholders[] = {
      {"{{target}}", target}, {"{{arch}}", arch}, {"{{current_version}}", current_version}};
  // One pass, so a substituted value is never itself searched for placeholders.
  std::string out;
  std::size_t i = 0;
  while (i < endpoint.size()) {
    bool replaced = false;
    for (const Placeholder& p : placeholders) {
      // On a match the index skips the whole placeholder, and the break keeps the other names from
      // being tested at the old position.
      if (endpoint.substr(i).starts_with(p.name)) {
        out += p.value;
        i += p.name.size();
        replaced = true;
        break;
      }
    }
    // Text that matches no known name is copied one character at a time, so an unknown placeholder
    // such as "{{channel}}" comes out unchanged.
    if (!replaced) {
      out += endpoint[i++];
    }
  }
  return out;
}

// Sends the version as reported, from identity, not a text rebuilt from the parsed one.
std::string update_endpoint(std::string_view target, std::string_view arch) {
  const AppConfig& config = app_config();
  return expand_update_endpoint(config.updater.endpoints.front(), target, arch,
                                config.identity.version);
}

} // namespace zorlan::app::config
