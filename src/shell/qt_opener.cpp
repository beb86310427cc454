/*
 * Turns a URL into a desktop open request and reports failure as an error Status; files try
 * xdg-open first and use open_url() as the fallback.
 */
#include "shell/qt_opener.h"

#include "platform/xdg_open.h"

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

core::Status QtOpener::open_file(std::string_view url) {
  auto opened = platform::xdg_open(url, kFileVerdictWait);
  // The fallback hangs on the error text beginning with these words; any other error goes back to
  // the caller.
  if (!opened && opened.error().starts_with("failed to start")) {
    // A desktop without xdg-open: Qt's own way, which cannot tell.
    return open_url(url);
  }
  return opened;
}

} // namespace zorlan::shell
