#pragma once

// The application's way out: the first exit request is held for 2 seconds while the pages
// are told ("app://quit-requested") and the heartbeat and Ask window settle; the timer's own
// exit request, or any further one, then ends the process.

#include "core/timers.h"

#include <chrono>
#include <functional>

namespace zorlan::app {

class App;

inline constexpr const char* kQuitRequestedEvent = "app://quit-requested";
inline constexpr std::chrono::milliseconds kQuitGracePeriod{2000};

class QuitSequence {
public:
  struct Hooks {
    std::function<void()> settle_heartbeat;
    std::function<void()> request_ask_close;
    // Asks the application to exit with the code; comes back here as an exit request.
    std::function<void(int)> exit;
    // Cancels transfers, waits and heavy work at once: nobody will use what they bring.
    std::function<void()> stop_long_work = nullptr;
  };

  QuitSequence(App& app, core::Timers& timers, Hooks hooks);

  // True when this exit must be prevented: the first request, which starts the sequence.
  bool on_exit_requested();

private:
  App& app_;
  core::Timers& timers_;
  Hooks hooks_;
};

} // namespace zorlan::app
