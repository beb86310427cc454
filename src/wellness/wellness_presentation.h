#pragma once

// A wellness break from its announcement to its first visible frame: the overlay is placed on
// the pet's screen, the pet retires, the overlay shows, its page confirms the first frame. A
// break whose page does not progress in time expires.

#include "app/screensaver_record.h"
#include "core/result.h"
#include "wellness/overlay_context.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::wellness {

inline constexpr std::chrono::seconds kWellnessPrepareTimeout{15};
inline constexpr std::chrono::seconds kWellnessVisibleFrameTimeout{15};

struct WellnessAnnouncement {
  std::string event_id;
  std::string pet_id;
  std::string title;
  std::string description;
  std::vector<std::string> video_paths;
};

enum class WellnessTimeoutPhase : std::uint8_t { Preparation, VisibleFrame };

// Trimmed; `fallback` when nothing is left; at most 120 Unicode scalar values.
std::string normalize_wellness_message(std::string_view text, std::string_view fallback);

// Answers the break's generation.
core::Result<std::uint64_t> show_wellness(const OverlayContext& o, WellnessAnnouncement a);
void release_wellness_presentation(const OverlayContext& o, std::uint64_t generation);
core::Result<app::WellnessPresentOutcome> present_wellness(const OverlayContext& o,
                                                           std::uint64_t generation);
core::Result<app::WellnessVisibleFrameAckOutcome>
acknowledge_wellness_visible_frame(const OverlayContext& o, std::uint64_t generation);
// Ends a break that did not reach `phase`'s next step in time.
void expire_wellness_presentation(const OverlayContext& o, std::uint64_t generation,
                                  WellnessTimeoutPhase phase);

} // namespace zorlan::wellness
