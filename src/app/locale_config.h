#pragma once

// The application's locales and the few texts the native side draws itself (tray menu,
// panel window titles). The pages translate their own screens.

#include "core/json.h"
#include "core/result.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {

struct AppState;

namespace locale_config {

struct Locale {
  bool released = false;
  bool preview = false;
};

struct Manifest {
  std::string default_locale;
  std::map<std::string, Locale> locales; // ordered by code
};

struct NativeMessages {
  std::string open_app;
  std::string close_app;
  std::string open_ask;
  std::string close_ask;
  std::string show;
  std::string hide;
  std::string quit;
  std::string scale;
};

// Parsed once from the embedded documents; the process stops if they are invalid.
const Manifest& manifest();

// A supported locale code for any tag ("ja-JP", "KO_kr", " es-419 " -> "ja", "ko", "es").
std::string normalize_locale(std::string_view tag);
// A released locale code: normalize_locale, with unreleased codes mapped to the default.
std::string display_locale(std::string_view tag);
// The tray texts of the tag's displayable locale.
const NativeMessages& tray_messages(std::string_view tag);
// The title of a panel window in the tag's displayable locale; "Corvelle" for other labels.
std::string_view window_title(std::string_view tag, std::string_view label);
// The title of the folder chooser that grants the assistant a folder, in the tag's locale.
std::string_view folder_dialog_title(std::string_view tag);
// The displayable locale of the current settings; the default when the lock is poisoned.
std::string native_locale(AppState& state);

// The locale a first start-up picks: a stored Japanese or Korean locale (not on a first
// run), else the system's first language when it is Japanese or Korean, else the default.
std::string first_locale(bool fresh_install, std::string_view stored_locale,
                         const std::optional<std::string>& system_language);

// The readers of the embedded documents; exposed so their refusals can be tested.
core::Result<Manifest, core::json::Error> parse_manifest(std::string_view json);
core::Result<std::map<std::string, NativeMessages>, core::json::Error>
parse_native_messages(std::string_view json);

} // namespace locale_config
} // namespace zorlan::app
