#include "shell/qt_system_events.h"

#include "core/log.h"
#include "shell/x11_pointer_power.h"
#include "shell/x11_work_areas.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <unistd.h>

namespace zorlan::shell {
namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogin1Session = QStringLiteral("org.freedesktop.login1.Session");
// A login manager that does not answer must not hold up start-up for long.
constexpr int kSessionLookupTimeoutMs = 2000;

// The login session this process belongs to, asked by process id and then by the session id
// the environment names; empty when neither is known.
QString own_session_path(QDBusConnection& bus) {
  QDBusMessage by_pid = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager,
                                                       QStringLiteral("GetSessionByPID"));
  by_pid << static_cast<quint32>(::getpid());
  QDBusMessage reply = bus.call(by_pid, QDBus::Block, kSessionLookupTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
  }
  const QString session_id = qEnvironmentVariable("XDG_SESSION_ID");
  if (session_id.isEmpty()) {
    return {};
  }
  QDBusMessage by_id = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager,
                                                      QStringLiteral("GetSession"));
  by_id << session_id;
  reply = bus.call(by_id, QDBus::Block, kSessionLookupTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    return reply.arguments().constFirst().value<QDBusObjectPath>().path();
  }
  return {};
}

} // namespace

QtSystemEventSource::QtSystemEventSource() = default;

QtSystemEventSource::~QtSystemEventSource() {
  if (started_) {
    qApp->removeEventFilter(this);
  }
}

void QtSystemEventSource::start(platform::SystemEventCallbacks callbacks) {
  if (started_) {
    return;
  }
  started_ = true;
  callbacks_ = std::move(callbacks);
  for (QScreen* screen : QGuiApplication::screens()) {
    watch_screen(screen);
  }
  connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch_screen(screen);
    screens_changed();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { screens_changed(); });
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { screens_changed(); });
  // Panels that come, change or go: Qt reports them only on a desktop of one monitor.
  watch_x11_work_areas(*this, [this] { screens_changed(); });
  qApp->installEventFilter(this);
  watch_logind();
}

bool QtSystemEventSource::main_display_is_active() {
  // Without power management the display is on whenever the server runs.
  return x11_display_powered_on().value_or(true);
}

void QtSystemEventSource::screens_changed() {
  if (screens_change_queued_) {
    return;
  }
  screens_change_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    screens_change_queued_ = false;
    deliver(platform::WindowEventCode::ScreenParametersChanged);
  });
}

bool QtSystemEventSource::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
      callbacks_.primary_button_released) {
    callbacks_.primary_button_released();
  }
  return QObject::eventFilter(watched, event);
}

void QtSystemEventSource::watch_screen(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, [this] { screens_changed(); });
  connect(screen, &QScreen::availableGeometryChanged, this, [this] { screens_changed(); });
}

void QtSystemEventSource::watch_logind() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    core::log_line("window-recovery",
                   "no system bus: sleep, wake and session lock changes are not observed");
    return;
  }
  bus.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
              SLOT(prepare_for_sleep(bool)));
  const QString session = own_session_path(bus);
  if (session.isEmpty()) {
    core::log_line("window-recovery", "no login session: session lock changes are not observed");
    return;
  }
  bus.connect(kLogin1, session, kLogin1Session, QStringLiteral("Lock"), this,
              SLOT(session_locked()));
  bus.connect(kLogin1, session, kLogin1Session, QStringLiteral("Unlock"), this,
              SLOT(session_unlocked()));
}

void QtSystemEventSource::prepare_for_sleep(bool start) {
  deliver(start ? platform::WindowEventCode::WillSleep : platform::WindowEventCode::DidWake);
}

void QtSystemEventSource::session_locked() {
  deliver(platform::WindowEventCode::SessionLocked);
}

void QtSystemEventSource::session_unlocked() {
  deliver(platform::WindowEventCode::SessionUnlocked);
}

void QtSystemEventSource::deliver(platform::WindowEventCode code) {
  if (callbacks_.window_event) {
    callbacks_.window_event(static_cast<std::uint32_t>(code));
  }
}

} // namespace zorlan::shell
