#include "shell/qt_folder_dialog.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

namespace zorlan::shell {

void QtFolderDialog::save_file(const std::string& suggested_name, SaveChosen done) {
  if (QApplication::instance() == nullptr) {
    done(core::err("no application to show the dialog in"));
    return;
  }
  // Over the window the user is in (the one that asked), in the home folder; the desktop's own
  // dialog where its platform theme offers one. It asks before an existing file is replaced.
  // Opened, not run: no event loop nests inside it and no thread waits for the user.
  auto* dialog = new QFileDialog(QApplication::activeWindow(), QString(),
                                 QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(QString::fromStdString(suggested_name));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Answered once: when the dialog closes, or as cancelled when it goes with its window.
  auto answer = std::make_shared<SaveChosen>(std::move(done));
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
    if (!*answer) {
      return;
    }
    const auto reply = std::exchange(*answer, nullptr);
    const QList<QUrl> urls = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>{};
    if (urls.isEmpty() || urls.front().isEmpty()) {
      reply(std::optional<SaveLocation>());
      return;
    }
    const QUrl& chosen = urls.front();
    if (!chosen.isLocalFile()) {
      reply(std::optional(SaveLocation{std::nullopt, chosen.toString().toStdString()}));
      return;
    }
    reply(std::optional(
        SaveLocation{std::filesystem::path(QFile::encodeName(chosen.toLocalFile()).toStdString()),
                     std::string()}));
  });
  QObject::connect(dialog, &QObject::destroyed, [answer] {
    if (*answer) {
      std::exchange(*answer, nullptr)(std::optional<SaveLocation>());
    }
  });
  dialog->open();
}

} // namespace zorlan::shell
