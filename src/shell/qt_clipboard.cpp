/*
 * Reads and writes the system clipboard by handing each operation to the GUI thread, where Qt
 * requires clipboard access to happen.
 */
#include "shell/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace zorlan::shell {

platform::ClipboardContent QtClipboard::read() {
  return main_thread_.call([] {
    platform::ClipboardContent content;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (data == nullptr) {
      return content;
    }
    for (const QString& format : data->formats()) {
      content.types.push_back(format.toStdString());
    }
    if (data->hasText()) {
      content.text = data->text().toStdString();
    }
    // Only a real URI list fills the URLs; text that merely looks like a link stays text.
    if (data->hasFormat(QStringLiteral("text/uri-list"))) {
      for (const QUrl& url : data->urls()) {
        content.urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
      }
    }
    return content;
  });
}

void QtClipboard::write_text(const std::string& text) {
  // The text is captured by reference, which relies on call() not returning before the lambda has
  // run.
  main_thread_.call([&text] {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
  });
}

} // namespace zorlan::shell
