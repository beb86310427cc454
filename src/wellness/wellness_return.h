#pragma once

// The end of a wellness break and the pet's return. A break that never showed its first frame
// ends at once; a presented one ends in two steps: the pet comes back just below the overlay,
// and the overlay goes 50 ms later, driven by the pet's page or by a fallback 6 s after the end.

#include "app/screensaver_record.h"
#include "core/result.h"
#include "wellness/overlay_context.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zorlan::wellness {

inline constexpr std::chrono::seconds kWellnessRestoreFallback{6};
inline constexpr std::chrono::milliseconds kWellnessHandoffWait{50};

using HandoffDone = std::function<void(core::Result<bool>)>;

core::Result<app::FullscreenHideOutcome> hide_wellness_generation(const OverlayContext& o,
                                                                  std::uint64_t generation);
core::Status prepare_pet_return_after_wellness(const OverlayContext& o, std::uint64_t generation);
// Answers through `done`, after the hand-off's wait when it gets that far: true when this call
// completed the pet's return, false when there was nothing to do.
void restore_pet_after_wellness(const OverlayContext& o, std::optional<std::uint64_t> generation,
                                HandoffDone done);
void complete_wellness_window_handoff(const OverlayContext& o, std::uint64_t generation,
                                      HandoffDone done);

} // namespace zorlan::wellness
