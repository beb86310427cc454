/*
 * Shows message boxes and file choosers for pages and answers through a callback instead of
 * blocking. Both kinds first check whether the window's label is in the shared set, then build a
 * dialog and hand it to one common routine with two answers: one worked out when the dialog
 * finishes, one fixed beforehand for a dialog that is destroyed unfinished. The label stays in the
 * set until the first of the two is sent.
 */
#include "shell/page_dialogs.h"

#include "core/json_writer.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <fmt/format.h>
#include <memory>

namespace zorlan::shell {
namespace json = core::json;
using app::commands::reject;
using app::commands::Reply;
using app::commands::resolve;
using app::commands::resolve_null;

namespace {

// Replies carry JSON text, so a plain string has to be quoted and escaped first.
std::string json_text(const QString& text) {
  std::string out;
  json::append_string(out, text.toStdString());
  return out;
}

} // namespace

QString PageDialogs::dialog_title(const QWidget& window, const QString& page_title) {
  const QString who = window.windowTitle();
  if (page_title.isEmpty() || who.isEmpty()) {
    return page_title.isEmpty() ? who : page_title;
  }
  // The two-argument arg() fills both places in one pass, so a page title that contains "%2" stays
  // as typed.
  return QStringLiteral("%1 — %2").arg(page_title, who);
}

// On true the reply has already been sent, so the caller must return without using it again.
bool PageDialogs::refuse_second(const QString& label, const ReplyFn& reply) const {
  if (!showing_->contains(label)) {
    return false;
  }
  reply(reject(fmt::format("the window {} already shows a dialog", label.toStdString())));
  return true;
}

void PageDialogs::open(QDialog* dialog, const QString& label, std::function<Reply()> answer,
                       Reply cancelled, ReplyFn reply) {
  showing_->insert(label);
  // Shared by the two ways a dialog ends: closed by the user, or destroyed with its window.
  auto pending = std::make_shared<ReplyFn>(std::move(reply));
  auto finish = [showing = showing_, label, pending](Reply r) {
    // A normal close is followed by the dialog's deletion, so this runs twice; the emptied
    // callback stops the second run.
    if (!*pending) {
      return;
    }
    // The label is released before the reply goes out, so a reply that asks at once for another
    // dialog on this window is not refused.
    showing->remove(label);
    ReplyFn send = std::move(*pending);
    *pending = nullptr;
    send(std::move(r));
  };
  QObject::connect(dialog, &QDialog::finished, dialog,
                   [finish, answer = std::move(answer)](int) { finish(answer()); });
  // When destroyed is emitted the QDialog part is already gone, so this handler sends the
  // ready-made answer and never reads the dialog.
  QObject::connect(dialog, &QObject::destroyed,
                   [finish, cancelled = std::move(cancelled)] { finish(cancelled); });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
}

void PageDialogs::show_message(QWidget& window, const QString& label, const MessageRequest& request,
                               ReplyFn reply) {
  if (refuse_second(label, reply)) {
    return;
  }
  auto* box = new QMessageBox(&window);
  box->setText(request.message);
  // Shows any markup in the page's message as typed instead of rendering it.
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(dialog_title(window, request.title));
  box->setIcon(request.kind == QLatin1String("error")     ? QMessageBox::Critical
               : request.kind == QLatin1String("warning") ? QMessageBox::Warning
                                                          : QMessageBox::Information);
  QPushButton* ok = box->addButton(request.ok_label, QMessageBox::AcceptRole);
  if (!request.cancel_label.isEmpty()) {
    // Makes the Escape key count as Cancel. Without a Cancel button Qt treats the only button as
    // the escape one.
    box->setEscapeButton(box->addButton(request.cancel_label, QMessageBox::RejectRole));
  }
  QPointer<QPushButton> ok_button(ok);
  open(
      box, label,
      [box, ok_button] {
        const bool accepted =
            ok_button && box->clickedButton() == static_cast<QAbstractButton*>(ok_button.data());
        return resolve(json_text(accepted ? QStringLiteral("Ok") : QStringLiteral("Cancel")));
      },
      resolve(json_text(QStringLiteral("Cancel"))), std::move(reply));
}

void PageDialogs::show_open(QWidget& window, const QString& label, const OpenRequest& request,
                            ReplyFn reply) {
  if (refuse_second(label, reply)) {
    return;
  }
  auto* dialog = new QFileDialog(&window, dialog_title(window, request.title));
  if (!request.start_folder.isEmpty()) {
    dialog->setDirectory(request.start_folder);
  }
  if (request.directory) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.filters.isEmpty()) {
      dialog->setNameFilters(request.filters);
    }
  }
  // A folder request answers a single path even when several were asked for, matching the file
  // mode set above.
  const bool multiple = request.multiple && !request.directory;
  open(
      dialog, label,
      [dialog, multiple]() -> Reply {
        // The result is checked first because a dismissed dialog can still report a selection.
        const QStringList chosen =
            dialog->result() == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
        if (chosen.isEmpty()) {
          return resolve_null();
        }
        if (!multiple) {
          return resolve(json_text(chosen.front()));
        }
        // With `multiple` the answer is an array even for one file: choosing only /a gives ["/a"].
        std::string out;
        json::Writer w(out, json::Style::Compact);
        w.begin_array();
        for (const QString& path : chosen) {
          w.string(path.toStdString());
        }
        w.end_array();
        return resolve(out);
      },
      resolve_null(), std::move(reply));
}

} // namespace zorlan::shell
