#include "shell/application_identity.h"

#include "shell/tray/tray_icon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace zorlan::shell {

void apply_application_identity(const app::config::Identity& identity) {
  QApplication::setApplicationName(QString::fromStdString(identity.product_name));
  // The location service's agent names the program that asks by its desktop entry.
  QGuiApplication::setDesktopFileName(QString::fromStdString(identity.identifier));
  // Windows that set no icon of their own show the application's mark.
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(
      paw_print_image().scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
}

} // namespace zorlan::shell
