#include "shell/qt_folder_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

namespace zorlan::shell {

core::Result<std::optional<platform::Dialogs::SaveLocation>>
QtFolderDialog::save_file(const std::string& suggested_name) {
  if (QApplication::instance() == nullptr) {
    return core::err("no application to show the dialog in");
  }
  // Over the window the user is in (the one that asked), in the home folder; the desktop's own
  // dialog where its platform theme offers one. It asks before an existing file is replaced.
  const QString start = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
                        QLatin1Char('/') + QString::fromStdString(suggested_name);
  const QUrl chosen = QFileDialog::getSaveFileUrl(QApplication::activeWindow(), QString(),
                                                  QUrl::fromLocalFile(start));
  if (chosen.isEmpty()) {
    return std::optional<SaveLocation>();
  }
  if (!chosen.isLocalFile()) {
    return std::optional(SaveLocation{std::nullopt, chosen.toString().toStdString()});
  }
  return std::optional(SaveLocation{
      std::filesystem::path(QFile::encodeName(chosen.toLocalFile()).toStdString()), std::string()});
}

} // namespace zorlan::shell
