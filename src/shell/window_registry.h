#pragma once

// The application's windows by label. Delivers native events to the pages and retitles the
// panel windows when the locale changes.

#include "app/app.h"
#include "app/commands/progress_channel.h"
#include "platform/event_emitter.h"
#include "shell/web_window.h"

#include <QObject>
#include <QPointer>
#include <map>
#include <string>

namespace zorlan::shell {

class WindowRegistry final : public QObject,
                             public platform::EventEmitter,
                             public app::WindowTitles {
  Q_OBJECT

public:
  explicit WindowRegistry(QObject* parent = nullptr) : QObject(parent) {}
  ~WindowRegistry() override;

  // Takes the window and starts its page as the window table below says; windows live until
  // they are destroyed or the registry goes, before the web profile does. A destroyed window's
  // label may be added again.
  void add(WebWindow* window);
  WebWindow* find(const QString& label) const;

  // Safe from any thread; delivery happens on the main thread. Events for a window that
  // does not exist are lost, as for a closed one.
  core::Status emit_all(std::string_view event, std::string payload_json) override;
  core::Status emit_to(std::string_view label, std::string_view event,
                       std::string payload_json) override;
  // An event one page sends to the others; the source label is stamped here.
  void relay(const QString& source, const QString* target, const QString& event,
             const QString& payload_json);

  // A progress channel to the page of `label`, identified there by `channel_id`.
  // Each message (and the end marker) is posted to that page, in order.
  app::commands::ProgressChannel::Sink channel_sink(const QString& label,
                                                    const QString& channel_id);

  void set_app(app::App* app) { app_ = app; }
  void update_native_window_titles() override;

signals:
  void added(WebWindow* window);

private:
  void deliver(const QString* target, const QString& event, const QString& payload_json,
               const QString& source);

  std::map<QString, QPointer<WebWindow>> windows_;
  app::App* app_ = nullptr;
};

} // namespace zorlan::shell
