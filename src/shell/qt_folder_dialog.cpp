/*
 * Opens a folder chooser without blocking and passes the chosen path, or nothing, to a callback.
 * Closing and destruction share that callback, and whichever comes first empties it.
 */
#include "shell/qt_folder_dialog.h"

#include "shell/web_window.h"
#include "shell/window_registry.h"

#include <QFileDialog>
#include <QObject>
#include <QStandardPaths>
#include <memory>

namespace zorlan::shell {

void QtFolderDialog::choose_folder(FolderChosen done) {
  WebWindow* main = windows_.find(QStringLiteral("main"));
  auto* dialog = new QFileDialog(main, QString::fromStdString(title_()),
                                 QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Without a main window there is no parent to be modal to, so the dialog blocks the whole
  // application's windows instead.
  dialog->setWindowModality(main != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  // Answered once: when the dialog closes, or as cancelled when it goes with its window.
  auto answer = std::make_shared<FolderChosen>(std::move(done));
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
    if (!*answer) {
      return;
    }
    const QStringList chosen =
        result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
    // The callback is emptied before it is called, so the deletion that follows closing finds
    // nothing left to answer.
    auto reply = std::exchange(*answer, nullptr);
    reply(chosen.isEmpty() ? std::nullopt
                           : std::optional(std::filesystem::path(chosen.front().toStdString())));
  });
  QObject::connect(dialog, &QObject::destroyed, [answer] {
    if (*answer) {
      std::exchange(*answer, nullptr)(std::nullopt);
    }
  });
  dialog->open();
}

} // namespace zorlan::shell
