/*
 * Gathers window visibility and the pet renderer's readiness into one record and passes it to the
 * tray and the main window. Nothing is cached: ask_native_state queries afresh, and
 * refresh_ask_native_state hands that same record first to the tray, then to the page, so both are
 * given the same answer.
 */
#include "ask/ask_native_state.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/tray/ask_item.h"
#include "ask/ask_window.h"
#include "core/guarded.h"

#include <fmt/format.h>

namespace zorlan::ask {
namespace {

constexpr const char* kPetWindowLabel = "pet";

// A window that does not exist is not visible.
core::Result<bool> visible_if_present(platform::WindowSystem& windows, std::string_view label) {
  if (!windows.has_window(label)) {
    return false;
  }
  return windows.is_visible(label);
}

} // namespace

std::string to_json(const AskNativeState& state) {
  // Doubled braces print as single ones, and fmt writes a bool as true or false, which is valid
  // JSON.
  return fmt::format(R"({{"petReady":{},"askVisible":{}}})", state.pet_ready, state.ask_visible);
}

core::Result<AskNativeState> ask_native_state(app::App& app, app::AppState& state) {
  platform::WindowSystem& windows = app.window_system();
  auto pet_visible = visible_if_present(windows, kPetWindowLabel);
  if (!pet_visible) {
    return core::err(pet_visible.error());
  }
  bool presented = false;
  {
    // The enclosing block drops this guard before the Ask window is queried; only the flag leaves
    // it.
    auto readiness = state.pet_renderer_readiness.lock();
    if (!readiness) {
      return core::err(core::kPoisonedLock);
    }
    presented = (*readiness)->presented.has_value();
  }
  auto ask_visible = visible_if_present(windows, kAskWindowLabel);
  if (!ask_visible) {
    return core::err(ask_visible.error());
  }
  return AskNativeState{*pet_visible && presented, *ask_visible};
}

core::Status refresh_ask_native_state(app::App& app, app::AppState& state) {
  auto native = ask_native_state(app, state);
  if (!native) {
    return core::err(native.error());
  }
  // Failure has two levels: an error here ends the refresh, while a `tray_error` inside a
  // successful result waits until the event is sent.
  auto tray = app::tray::refresh_ask_item(state, *native);
  if (!tray) {
    return core::err(tray.error());
  }
  auto emitted = app.events().emit_to("main", kNativeStateChangedEvent, to_json(*native));
  if (tray->tray_error) {
    return core::err(*tray->tray_error);
  }
  return emitted;
}

} // namespace zorlan::ask
