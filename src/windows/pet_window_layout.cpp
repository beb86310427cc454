/*
 * Works out the pet window's size and the stage's place in it from a scale and two flags.
 * pet_window_layout does the arithmetic, pet_window_layout_for_scales picks the scale for it, and
 * current_pet_window_layout supplies both from AppState. The flags select one of three shapes, and
 * in all three the stage's bottom edge lies on the window's.
 */
#include "windows/pet_window_layout.h"

#include "app/app_state.h"

#include <algorithm>
#include <cmath>

namespace zorlan::windows {
namespace {

constexpr double kMinWindowWidth = 292;
constexpr double kSkillMenuWidthFactor = 408;
constexpr double kSkillMenuTopFactor = 340;
constexpr double kMinTutorialHeight = 214;

} // namespace

double normalize_pet_scale(double scale) {
  // The finite test comes first because std::clamp hands NaN back unchanged, and the sizes derived
  // from it would be NaN too; infinity also gives 1, not 1.8.
  return std::isfinite(scale) ? std::clamp(scale, kMinPetScale, kMaxPetScale) : 1.0;
}

double pet_stage_side(double scale) {
  return kPetStageBaseSide * normalize_pet_scale(scale);
}

PetWindowLayout pet_window_layout(double scale, bool skill_menu_open, bool skill_tutorial_open) {
  const double s = normalize_pet_scale(scale);
  const double m = kPetStageBaseSide * s;
  // Below scale 1 the stage keeps its right edge this far from the window's.
  const double inset = std::max(kPetStageBaseSide - m, 0.0) / 2;
  PetWindowLayout layout;
  layout.stage_width = m;
  layout.stage_height = m;
  if (skill_menu_open) {
    // The menu takes the room to the left of the stage and above it.
    layout.width = std::max(kSkillMenuWidthFactor * s + inset, kMinWindowWidth);
    // At scale 0.5 the open menu gives m = 146, inset = 73, width = max(277, 292) = 292, top =
    // 170, height = 316 and stage_x = 73.
    const double top = std::max(kSkillMenuTopFactor * s, kPetStageTopBand);
    layout.height = m + top;
    layout.stage_x = layout.width - inset - m;
    layout.stage_y = top;
  } else if (skill_tutorial_open) {
    layout.width = std::max(m, kMinWindowWidth);
    // The height floor matters only for a small pet: at 0.25, m is 73 and 88 + 73 = 161 rises to
    // 214, which puts the stage at y = 141.
    layout.height = std::max(kPetStageTopBand + m, kMinTutorialHeight);
    layout.stage_x = (layout.width - m) / 2;
    layout.stage_y = layout.height - m;
  } else {
    layout.width = std::max(m, kMinWindowWidth);
    layout.height = m + kPetStageTopBand;
    layout.stage_x = layout.width - inset - m;
    layout.stage_y = kPetStageTopBand;
  }
  return layout;
}

PetWindowLayout pet_window_layout_for_scales(double pet_scale, std::optional<double> tutorial_scale,
                                             bool skill_menu_open, bool skill_tutorial_open) {
  // The override applies whenever the menu is closed, even with the tutorial flag off.
  const double scale = skill_menu_open ? pet_scale : tutorial_scale.value_or(pet_scale);
  return pet_window_layout(scale, skill_menu_open, skill_tutorial_open);
}

platform::StageFractions stage_fractions(const PetWindowLayout& layout) {
  return {layout.stage_x / layout.width, layout.stage_width / layout.width,
          layout.stage_height / layout.height};
}

core::Result<PetWindowLayout> current_pet_window_layout(app::AppState& state) {
  double pet_scale = 1;
  {
    // Each lock lives in its own block, so the settings lock is gone before the tutorial scale's
    // is taken.
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    pet_scale = (*settings)->pet_scale;
  }
  std::optional<double> tutorial_scale;
  {
    auto stored = state.skill_tutorial_pet_scale.lock();
    if (!stored) {
      return core::err(core::kPoisonedLock);
    }
    tutorial_scale = **stored;
  }
  // The flags are read with no lock held; a change between the reads shows on the next call.
  const bool menu = state.skill_menu_open.load();
  const bool tutorial = state.skill_tutorial_open.load();
  return pet_window_layout_for_scales(pet_scale, tutorial_scale, menu, tutorial);
}

} // namespace zorlan::windows
