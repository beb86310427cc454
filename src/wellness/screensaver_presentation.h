#pragma once

// The ordinary screensaver: prepared by a preview, shown by its page, hidden by the page or by
// its 30-second auto-hide. The auto-hide also ends wellness breaks, through the hide of their kind.

#include "app/screensaver_record.h"
#include "core/result.h"
#include "wellness/overlay_context.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace zorlan::wellness {

inline constexpr std::chrono::seconds kScreensaverAutoHide{30};
inline constexpr std::chrono::seconds kWellnessAutoHide{90};

core::Status preview_screensaver(const OverlayContext& o);
core::Result<app::ScreensaverPresentOutcome> present_screensaver(const OverlayContext& o,
                                                                 std::uint64_t generation);
core::Result<app::FullscreenHideOutcome>
hide_ordinary_screensaver_generation(const OverlayContext& o, std::uint64_t generation);

// Hides the current presentation whatever its kind; without a generation, the current one.
core::Result<app::FullscreenHideOutcome>
hide_screensaver_generation_inner(const OverlayContext& o, std::optional<std::uint64_t> generation);

// After `delay`, hides `generation` if it is still showing. Never cancelled: a timer of an older
// generation finds another one and does nothing.
void schedule_auto_hide(const OverlayContext& o, std::uint64_t generation,
                        std::chrono::seconds delay);

// Back from "showing started" to "prepared", only if nothing overtook (generation, token).
void cancel_screensaver_presentation_state(app::ScreensaverState& s, std::uint64_t generation,
                                           std::uint64_t token);

} // namespace zorlan::wellness
