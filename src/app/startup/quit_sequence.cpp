/*
 * Holds back the first exit request, runs the hooks, tells the pages and starts a timer whose exit
 * call comes back here and is let through.
 */
#include "app/startup/quit_sequence.h"

#include "app/app.h"
#include "app/app_state.h"

namespace zorlan::app {

QuitSequence::QuitSequence(App& app, core::Timers& timers, Hooks hooks)
    : app_(app), timers_(timers), hooks_(std::move(hooks)) {}

bool QuitSequence::on_exit_requested() {
  AppState* state = app_.try_state();
  if (state == nullptr) {
    // Nothing has started yet, so there is nothing to settle.
    return false;
  }
  // The exchange sets the flag and reads its old value in one step, so just one request can start
  // the sequence.
  if (state->quit_requested.exchange(true)) {
    return false;
  }
  if (hooks_.stop_long_work) {
    hooks_.stop_long_work();
  }
  if (hooks_.settle_heartbeat) {
    hooks_.settle_heartbeat();
  }
  if (hooks_.request_ask_close) {
    hooks_.request_ask_close();
  }
  (void)app_.events().emit_all(kQuitRequestedEvent, "null");
  // The hook is copied into the timer's callback. Unlike the other three it is called without an
  // empty check, so it must be set.
  timers_.schedule(kQuitGracePeriod, [exit = hooks_.exit] { exit(0); });
  return true;
}

} // namespace zorlan::app
