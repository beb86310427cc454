/*
 * Gathers screen, panel, session, sleep and mouse-release signals and hands them to the callbacks
 * given to start(). Screen and panel changes pass through screens_changed(), which folds a burst
 * into one event, while bus and display-sleep reports go straight to deliver(). A second start()
 * is ignored together with its callbacks.
 */
#include "shell/qt_system_events.h"

#include "shell/x11_work_areas.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace zorlan::shell {

QtSystemEventSource::QtSystemEventSource(std::optional<MessageBuses> buses)
    : buses_(std::move(buses)) {}

QtSystemEventSource::~QtSystemEventSource() {
  // Only start() installs the filter, so a source that was never started leaves qApp alone.
  if (started_) {
    qApp->removeEventFilter(this);
  }
}

void QtSystemEventSource::start(platform::SystemEventCallbacks callbacks) {
  if (started_) {
    return;
  }
  started_ = true;
  // Stored before anything is watched, since the watches set up below report through it.
  callbacks_ = std::move(callbacks);
  for (QScreen* screen : QGuiApplication::screens()) {
    watch_screen(screen);
  }
  connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch_screen(screen);
    screens_changed();
  });
  // The removed screen's own connections end with its QScreen, so nothing is disconnected here.
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { screens_changed(); });
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { screens_changed(); });
  // Panels that come, change or go: Qt reports them only on a desktop of one monitor.
  watch_x11_work_areas(*this, [this] { screens_changed(); });
  qApp->installEventFilter(this);
  watch_buses();
  watch_display_sleep();
}

bool QtSystemEventSource::main_display_is_active() {
  // Without an X server to ask, the display is on whenever the application runs.
  return x11_displays_awake().value_or(true);
}

void QtSystemEventSource::screens_changed() {
  if (screens_change_queued_) {
    return;
  }
  screens_change_queued_ = true;
  // If one unplugged monitor raises three signals in a row, the first queues this timer and the
  // other two return early, giving one ScreenParametersChanged.
  QTimer::singleShot(0, this, [this] {
    // Cleared before delivery, so a change caused by the callback queues another event instead of
    // being dropped.
    screens_change_queued_ = false;
    deliver(platform::WindowEventCode::ScreenParametersChanged);
  });
}

bool QtSystemEventSource::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application, so one release can pass here more than once, for the
  // native window and then for the widget under it.
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
      callbacks_.primary_button_released) {
    callbacks_.primary_button_released();
  }
  // The base class answers false, so the release still reaches its target.
  return QObject::eventFilter(watched, event);
}

void QtSystemEventSource::watch_screen(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, [this] { screens_changed(); });
  connect(screen, &QScreen::availableGeometryChanged, this, [this] { screens_changed(); });
}

void QtSystemEventSource::watch_buses() {
  bus_watch_ =
      std::make_unique<SessionBusWatch>(buses_ ? *buses_ : MessageBuses::of_desktop(),
                                        [this](platform::WindowEventCode code) { deliver(code); });
  bus_watch_->start();
}

void QtSystemEventSource::watch_display_sleep() {
  display_sleep_ = std::make_unique<X11DisplaySleepWatch>([this](bool asleep) {
    deliver(asleep ? platform::WindowEventCode::ScreensDidSleep
                   : platform::WindowEventCode::ScreensDidWake);
  });
  display_sleep_->start();
}

void QtSystemEventSource::deliver(platform::WindowEventCode code) {
  if (callbacks_.window_event) {
    callbacks_.window_event(static_cast<std::uint32_t>(code));
  }
}

} // namespace zorlan::shell
