#pragma once

// Sleep, wake and session locks from the message buses: logind's PrepareForSleep and our login
// session's LockedHint (read once, then followed through PropertiesChanged) on the system bus,
// and the desktop screen saver's ActiveChanged (the freedesktop and the GNOME interface) on the
// session bus, which counts only where the login session has no hint. Every lock report goes
// through one lock state, so a lock seen by several of them is delivered once. A bus that is
// missing is logged and left out; nothing here waits for an answer from the bus.

#include "platform/system_events.h"
#include "shell/session_lock_state.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QDBusMessage;

namespace zorlan::shell {

// The login manager's names on the system bus.
inline const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
inline const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
inline const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString kLogin1Session = QStringLiteral("org.freedesktop.login1.Session");
inline const QString kLockedHint = QStringLiteral("LockedHint");
inline const QString kDBusProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The two buses to listen on; the desktop's own unless a test brings private ones.
struct MessageBuses {
  QDBusConnection system;
  QDBusConnection session;

  static MessageBuses of_desktop();
};

class SessionBusWatch final : public QObject {
  Q_OBJECT

public:
  using Deliver = std::function<void(platform::WindowEventCode)>;

  // On the GUI thread; codes are delivered there too.
  SessionBusWatch(MessageBuses buses, Deliver deliver);

  // Subscribes and returns at once; the login session is looked up in the background and its
  // locks are watched from the moment it is known.
  void start();
  // The login session whose LockedHint is followed; empty until it is known.
  const QString& login_session() const { return login_session_; }
  // True once the session's LockedHint was read: from then on only it locks and unlocks.
  bool follows_locked_hint() const { return lock_state_.follows_locked_hint(); }

private slots:
  void prepare_for_sleep(bool start);
  void login_session_properties_changed(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated);
  void screen_saver_active_changed(bool active);

private:
  void watch_logind();
  void watch_screen_saver();
  void look_up_session_by_id();
  void watch_login_session(const QString& path);
  void read_locked_hint();
  // Asks logind for a session path and hands the answer (empty on any failure) to `then`.
  void ask_for_session(const QDBusMessage& call, std::function<void(const QString&)> then);
  void deliver_lock(bool changed);

  MessageBuses buses_;
  Deliver deliver_;
  SessionLockState lock_state_;
  QString login_session_;
};

} // namespace zorlan::shell
