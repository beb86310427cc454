#include "shell/window_registry.h"

#include "app/app_state.h"
#include "shell/bridge.h"
#include "windows/window_metadata.h"

#include <QCoreApplication>
#include <QThread>
#include <array>
#include <utility>

namespace zorlan::shell {
namespace {

const QString kNativeSource = QStringLiteral("native");

// The windows whose page loads only when the window is first shown, or earlier when native code
// asks for it (ensure_page_loaded); every other window loads its page at creation. A page that is
// not there loses the events sent to it, so a window is here only when its page reads at start-up
// everything those events would have told it, and no other page relies on it being alive.
// - "ask" (hidden at start): while hidden it is sent the settings changes (the page reads the
//   settings when it starts), the main window's session broadcasts (the page asks for the
//   session when it starts) and events it does not listen to (main window presented, display
//   recovery, pet media cache and power). Nothing native waits for it before showing.
// - "screensaver" (hidden at start): its page drives every presentation and is shown only by
//   the commands it calls itself, so a first show never comes on its own. The wellness break and
//   the screensaver preview ask for its page before they announce a presentation; the page reads
//   the presentation state when it starts, so an announcement sent before it listens is not lost.
// - "main" is not: it hosts the session and the analytics for the other pages, answers the
//   quit request and tray shortcuts, and starts hidden when launched at login.
// - "pet" is not: it is shown at start when the pet is on, is sent move-in targets and geometry
//   releases it cannot read back later, and the native side waits on its stage.
constexpr std::array<std::string_view, 2> kPagesLoadedOnFirstShow = {"ask", "screensaver"};

// For tools that reach every page through DevTools, and to measure against: every window loads
// its page at creation.
constexpr const char* kLoadAllPagesVariable = "ZORLAN_LOAD_ALL_PAGES";

bool loads_page_on_first_show(const QString& label) {
  if (qEnvironmentVariable(kLoadAllPagesVariable) == QLatin1String("1")) {
    return false;
  }
  const QByteArray name = label.toUtf8();
  for (std::string_view lazy : kPagesLoadedOnFirstShow) {
    if (lazy == std::string_view(name.constData(), static_cast<std::size_t>(name.size()))) {
      return true;
    }
  }
  return false;
}

QString to_qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

WindowRegistry::~WindowRegistry() {
  // Taken out first: each deletion below reaches the `destroyed` handler of `add`.
  for (auto& [label, window] : std::exchange(windows_, {})) {
    delete window.data();
  }
}

void WindowRegistry::add(WebWindow* window) {
  const QString label = window->label();
  windows_[label] = window;
  connect(window, &QObject::destroyed, this, [this, label](QObject* gone) {
    auto found = windows_.find(label);
    if (found != windows_.end() && (found->second.isNull() || found->second.data() == gone)) {
      windows_.erase(found);
    }
  });
  if (loads_page_on_first_show(window->label())) {
    window->load_page_on_first_show();
  } else {
    window->load_page();
  }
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

app::commands::ProgressChannel::Sink WindowRegistry::channel_sink(const QString& label,
                                                                 const QString& channel_id) {
  QPointer<WindowRegistry> registry(this);
  return [registry, label, channel_id](std::uint64_t index, std::optional<std::string> message) {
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
      };
}

void WindowRegistry::update_native_window_titles() {
  if (app_ == nullptr || app_->try_state() == nullptr) {
    return;
  }
  windows::update_native_window_titles(*app_, app_->state());
}

} // namespace zorlan::shell
