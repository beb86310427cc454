#pragma once

// The desktop's system events through Qt: display changes from Qt's screens, sleep and wake
// from logind's PrepareForSleep, and locking from the session's Lock and Unlock signals on the
// system bus. Without a system bus (or a login session) those changes are simply not seen.
// Also the left-button releases over the application's own windows.

#include "platform/system_events.h"

#include <QObject>

class QScreen;

namespace zorlan::shell {

class QtSystemEventSource final : public QObject, public platform::SystemEventSource {
  Q_OBJECT

public:
  QtSystemEventSource();
  ~QtSystemEventSource() override;

  // On the GUI thread.
  void start(platform::SystemEventCallbacks callbacks) override;
  bool main_display_is_active() override;

  // The display arrangement changed: one code for everything Qt reports in one turn of the
  // event loop.
  void screens_changed();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
  void prepare_for_sleep(bool start);
  void session_locked();
  void session_unlocked();

private:
  void watch_screen(QScreen* screen);
  void watch_logind();
  void deliver(platform::WindowEventCode code);

  platform::SystemEventCallbacks callbacks_;
  bool started_ = false;
  bool screens_change_queued_ = false;
};

} // namespace zorlan::shell
