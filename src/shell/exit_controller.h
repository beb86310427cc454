#pragma once

#include "app/startup/quit_sequence.h"
#include "core/timers.h"

#include <functional>
#include <memory>

namespace zorlan::app {
class App;
}

namespace zorlan::shell {

// Every way of ending the application (signals, the quit item, the quit timer) goes through
// request_exit(), which runs the quit sequence on the first request.
class ExitController {
public:
  // `request_ask_close` asks a shown Ask window to close before the application quits;
  // `stop_long_work` cancels the lanes whose work nobody will wait for.
  ExitController(app::App& app, std::function<void()> request_ask_close,
                 std::function<void()> stop_long_work);
  void request_exit(int code);

private:
  core::ThreadTimers timers_;
  app::QuitSequence quit_;
};

} // namespace zorlan::shell
