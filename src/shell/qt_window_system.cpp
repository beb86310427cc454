/*
 * Keeps the table of labelled windows and turns their Qt events into platform events for the
 * registered listeners. attach() adds an entry, filters the window's events and connects its end
 * and its page's signals; the entry goes when the widget is destroyed. Events reach eventFilter,
 * which finds the entry by widget and passes the news to deliver(). The table and the listeners
 * are touched on the GUI thread, which is why calls from elsewhere go through main_thread_.
 */
#include "shell/qt_window_system.h"

#include "shell/qt_screen_geometry.h"
#include "shell/qt_window_calls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

namespace zorlan::shell {

QtWindowSystem::QtWindowSystem() = default;

QtWindowSystem::~QtWindowSystem() = default;

void QtWindowSystem::attach(const QString& label, QWidget* window, QWebEngineView* view) {
  const std::string key = label.toStdString();
  // A label used again replaces the old entry, with close refusal, level and drawn shape back at
  // their defaults. Starting from the current ratio keeps the first event from reporting a scale
  // change that never happened.
  windows_[key] = Entry{key, window, view, window->devicePixelRatioF(), false, std::nullopt, {}};
  window->installEventFilter(this);
  connect(window, &QObject::destroyed, this, [this, key](QObject* gone) {
    // A widget announces its end before its guards clear; a newer window under the same label
    // keeps its entry.
    auto found = windows_.find(key);
    if (found != windows_.end() &&
        (found->second.window.isNull() || found->second.window.data() == gone)) {
      // Erased before the event goes out, so a listener already finds the label free and may
      // attach a new window under it.
      windows_.erase(found);
      deliver({key, platform::WindowDestroyed{}});
    }
  });
  if (view != nullptr) {
    connect(view, &QWebEngineView::loadStarted, this, [this, key] {
      deliver({key, platform::WindowPageLoadStarted{}});
    });
    connect(view, &QWebEngineView::renderProcessTerminated, this, [this, key] {
      deliver({key, platform::WindowRendererEnded{}});
    });
  }
}

QWidget* QtWindowSystem::window_of(std::string_view label) {
  Entry* entry = find(label);
  return entry == nullptr ? nullptr : entry->window.data();
}

QtWindowSystem::Entry* QtWindowSystem::find(std::string_view label) {
  auto found = windows_.find(label);
  // An entry whose widget has gone counts as missing even while it is still in the table.
  return found == windows_.end() || found->second.window.isNull() ? nullptr : &found->second;
}

QtWindowSystem::Entry* QtWindowSystem::find(const QObject* window) {
  for (auto& [label, entry] : windows_) {
    if (entry.window.data() == window) {
      return &entry;
    }
  }
  return nullptr;
}

void QtWindowSystem::deliver(const platform::WindowEvent& event) {
  // A listener may stop listening while it is called.
  const auto listeners = listeners_;
  // Called in order of registration, from the copy: a listener removed during this loop still gets
  // this one event.
  for (const auto& [id, listener] : listeners) {
    listener(event);
  }
}

void QtWindowSystem::check_ratio(Entry& entry) {
  const double ratio = entry.window->devicePixelRatioF();
  if (ratio == entry.last_ratio) {
    return;
  }
  // Stored before delivery, so an event that a listener causes in turn does not report the same
  // change again.
  entry.last_ratio = ratio;
  deliver({entry.label,
           platform::WindowScaleFactorChanged{ratio, physical_size(entry.window->size(), ratio)}});
}

bool QtWindowSystem::eventFilter(QObject* watched, QEvent* event) {
  Entry* entry = find(watched);
  if (entry == nullptr || !entry->window->isWindow()) {
    return QObject::eventFilter(watched, event);
  }
  QWidget& window = *entry->window;
  switch (event->type()) {
  case QEvent::Move:
    // First, so listeners know the new scale before they get a position measured with it.
    check_ratio(*entry);
    deliver({entry->label, platform::WindowMoved{platform::scaled_to_physical(
                               window.frameGeometry().x(), window.frameGeometry().y(),
                               scaled_screen(*window.screen()))}});
    break;
  case QEvent::Resize:
    check_ratio(*entry);
    deliver({entry->label,
             platform::WindowResized{physical_size(window.size(), window.devicePixelRatioF())}});
    break;
  case QEvent::Show:
  case QEvent::ScreenChangeInternal:
    check_ratio(*entry);
    break;
  case QEvent::Close: {
    const bool refused = entry->close_refused;
    // A listener may drop the window; the decision was taken before.
    deliver({entry->label, platform::WindowCloseRequested{}});
    if (refused) {
      // Returning true stops the event here: the widget's own close handling never runs and the
      // window stays open. Listeners have been told of the request all the same.
      event->ignore();
      return true;
    }
    break;
  }
  case QEvent::WindowActivate:
  case QEvent::WindowDeactivate:
    deliver({entry->label, platform::WindowFocusChanged{event->type() == QEvent::WindowActivate}});
    break;
  default:
    break;
  }
  return QObject::eventFilter(watched, event);
}

bool QtWindowSystem::has_window(std::string_view label) {
  return main_thread_.call([&] { return find(label) != nullptr; });
}

core::Status QtWindowSystem::destroy(std::string_view label) {
  return on_window<core::Status>(label, [&](Entry& entry) -> core::Status {
    // The window leaves the screen at once, while its label stays taken until the deferred
    // deletion has run and the destroyed handler has erased the entry.
    entry.window->hide();
    // Later, so a caller inside one of the window's own handlers never runs on a deleted object.
    entry.window->deleteLater();
    return {};
  });
}

platform::WindowEventListenerId QtWindowSystem::listen(platform::WindowEventListener listener) {
  return main_thread_.call([&] {
    // Incremented first, so ids start at 1 and 0 is never handed out.
    listeners_[++last_listener_] = std::move(listener);
    return last_listener_;
  });
}

void QtWindowSystem::unlisten(platform::WindowEventListenerId id) {
  main_thread_.call([&] { listeners_.erase(id); });
}

void QtWindowSystem::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // A timer needs a thread with an event loop, so it is started on the GUI thread. The delay
  // counts from when this posted step runs, not from the call.
  main_thread_.post([delay, task = std::move(task)]() mutable {
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(task));
  });
}

} // namespace zorlan::shell
