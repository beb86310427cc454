#include "shell/window_registry.h"

#include "app/app_state.h"
#include "shell/bridge.h"
#include "windows/window_metadata.h"

#include <QCoreApplication>
#include <QThread>

namespace zorlan::shell {
namespace {

const QString kNativeSource = QStringLiteral("native");

QString to_qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

WindowRegistry::~WindowRegistry() {
  for (auto& [label, window] : windows_) {
    delete window.data();
  }
}

void WindowRegistry::add(WebWindow* window) {
  windows_[window->label()] = window;
  emit added(window);
}

WebWindow* WindowRegistry::find(const QString& label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.data();
}

void WindowRegistry::deliver(const QString* target, const QString& event,
                             const QString& payload_json, const QString& source) {
  auto send = [this, target = target ? std::optional<QString>(*target) : std::nullopt, event,
               payload_json, source] {
    for (const auto& [label, window] : windows_) {
      if (window && (!target || *target == label)) {
        window->bridge().deliver_event(event, payload_json, source);
      }
    }
  };
  if (QThread::currentThread() == thread()) {
    send();
  } else {
    QMetaObject::invokeMethod(this, std::move(send), Qt::QueuedConnection);
  }
}

core::Status WindowRegistry::emit_all(std::string_view event, std::string payload_json) {
  deliver(nullptr, to_qt(event), QString::fromStdString(payload_json), kNativeSource);
  return {};
}

core::Status WindowRegistry::emit_to(std::string_view label, std::string_view event,
                                     std::string payload_json) {
  const QString target = to_qt(label);
  deliver(&target, to_qt(event), QString::fromStdString(payload_json), kNativeSource);
  return {};
}

void WindowRegistry::relay(const QString& source, const QString* target, const QString& event,
                           const QString& payload_json) {
  deliver(target, event, payload_json, source);
}

app::commands::ProgressChannel WindowRegistry::channel(const QString& label,
                                                       const QString& channel_id) {
  QPointer<WindowRegistry> registry(this);
  return app::commands::ProgressChannel(
      [registry, label, channel_id](std::uint64_t index, std::optional<std::string> message) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [registry, label, channel_id, index, message = std::move(message)] {
              WebWindow* window = registry ? registry->find(label) : nullptr;
              if (window == nullptr) {
                return; // the window closed: its page holds no handler any more
              }
              if (message) {
                window->bridge().deliver_channel_message(channel_id, index,
                                                         QString::fromStdString(*message));
              } else {
                window->bridge().deliver_channel_end(channel_id, index);
              }
            },
            Qt::AutoConnection);
      });
}

void WindowRegistry::update_native_window_titles() {
  if (app_ == nullptr || app_->try_state() == nullptr) {
    return;
  }
  windows::update_native_window_titles(*app_, app_->state());
}

} // namespace zorlan::shell
