#include "shell/qt_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace zorlan::shell {

core::Status QtOpener::open_url(std::string_view url) {
  const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                    QUrl::StrictMode);
  if (!parsed.isValid()) {
    return core::err(parsed.errorString().toStdString());
  }
  if (!QDesktopServices::openUrl(parsed)) {
    return core::err("the desktop has no application for this link");
  }
  return {};
}

} // namespace zorlan::shell
