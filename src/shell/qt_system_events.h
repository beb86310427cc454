#pragma once

// The desktop's system events through Qt: display changes from Qt's screens, sleep, wake and
// session locks from the message buses (session_bus_watch.h), and display sleep from the X
// server (x11_display_power.h). What the desktop lacks is simply not seen. Also the left-button
// releases over the application's own windows.

#include "platform/system_events.h"
#include "shell/session_bus_watch.h"
#include "shell/x11_display_power.h"

#include <QObject>
#include <memory>
#include <optional>

class QScreen;

namespace zorlan::shell {

class QtSystemEventSource final : public QObject, public platform::SystemEventSource {
  Q_OBJECT

public:
  // The desktop's own message buses unless others are given.
  explicit QtSystemEventSource(std::optional<MessageBuses> buses = std::nullopt);
  ~QtSystemEventSource() override;

  // On the GUI thread.
  void start(platform::SystemEventCallbacks callbacks) override;
  bool main_display_is_active() override;

  // The display arrangement changed: one code for everything Qt reports in one turn of the
  // event loop.
  void screens_changed();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void watch_screen(QScreen* screen);
  void watch_buses();
  void watch_display_sleep();
  void deliver(platform::WindowEventCode code);

  std::optional<MessageBuses> buses_;
  std::unique_ptr<SessionBusWatch> bus_watch_;
  std::unique_ptr<X11DisplaySleepWatch> display_sleep_;
  platform::SystemEventCallbacks callbacks_;
  bool started_ = false;
  bool screens_change_queued_ = false;
};

} // namespace zorlan::shell
