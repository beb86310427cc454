/*
 * Lets the quit sequence run before the event loop is left. request_exit asks quit_ first and ends
 * the loop only when it does not hold the request back; the sequence's own exit hook returns
 * through the same method.
 */
#include "shell/exit_controller.h"

#include "diagnostics/app_heartbeat.h"

#include <QCoreApplication>

namespace zorlan::shell {

ExitController::ExitController(app::App& app, std::function<void()> request_ask_close,
                               std::function<void()> stop_long_work)
    : quit_(app, timers_,
            app::QuitSequence::Hooks{
                [&app] { diagnostics::settle_app_heartbeat_for_quit(app); },
                std::move(request_ask_close),
                [this](int code) {
                  // Queued, so the request runs from the event loop and not inside the sequence's
                  // own call.
                  QMetaObject::invokeMethod(
                      QCoreApplication::instance(), [this, code] { request_exit(code); },
                      Qt::QueuedConnection);
                },
                std::move(stop_long_work),
            }) {}

void ExitController::request_exit(int code) {
  if (quit_.on_exit_requested()) {
    return;
  }
  QCoreApplication::exit(code);
}

} // namespace zorlan::shell
