#pragma once

// Keeps the X11 desktop's work-area hints up to date. It reads them through a connection of its
// own and follows the events that can change them: the root window's hints, the windows the
// window manager lists, the struts of docks and panels, windows mapped on the root, and the
// root's size. Its event masks are its own connection's, so they never replace Qt's on the
// same windows. On the GUI thread.

#include "platform/x11_work_area_hints.h"

#include <QObject>
#include <functional>
#include <memory>

namespace zorlan::shell {

class X11WorkAreaWatcher final : public QObject {
public:
  // The watcher of the application's X display, made on first use and kept until the
  // application object goes; null when the display is not an X11 one or cannot be reached.
  static X11WorkAreaWatcher* instance();
  ~X11WorkAreaWatcher() override;

  // The hints as they stand after every event the server has sent so far.
  const platform::X11WorkAreaHints& hints();

  // `changed` runs on the GUI thread, from the event loop, after the hints changed; it stops
  // with `receiver`. Several changes in one turn of the loop make one call.
  void subscribe(QObject& receiver, std::function<void()> changed);

private:
  struct State;
  explicit X11WorkAreaWatcher(std::unique_ptr<State> state);

  // Handles what the server sent and reads the hints again where that changed them.
  void drain();
  // Reads every hint; true when they differ from the last reading.
  bool refresh();
  void notify();

  std::unique_ptr<State> state_;
};

} // namespace zorlan::shell
