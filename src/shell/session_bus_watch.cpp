/*
 * Turns D-Bus signals about sleep, wake and locking into window event codes for one callback. On
 * the system bus, start sets off a chain of asynchronous calls that finds the login session,
 * subscribes to its properties and reads its LockedHint. Lock reports from signals and replies
 * pass through lock_state_, and deliver_lock sends a code only when that state flips. Sleep and
 * wake go straight to the callback.
 */
#include "shell/session_bus_watch.h"

#include "core/log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <unistd.h>

namespace zorlan::shell {
namespace {

using platform::WindowEventCode;

// The screen savers announce their state under these; KDE and others implement the freedesktop
// one, GNOME its own.
struct ScreenSaverInterface {
  const char* path;
  const char* interface;
};
constexpr ScreenSaverInterface kScreenSavers[] = {
    {"/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

QDBusMessage login_manager_call(const QString& method) {
  return QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager, method);
}

} // namespace

MessageBuses MessageBuses::of_desktop() {
  return {QDBusConnection::systemBus(), QDBusConnection::sessionBus()};
}

SessionBusWatch::SessionBusWatch(MessageBuses buses, Deliver deliver)
    : buses_(std::move(buses)), deliver_(std::move(deliver)) {}

void SessionBusWatch::start() {
  watch_logind();
  watch_screen_saver();
}

void SessionBusWatch::watch_logind() {
  QDBusConnection& bus = buses_.system;
  if (!bus.isConnected()) {
    core::log_line("window-recovery", "no system bus: sleep and wake are not observed, and session "
                                      "locks only through the screen saver");
    return;
  }
  // This subscription needs no login session, so it stands even when the lookups below fail.
  bus.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
              SLOT(prepare_for_sleep(bool)));
  // By process id first, then by the session id the environment names. Asynchronous: a login
  // manager that is slow to answer (or to start) must not hold up the windows.
  QDBusMessage by_pid = login_manager_call(QStringLiteral("GetSessionByPID"));
  // The method takes an unsigned 32-bit argument; a plain int would be sent as another D-Bus type
  // and the call would not match.
  by_pid << static_cast<quint32>(::getpid());
  ask_for_session(by_pid, [this](const QString& path) {
    if (path.isEmpty()) {
      look_up_session_by_id();
    } else {
      watch_login_session(path);
    }
  });
}

void SessionBusWatch::look_up_session_by_id() {
  const QString session_id = qEnvironmentVariable("XDG_SESSION_ID");
  // Captured by value in the callback below, which runs after this function has returned.
  const auto give_up = [] {
    core::log_line("window-recovery",
                   "no login session: session locks are seen only through the screen saver");
  };
  if (session_id.isEmpty()) {
    give_up();
    return;
  }
  QDBusMessage by_id = login_manager_call(QStringLiteral("GetSession"));
  by_id << session_id;
  ask_for_session(by_id, [this, give_up](const QString& path) {
    if (path.isEmpty()) {
      give_up();
    } else {
      watch_login_session(path);
    }
  });
}

void SessionBusWatch::ask_for_session(const QDBusMessage& call,
                                      std::function<void(const QString&)> then) {
  // A child of this object: the answer is dropped if the watch goes first.
  auto* pending = new QDBusPendingCallWatcher(buses_.system.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [then = std::move(then)](QDBusPendingCallWatcher* finished) {
            // The watcher is still emitting its signal here, so its deletion is left to the event
            // loop.
            finished->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *finished;
            // An error reply and a reply of the wrong type both become an empty path, which moves
            // the caller on to its fallback.
            then(reply.isValid() ? reply.value().path() : QString());
          });
}

void SessionBusWatch::watch_login_session(const QString& path) {
  // Subscribed before the first reading: a change while it is asked for is not lost, and
  // messages from logind arrive in the order it sent them, so the last one read is the truth.
  buses_.system.connect(kLogin1, path, kDBusProperties, QStringLiteral("PropertiesChanged"), this,
                        SLOT(login_session_properties_changed(QString, QVariantMap, QStringList)));
  // Set before the read, which uses it as the object path.
  login_session_ = path;
  read_locked_hint();
}

void SessionBusWatch::read_locked_hint() {
  QDBusMessage get = QDBusMessage::createMethodCall(kLogin1, login_session_, kDBusProperties,
                                                    QStringLiteral("Get"));
  get << kLogin1Session << kLockedHint;
  auto* pending = new QDBusPendingCallWatcher(buses_.system.asyncCall(get), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *finished;
            const QVariant hint = reply.isValid() ? reply.value().variant() : QVariant();
            // A failed call leaves an invalid QVariant, whose type is not Bool, so errors and a
            // missing property both end here. The lock state is not touched, so until a first good
            // reading the screen saver still counts.
            if (hint.metaType().id() != QMetaType::Bool) {
              core::log_line("window-recovery", "the login session has no LockedHint: session "
                                                "locks are seen only through the screen saver");
              return;
            }
            // If the screen saver reported a lock and the first hint is false, the state flips and
            // SessionUnlocked goes out. If that hint is true, the state already matches and
            // nothing is sent.
            deliver_lock(lock_state_.report_locked_hint(hint.toBool()));
          });
}

void SessionBusWatch::watch_screen_saver() {
  QDBusConnection& bus = buses_.session;
  if (!bus.isConnected()) {
    core::log_line("window-recovery", "no session bus: the screen saver's locks are not observed");
    return;
  }
  // Any sender: the screen saver may start after us, or be replaced.
  for (const ScreenSaverInterface& saver : kScreenSavers) {
    bus.connect(QString(), QString::fromLatin1(saver.path), QString::fromLatin1(saver.interface),
                QStringLiteral("ActiveChanged"), this, SLOT(screen_saver_active_changed(bool)));
  }
}

// logind sends true just before the system suspends and false after it resumes.
void SessionBusWatch::prepare_for_sleep(bool start) {
  deliver_(start ? WindowEventCode::WillSleep : WindowEventCode::DidWake);
}

void SessionBusWatch::login_session_properties_changed(const QString& interface,
                                                       const QVariantMap& changed,
                                                       const QStringList& invalidated) {
  // PropertiesChanged is shared by all interfaces of the object, and only the session's own
  // carries the hint.
  if (interface != kLogin1Session) {
    return;
  }
  if (const auto hint = changed.find(kLockedHint);
      hint != changed.end() && hint->metaType().id() == QMetaType::Bool) {
    deliver_lock(lock_state_.report_locked_hint(hint->toBool()));
  } else if (invalidated.contains(kLockedHint)) {
    // The signal can name a property as changed without sending its value, so the value has to be
    // asked for.
    read_locked_hint();
  }
}

void SessionBusWatch::screen_saver_active_changed(bool active) {
  // Once the hint is known, report_screen_saver returns false and nothing is delivered.
  deliver_lock(lock_state_.report_screen_saver(active));
}

// The report that produced `changed` has already updated the state, so locked() gives the new
// value.
void SessionBusWatch::deliver_lock(bool changed) {
  if (changed) {
    deliver_(lock_state_.locked() ? WindowEventCode::SessionLocked
                                  : WindowEventCode::SessionUnlocked);
  }
}

} // namespace zorlan::shell
