/*
 * Works out where the pet's stage belongs for a skill tutorial and moves the pet window there. The
 * goal is a given anchor, the default place on another monitor or the present place, pulled in so
 * that the tutorial window fits the work area. If that changes anything, the move enters the
 * updating phase, closes the skill menu, sets the frame and stores the stage's position. The phase
 * is then finished or aborted, and the leases gathered on the way are released after success and
 * failure alike.
 */
#include "skills/pet_window/tutorial_placement.h"

#include "app/app.h"
#include "app/app_state.h"
#include "platform/coordinates.h"
#include "skills/pet_window/skill_menu.h"
#include "windows/pet_geometry_release.h"
#include "windows/pet_placement.h"
#include "windows/pet_position.h"
#include "windows/pet_resize.h"
#include "windows/pet_window_layout.h"
#include "windows/pet_window_operation.h"
#include "windows/pet_window_steps.h"
#include "windows/work_areas.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <vector>

namespace zorlan::skills {
namespace {

using platform::PhysicalPosition;
using platform::round_half_away;
using platform::saturate_i32;
using platform::saturating_add;
using platform::saturating_sub;

constexpr const char* kPet = "pet";
constexpr double kI32Max = 2147483647.0;
constexpr double kI32Min = -2147483648.0;

// R() for an unsigned length of at least one pixel.
std::uint32_t length_px(double value) {
  const double r = round_half_away(value);
  // Written as a negation so that a value that is not a number also gives 1, as does 0.4, which
  // rounds to 0.
  if (!(r >= 1)) {
    return 1;
  }
  // Compared before the cast, because converting a double beyond the target's range is undefined.
  return r >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                           : static_cast<std::uint32_t>(r);
}

// The tutorial layout's window and the stage's offsets in it, in pixels at factor `f`.
struct TutorialWindowPx {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The stage is centred across the window and ends at its bottom edge. A window of 400 by 300
// points with `s` 200 gives, at factor 2, left 200, top 200, width 800 and height 600.
TutorialWindowPx tutorial_window_px(double pet_scale, double f) {
  const windows::PetWindowLayout l = windows::pet_window_layout(pet_scale, false, true);
  const double s = l.stage_width;
  return {saturate_i32(round_half_away((l.width - s) * 0.5 * f)),
          saturate_i32(round_half_away((l.height - s) * f)), length_px(l.width * f),
          length_px(l.height * f)};
}

std::int32_t clamp_axis(std::int32_t w, std::int32_t origin, std::uint32_t area_len,
                        std::uint32_t window_len) {
  // For a window longer than the area, `last` falls back to the origin, which keeps the clamp's
  // range valid and the window's start on the area. With origin 0 and an area of 1000, a window of
  // 300 may start at 700 at the latest, one of 1200 only at 0.
  const std::int64_t last =
      std::max<std::int64_t>(std::int64_t{origin} + area_len - window_len, origin);
  // The result is `w`, the origin or a `last` below `w`, so it fits 32 bits.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(w, origin, last));
}

// Pulls a stage position in so that the tutorial window around it lies on the area; a window
// that would not overlap the area at all keeps its place.
PhysicalPosition clamp_stage_to_area(PhysicalPosition stage, const app::MonitorWorkArea& area,
                                     double pet_scale) {
  const double f = std::max(area.scale_factor, 1.0);
  const TutorialWindowPx px = tutorial_window_px(pet_scale, f);
  const std::int32_t wx = saturating_sub(stage.x, px.left);
  const std::int32_t wy = saturating_sub(stage.y, px.top);
  const std::int64_t x0 = area.x;
  const std::int64_t y0 = area.y;
  // Summed in 64 bits so that no edge wraps. A window that merely touches the area does not
  // overlap it.
  const bool overlaps = std::int64_t{wx} + px.width > x0 && x0 + area.width > wx &&
                        std::int64_t{wy} + px.height > y0 && y0 + area.height > wy;
  if (!overlaps) {
    return stage;
  }
  // The window is clamped, not the stage, and the offset is added back. With an area from 0 to
  // 1000 and a window of 800 whose stage starts 200 in, a stage at 900 means a window at 700,
  // which is pulled to 200, so the stage lands at 400.
  return {saturating_add(clamp_axis(wx, area.x, area.width, px.width), px.left),
          saturating_add(clamp_axis(wy, area.y, area.height, px.height), px.top)};
}

// The stage's offset on one axis in pixels: the offset in points scaled by the window's
// measured size, kept within 0 and the i32 maximum.
std::int32_t stage_offset_px(double offset, std::uint32_t size_px, double size_points) {
  // An offset of 50 in a layout 400 points wide, measured at 800 pixels, gives 100.
  const double v = round_half_away(offset * size_px / size_points);
  if (!(v > 0)) {
    return 0;
  }
  return static_cast<std::int32_t>(std::min(v, kI32Max));
}

// Adds the stage's offset to the window's corner. The layout comes from the state and the size
// from the window, so the result is right only while the two agree.
core::Result<PhysicalPosition> current_stage_px(const app::App& app, app::AppState& state) {
  platform::WindowSystem& windows = app.window_system();
  auto position = windows.outer_position(kPet);
  if (!position) {
    return core::err(position.error());
  }
  auto size = windows.outer_size(kPet);
  if (!size) {
    return core::err(size.error());
  }
  auto layout = windows::current_pet_window_layout(state);
  if (!layout) {
    return core::err(layout.error());
  }
  return PhysicalPosition{
      saturating_add(position->x, stage_offset_px(layout->stage_x, size->width, layout->width)),
      saturating_add(position->y, stage_offset_px(layout->stage_y, size->height, layout->height))};
}

// Matches a monitor by the bounds of its work area; the scale factor is left out.
bool same_area(const platform::Monitor& monitor, const app::MonitorWorkArea& target) {
  const app::MonitorWorkArea area = windows::work_area_of(monitor);
  return area.x == target.x && area.y == target.y && area.width == target.width &&
         area.height == target.height;
}

// Steps 9 to 13 of the move, under the updating phase; the leases it took go into `leases`.
core::Status move_frame(const app::App& app, app::AppState& state,
                        const app::MonitorWorkArea& target, PhysicalPosition stage,
                        double pet_scale, bool reveal_from_away,
                        std::vector<std::optional<std::uint64_t>>& leases,
                        std::optional<windows::StoredPetPosition>& position) {
  // Comes first because closing the menu can move the window, and the start position read below
  // must be the one after that.
  auto closed = set_pet_skill_menu_open_inner(app, state, false, std::nullopt, /*guarded=*/true,
                                              reveal_from_away);
  if (!closed) {
    return core::err(closed.error());
  }
  // Recorded at once, so that the caller can release it even if a later step fails.
  leases.push_back(*closed);

  const double s = windows::pet_stage_side(pet_scale);
  // A stage narrower than the base side is centred in the wider window: with `width` 200 and `s`
  // 150 the window starts 25 points left of the stage, which is 50 pixels at `g` 2.
  const double width = std::max(s, windows::kPetStageBaseSide);
  const double target_f = std::max(target.scale_factor, 1.0);
  // The target is the sole area offered, so any index means the stage lies on it.
  const bool on_area =
      windows::best_work_area_index_for_window({target}, stage.x, stage.y, s, s).has_value();
  const double g = on_area ? target_f : 1.0;
  const PhysicalPosition window{
      saturating_sub(stage.x, saturate_i32(round_half_away((width - s) / 2 * g))),
      saturating_sub(stage.y, saturate_i32(round_half_away(windows::kPetStageTopBand * g)))};

  platform::WindowSystem& windows = app.window_system();
  const double pet_f = windows::effective_window_scale_factor(windows, kPet);
  auto current = windows.outer_position(kPet);
  if (!current) {
    return core::err(fmt::format("pet position unavailable for guarded tutorial move: {}",
                                 current.error()));
  }
  // The start is converted to points with the window's present factor and the goal with the
  // target's, since the two monitors may differ: x 1000 is 500 points at factor 2.
  auto lease = windows::set_pet_window_layout_geometry(
      app, kPet, /*guarded=*/true, reveal_from_away, current->x / pet_f, current->y / pet_f,
      window.x / target_f, window.y / target_f, width, s + windows::kPetStageTopBand);
  if (!lease) {
    return core::err(lease.error());
  }
  leases.push_back(*lease);
  // Stored here; the write is awaited by the caller once it is off the main thread.
  auto stored = windows::store_pet_position(app, state, stage.x, stage.y);
  if (!stored) {
    return core::err(stored.error());
  }
  // Set after every step succeeded; a failed move leaves the caller's value alone.
  position = std::move(stored).value();
  return {};
}

} // namespace

// Takes the anchor's share of the viewport and applies it to the window's inner size in pixels, so
// the page's own units cancel out. Client x 300 of 600 in an inner width of 1200 that starts at
// 100 gives 0.5 * 1200 + 100 = 700 pixels, or 350 points at factor 2.
core::Result<DesktopPoint> skill_tutorial_anchor_position(const SkillTutorialAnchor& anchor,
                                                          std::int32_t inner_x,
                                                          std::int32_t inner_y,
                                                          std::uint32_t inner_width,
                                                          std::uint32_t inner_height,
                                                          double scale_factor) {
  const double cx = anchor.client_x;
  const double cy = anchor.client_y;
  const double vw = anchor.viewport_width;
  const double vh = anchor.viewport_height;
  // The viewport's edges count as inside. Its sides and the factor must be above zero because they
  // divide below.
  const bool valid = std::isfinite(cx) && std::isfinite(cy) && std::isfinite(vw) &&
                     std::isfinite(vh) && vh > 0 && vw > 0 && cx >= 0 && cx <= vw && cy >= 0 &&
                     cy <= vh && inner_width > 0 && inner_height > 0 &&
                     std::isfinite(scale_factor) && scale_factor > 0;
  if (!valid) {
    return core::err(kInvalidButtonAnchor);
  }
  const double px = inner_width * (cx / vw) + inner_x;
  const double py = inner_height * (cy / vh) + inner_y;
  // The limits apply to pixels, before the division by the factor.
  if (px > kI32Max || px < kI32Min || py > kI32Max || py < kI32Min) {
    return core::err(kAnchorOutsideDesktop);
  }
  return DesktopPoint{px / scale_factor, py / scale_factor};
}

PhysicalPosition skill_tutorial_stage_position_at_anchor(PhysicalPosition anchor,
                                                         const app::MonitorWorkArea& target,
                                                         double pet_scale) {
  const double f = std::max(target.scale_factor, 1.0);
  const std::uint32_t side = length_px(windows::pet_stage_side(pet_scale) * f);
  const std::int32_t half = saturate_i32(round_half_away(side * 0.5));
  const PhysicalPosition stage{saturating_sub(anchor.x, half), saturating_sub(anchor.y, half)};
  return clamp_stage_to_area(stage, target, pet_scale);
}

// Answers true after a move and false when the stage already stood where it belongs. After a move,
// `position` holds the stored position whose write the caller still has to await.
core::Result<bool>
move_pet_to_skill_tutorial_monitor(const app::App& app, app::AppState& state,
                                   windows::PetWindowHooks& hooks, const app::MonitorWorkArea& target,
                                   std::optional<PhysicalPosition> anchor, bool reveal_from_away,
                                   std::optional<windows::StoredPetPosition>& position) {
  auto monitor = windows::monitor_for_visible_pet_stage(app, state, kPet);
  if (!monitor) {
    return core::err(monitor.error());
  }
  // No monitor found counts as a different one, so without an anchor the pet gets the target's
  // default place.
  const bool same_monitor = *monitor && same_area(**monitor, target);
  double pet_scale = 1;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    pet_scale = (*settings)->pet_scale;
  }
  auto current = current_stage_px(app, state);
  if (!current) {
    return core::err(current.error());
  }
  const double s = windows::pet_stage_side(pet_scale);
  PhysicalPosition stage = *current;
  if (anchor) {
    stage = skill_tutorial_stage_position_at_anchor(*anchor, target, pet_scale);
  } else if (!same_monitor) {
    stage = windows::default_pet_physical_position_in_work_area(target, s, s);
  }
  // An anchored stage was pulled in already; the default and the present place are pulled in here.
  stage = clamp_stage_to_area(stage, target, pet_scale);
  // Tested before the phase is entered, so a pet that stays put also keeps its menu open.
  if (same_monitor && stage == *current) {
    return false;
  }

  if (auto entered = windows::enter_pet_window_phase(state, app::PetWindowOperationPhase::Updating);
      !entered) {
    return core::err(entered.error());
  }
  std::vector<std::optional<std::uint64_t>> leases;
  auto moved =
      move_frame(app, state, target, stage, pet_scale, reveal_from_away, leases, position);
  // A failed finish is kept here rather than returned at once, so that the leases are still
  // released.
  core::Status ended;
  if (moved) {
    if (auto pending = windows::finish_pet_window_mutation(state); !pending) {
      ended = core::err(pending.error());
    } else if (*pending) {
      windows::AppPetWindowSteps steps(app, state, hooks);
      ended = windows::run_pet_window_updates(app, state, steps, **pending, true);
    }
  } else {
    windows::abort_pet_window_mutation(state);
  }
  // Runs once the phase was finished or aborted. An entry may be empty, for instance when the menu
  // was already closed.
  for (const auto& lease : leases) {
    windows::request_pet_geometry_snapshot_release(app, lease);
  }
  if (!moved) {
    return core::err(moved.error());
  }
  // An error at this point comes after the move itself: the frame was set and `position` is
  // filled.
  if (!ended) {
    return core::err(ended.error());
  }
  return true;
}

} // namespace zorlan::skills
