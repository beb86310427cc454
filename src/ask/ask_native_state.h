#pragma once

// What the main window and the tray know of Ask from the native side: whether the pet is on
// screen and has drawn, and whether the Ask window shows.

#include "app/tray/tray_actions.h"
#include "core/result.h"

#include <string>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::ask {

using app::tray::AskNativeState;

inline constexpr const char* kNativeStateChangedEvent = "ask://native-state-changed";

// {"petReady":…,"askVisible":…}
std::string to_json(const AskNativeState& state);

// Reads the pet and Ask windows and the pet renderer's readiness; fails with a window query's
// error or the poisoned-lock text. Safe from any thread: no lock is held across a window call.
core::Result<AskNativeState> ask_native_state(app::App& app, app::AppState& state);

// Recomputes the record, brings the tray's Ask item up to date and sends the record to the main
// window, also when the tray failed. Fails with the state's error (nothing else happens then),
// a poisoned tray slot (before the tray or the page is touched), else the tray's error, else the
// emit's.
core::Status refresh_ask_native_state(app::App& app, app::AppState& state);

} // namespace zorlan::ask
