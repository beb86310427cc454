#pragma once

// Watches the page of every window the registry adds and reloads the pages when their renderer
// process ends (see RendererRecovery).

#include "shell/qt_main_thread_timers.h"
#include "shell/renderer_recovery.h"

#include <QObject>

namespace zorlan::shell {

class WebWindow;
class WindowRegistry;

class QtRendererRecovery final : public QObject {
public:
  // Before the registry adds its first window; on the GUI thread.
  QtRendererRecovery(WindowRegistry& windows, core::Clock& clock);

private:
  void watch(WebWindow* window);

  WindowRegistry& windows_;
  QtMainThreadTimers timers_;
  RendererRecovery recovery_;
};

} // namespace zorlan::shell
