#pragma once

// What wellness breaks and the screensaver say about the pet window: whether it may show, must
// hide, or must stay exactly as it is while they hand the desktop over.

#include "app/owner_records.h"
#include "core/result.h"

#include <cstdint>

namespace zorlan::app {
class App;
} // namespace zorlan::app

namespace zorlan::windows {

enum class WellnessGate : std::uint8_t { Allow = 0, Hide = 1, Preserve = 2 };

// Pure; the caller holds the screensaver state's lock. `wellness_handoff` is set by the owners
// of a wellness hand-off when they decide again.
WellnessGate pet_window_wellness_gate(const app::ScreensaverState& state, bool wellness_handoff);

// The pet comes back under a wellness presentation that is still on screen.
bool pet_shows_below_screensaver(const app::ScreensaverState& state, bool wellness_handoff);

// Orders the pet panel in directly below the screensaver window, queued on the main thread.
core::Status show_pet_overlay_window_below_screensaver(const app::App& app);

} // namespace zorlan::windows
