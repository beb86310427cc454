#pragma once

// Binds every subsystem's commands to the dispatcher, with the desktop pieces only those
// commands use.

#include "app/web/local_file_server.h"
#include "core/result.h"
#include "shell/qt_location_provider.h"
#include "shell/qt_main_thread_timers.h"

#include <memory>

namespace zorlan::shell {

class Shell;

class ShellCommandBindings {
public:
  // Made on the GUI thread, after the shell and before its first page.
  ShellCommandBindings() = default;

  // `tutorial_media` holds the folders the tutorial page loads its media from. Stops at the
  // first binding that fails, with its error.
  core::Status bind(Shell& shell, const app::web::LocalFileScope& tutorial_media);
  // The overlay's time-outs and hand-off wait run on the GUI thread. Pending ones go before the
  // runtime pool does: a pet return waiting there for its hand-off then answers at once.
  void release_overlay_timers() { overlay_timers_.reset(); }

private:
  // The desktop's location service, asked once per request on the GUI thread.
  QtLocationProvider location_provider_;
  std::unique_ptr<QtMainThreadTimers> overlay_timers_ = std::make_unique<QtMainThreadTimers>();
};

} // namespace zorlan::shell
