#pragma once

// The message and file dialogs pages ask for. Each one is modal to the window that asked and is
// answered when it closes: no nested event loop runs, so every other window's calls keep being
// answered meanwhile. A window shows one dialog at a time; a second request is refused.

#include "app/commands/reply.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace zorlan::shell {

struct MessageRequest {
  QString message;
  QString title;
  QString kind; // "info", "warning" or "error"
  QString ok_label;
  QString cancel_label; // empty: no Cancel button
};

struct OpenRequest {
  QString title;
  QStringList filters; // "Name (*.a *.b)"
  bool directory = false;
  bool multiple = false;
  QString start_folder; // empty: Qt's own choice
};

class PageDialogs {
public:
  using ReplyFn = std::function<void(app::commands::Reply)>;

  // Answers "Ok" when the page's button closed the dialog, "Cancel" otherwise.
  void show_message(QWidget& window, const QString& label, const MessageRequest& request,
                    ReplyFn reply);
  // Answers the chosen path (a list of them with `multiple`), or null when nothing was chosen.
  void show_open(QWidget& window, const QString& label, const OpenRequest& request, ReplyFn reply);

  // The title a dialog shows: the page's own, followed by the title of the window that asked,
  // so that a page's text is never mistaken for another window's.
  static QString dialog_title(const QWidget& window, const QString& page_title);

private:
  bool refuse_second(const QString& label, const ReplyFn& reply) const;
  // Opens `dialog` modal to its window; `answer` runs once when it closes, and the window is
  // free for another dialog again. A dialog destroyed with its window answers `cancelled`.
  void open(QDialog* dialog, const QString& label, std::function<app::commands::Reply()> answer,
            app::commands::Reply cancelled, ReplyFn reply);

  // Shared with the open dialogs' handlers, which may outlive this object on the way out.
  std::shared_ptr<QSet<QString>> showing_ = std::make_shared<QSet<QString>>();
};

} // namespace zorlan::shell
