#pragma once

// The three URL schemes the pages load from: the application's own (the embedded page),
// "corvel-assets" (packaged media) and "asset" (local files in the resources and data
// folders). The answers are computed by portable code; these adapters hand them to Qt.

#include "core/result.h"

#include <QWebEngineUrlSchemeHandler>
#include <filesystem>
#include <memory>

class QWebEngineProfile;

namespace zorlan::app::web {
class EmbeddedAssets;
}

namespace zorlan::shell {

inline constexpr const char* kAppScheme = "zorlan";
inline constexpr const char* kBundledAssetScheme = "corvel-assets";
inline constexpr const char* kLocalFileScheme = "asset";

// Must run before the application object exists.
void register_url_schemes();

struct SchemeFolders {
  core::Result<std::filesystem::path> resources = core::err("resources folder unknown");
  std::filesystem::path data;
};

// Installs the three handlers on the profile every window shares.
void install_scheme_handlers(QWebEngineProfile& profile, const app::web::EmbeddedAssets& page,
                             SchemeFolders folders);

} // namespace zorlan::shell
