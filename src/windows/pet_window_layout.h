#pragma once

// The pet window's size and the square stage inside it, in logical points, from the pet scale
// and whether the skill menu or the skill tutorial shapes the window.

#include "core/result.h"
#include "platform/pet_surface_records.h"

#include <optional>

namespace zorlan::app {
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

inline constexpr double kPetStageBaseSide = 292;
inline constexpr double kPetStageTopBand = 88;
inline constexpr double kMinPetScale = 0.25;
inline constexpr double kMaxPetScale = 1.8;

struct PetWindowLayout {
  double width = 0;
  double height = 0;
  double stage_x = 0; // from the window's left edge
  double stage_y = 0; // from the window's top edge
  double stage_width = 0;
  double stage_height = 0; // always stage_width
  friend bool operator==(const PetWindowLayout&, const PetWindowLayout&) = default;
};

// 1 when not finite, else kept within [0.25, 1.8].
double normalize_pet_scale(double scale);
// The stage's side at a scale: 292 × the normalised scale.
double pet_stage_side(double scale);

// The layout at `scale` (normalised here); the skill menu wins when both flags are set.
PetWindowLayout pet_window_layout(double scale, bool skill_menu_open, bool skill_tutorial_open);

// The layout for these flags with each layout at its own scale: the skill menu always at the
// pet's scale; the tutorial and plain layouts at the tutorial's override while one is kept.
PetWindowLayout pet_window_layout_for_scales(double pet_scale, std::optional<double> tutorial_scale,
                                             bool skill_menu_open, bool skill_tutorial_open);

// Where the stage lies in the window, as the pet panel's evidence and hand-off take it.
platform::StageFractions stage_fractions(const PetWindowLayout& layout);

// The layout in force, scaled as pet_window_layout_for_scales chooses. Fails only with the
// poisoned-lock text.
core::Result<PetWindowLayout> current_pet_window_layout(app::AppState& state);

} // namespace zorlan::windows
