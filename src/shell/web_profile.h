#pragma once

// The web profile every window shares: where the engine keeps its storage and cache, and the
// URL schemes the pages load from.

#include "app/web/embedded_assets.h"
#include "core/app_folders.h"

#include <filesystem>

class QWebEngineProfile;

namespace zorlan::shell {

// Without the application's folders the profile keeps the engine's own places.
void configure_web_profile(QWebEngineProfile& profile, const app::web::EmbeddedAssets& page,
                           const core::Result<core::AppFolders>& folders,
                           const std::filesystem::path& resources);

} // namespace zorlan::shell
