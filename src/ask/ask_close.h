#pragma once

// The first step of the Ask close handshake: asking the Ask page to finish and close.

#include "core/result.h"

namespace zorlan::app {
class App;
}

namespace zorlan::ask {

struct AskWindowState;

inline constexpr const char* kCloseRequestedEvent = "ask://close-requested";

// Before any presentation, nothing. Otherwise sends "ask://close-requested" with the current
// presentation id to the Ask window; fails with the emit's error.
core::Status request_ask_window_close(app::App& app, AskWindowState& ask);

} // namespace zorlan::ask
