/*
 * Points a web engine profile at the application's storage and cache folders, then installs the
 * scheme handlers. When the folders are unavailable the profile's paths stay untouched and the
 * handlers get an empty data path, with the resources path unchanged.
 */
#include "shell/web_profile.h"

#include "app/web_storage_wipe.h"
#include "shell/scheme_handlers.h"

#include <QString>
#include <QWebEngineProfile>

namespace zorlan::shell {

void configure_web_profile(QWebEngineProfile& profile, const app::web::EmbeddedAssets& page,
                           const core::Result<core::AppFolders>& folders,
                           const std::filesystem::path& resources) {
  if (folders) {
    profile.setPersistentStoragePath(
        QString::fromStdString((folders->data / app::kWebStorageFolder).string()));
    profile.setCachePath(
        QString::fromStdString((folders->cache / app::kWebStorageFolder).string()));
  }
  install_scheme_handlers(
      profile, page, SchemeFolders{resources, folders ? folders->data : std::filesystem::path()});
}

} // namespace zorlan::shell
