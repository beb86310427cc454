#include "shell/bridge.h"

#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "core/log.h"
#include "shell/app_page.h"
#include "shell/plugin_commands.h"
#include "shell/shell_context.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <fmt/format.h>

namespace zorlan::shell {
namespace {

// Above this, an asynchronous call's arguments are converted on the runtime pool.
constexpr qsizetype kConvertOffGuiChars = 64 * 1024;

// Runs `fn` on the bridge's thread (the main thread), unless the bridge is gone by then.
template <class Fn> void on_bridge_thread(Bridge* bridge, Fn fn) {
  if (QThread::currentThread() == bridge->thread()) {
    fn();
    return;
  }
  QPointer<Bridge> guard(bridge);
  QMetaObject::invokeMethod(
      bridge,
      [guard, fn = std::move(fn)] {
        if (guard) {
          fn();
        }
      },
      Qt::QueuedConnection);
}

} // namespace

Bridge::Bridge(QString label, ShellContext& context, QObject* parent)
    : QObject(parent), label_(std::move(label)), context_(context) {}

bool Bridge::page_is_ours() const {
  return page_ != nullptr && page_->shows_app_origin();
}

void Bridge::invoke(const QString& call_id, const QString& name, const QString& args_json) {
  // Asynchronous answers come from worker threads, possibly after the window closed. The text
  // is converted where the answer is made, so the GUI thread only hands it on.
  auto reply = [bridge = QPointer<Bridge>(this), call_id](app::commands::Reply r) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
      return;
    }
    QMetaObject::invokeMethod(
        application,
        [bridge, call_id, ok = r.ok, json = QString::fromStdString(r.json)] {
          if (bridge) {
            emit bridge->answered(call_id, ok, json);
          }
        },
        Qt::AutoConnection);
  };
  // Our own page never sends more; anything longer is refused before it is copied.
  if (call_id.size() > kMaxCallIdChars || name.size() > kMaxCommandNameChars) {
    core::log_line("bridge", fmt::format("refused a call with an oversized id or name window={} "
                                         "id_chars={} name_chars={}",
                                         label_.toStdString(), call_id.size(), name.size()));
    reply(app::commands::reject("Command refused: its id or name is too long"));
    return;
  }
  // The web channel follows the page wherever it goes; only our own page may use it.
  if (!page_is_ours()) {
    core::log_line("bridge", fmt::format("refused a command from a page that is not the "
                                         "application's own window={} command={}",
                                         label_.toStdString(), name.toStdString()));
    reply(app::commands::reject(fmt::format(
        "Command {} refused: only the application's own page may call it", name.toStdString())));
    return;
  }
  if (name.startsWith(QLatin1String("plugin:"))) {
    context_.plugins().handle(label_, name, args_json, std::move(reply));
    return;
  }
  // Refused before the text is converted or parsed; a UTF-16 length never exceeds the UTF-8
  // size, so it is a safe lower bound here and the dispatcher checks the exact size again.
  const std::string command = name.toStdString();
  if (auto refusal = context_.dispatcher().screen(command, label_.toStdString(),
                                                  static_cast<std::size_t>(args_json.size()))) {
    reply(std::move(*refusal));
    return;
  }
  app::commands::Dispatcher& dispatcher = context_.dispatcher();
  // A large argument text of an asynchronous command is converted off the GUI thread too; its
  // order against the window's other calls is not kept anyway, as it runs on a lane.
  if (args_json.size() > kConvertOffGuiChars && dispatcher.is_async(command)) {
    context_.runtime().post([&dispatcher, command, window = label_.toStdString(), args_json,
                             reply = std::move(reply)]() mutable {
      dispatcher.dispatch({command, window, args_json.toStdString()}, std::move(reply));
    });
    return;
  }
  dispatcher.dispatch({command, label_.toStdString(), args_json.toStdString()}, std::move(reply));
}

void Bridge::deliver_event(const QString& event, const QString& payload_json,
                           const QString& source) {
  on_bridge_thread(this, [this, event, payload_json, source] {
    if (page_is_ours()) {
      emit eventDelivered(event, payload_json, source);
    }
  });
}

void Bridge::deliver_channel_message(const QString& channel_id, quint64 index,
                                     const QString& json) {
  on_bridge_thread(this, [this, channel_id, index, json] {
    if (page_is_ours()) {
      emit channelMessage(channel_id, static_cast<double>(index), json);
    }
  });
}

void Bridge::deliver_channel_end(const QString& channel_id, quint64 index) {
  on_bridge_thread(this, [this, channel_id, index] {
    if (page_is_ours()) {
      emit channelEnd(channel_id, static_cast<double>(index));
    }
  });
}

} // namespace zorlan::shell
