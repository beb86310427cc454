#pragma once

// Where the Ask panel goes and how large it is, as pure arithmetic on pixels and points:
// placement beside the pet, the centred fallback, the remembered size, carrying the pet after
// the panel moved, growing in place and the expanded frame. Physical values are desktop pixels
// with y downwards; roundings are half away from zero; results saturate instead of wrapping.

#include "app/settings.h"
#include "platform/geometry.h"

#include <cstdint>
#include <optional>

namespace zorlan::ask {

enum class AskPanelMode : std::uint8_t { bar, panel };

inline constexpr double kAskMinWidth = 390;
inline constexpr double kBarMinHeight = 233;
inline constexpr double kPanelMinHeight = 609;
inline constexpr platform::LogicalSize kPanelDefaultSize{440, 699};
// The remembered height leaves out the composer's part of the window.
inline constexpr double kRememberedHeightOffset = 129;
inline constexpr double kRememberedMinHeight = 480;

// "bar" or "panel".
const char* to_string(AskPanelMode mode);
platform::LogicalSize minimum_logical_size(AskPanelMode mode);

// The size a fresh presentation opens at, in points: the bar's minimum; the remembered panel
// size (grown to the minimums, the composer's 129 points added) when both its numbers are
// finite; else the panel's default.
platform::LogicalSize opening_logical_size(AskPanelMode mode,
                                           const std::optional<app::AskPanelSize>& remembered);

struct PhysicalFrame {
  platform::PhysicalPosition position;
  platform::PhysicalSize size;
  friend bool operator==(const PhysicalFrame&, const PhysicalFrame&) = default;
};

// Both sides strictly overlap.
bool overlaps(const PhysicalFrame& frame, const platform::PhysicalRect& area);

// The position pulled inside the area on each axis, pinned to its top-left side when the frame
// is larger than the area.
platform::PhysicalPosition clamp_into(const PhysicalFrame& frame,
                                      const platform::PhysicalRect& area);

// A logical size in pixels at a factor of at least 1 (each side at least 1 pixel).
platform::PhysicalSize physical_ask_size(platform::LogicalSize size, double scale_factor);

// The pet stage in pixels: its top-left and its side.
struct StagePixels {
  platform::PhysicalPosition corner;
  std::uint32_t side = 0;
};

// The pet layout's stage (points, for a window of `layout_width` × `layout_height` points)
// scaled to the pet window's real outer frame.
struct StageLayout {
  double window_width = 0;
  double window_height = 0;
  double stage_x = 0;
  double stage_y = 0;
  double stage_width = 0;
  double stage_height = 0;
};
StagePixels stage_pixels(const PhysicalFrame& pet_window, const StageLayout& layout);

// The top-left of the centred fallback: the top-left corner of a rectangle of at least
// 860 × 680 points (or the whole area when smaller) centred in the area.
platform::PhysicalPosition centred_fallback_position(const platform::PhysicalRect& area,
                                                     double scale_factor,
                                                     platform::LogicalSize opening);

// The panel's top-left beside the pet: its bottom-right corner on the stage's, pulled into the
// work area; the centred fallback when the anchored panel would not touch the area at all.
platform::PhysicalPosition anchored_ask_position(const StagePixels& stage,
                                                 platform::PhysicalSize ask_size,
                                                 const platform::PhysicalRect& area,
                                                 double scale_factor,
                                                 platform::LogicalSize opening);

// The panel size to remember from its frame size at `scale_factor`; none for the default.
std::optional<app::AskPanelSize> remembered_panel_size(platform::PhysicalSize size,
                                                       double scale_factor);

// Where the pet's stage goes when the panel's bottom-right corner moved since the placement;
// none when it moved at most one pixel on both axes.
std::optional<platform::PhysicalPosition>
carried_stage_corner(platform::PhysicalPosition anchored_stage, std::int64_t anchored_right,
                     std::int64_t anchored_bottom, const PhysicalFrame& panel);

// The frame grown to at least `target`, its bottom-right corner kept, then pulled into the
// work area when it touches it. Never shrinks.
PhysicalFrame apply_ask_panel_mode_in_place(const PhysicalFrame& frame,
                                            platform::PhysicalSize target,
                                            const std::optional<platform::PhysicalRect>& work_area);

// The panel's target size in pixels for the panel mode at a factor of at least 1.
platform::PhysicalSize panel_target_size(double scale_factor);

// The whole monitor's width, from below the top reservation (the higher of the monitor's top
// and its work area's) to the monitor's bottom edge.
PhysicalFrame expanded_frame(const platform::Monitor& monitor);

} // namespace zorlan::ask
