#pragma once

// What the window server really shows of the pet: counts of visible pixels inside the pet's
// stage, taken from an image of the pet panel, and the opaque bounds of such an image. The
// page asks for this evidence before it lets a snapshot cover go, since a frame it rendered
// may not be on screen yet.
//
// Images are 8-bit RGBA with premultiplied alpha, the alpha byte last, the top row first in
// memory and rows packed without padding. Frames and regions are in points with y growing
// upwards from the bottom of the desktop, as the window server reports them, so a region's
// rows are counted down from the frame's top edge.

#include "platform/pet_surface_records.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zorlan::windows {

// A pixel counts as visible (and as opaque in the bounds) from this alpha on.
inline constexpr std::uint8_t kVisibleAlphaMin = 13;
// Fewer visible pixels than this in the stage is no evidence of a drawn pet.
inline constexpr std::uint64_t kStageVisiblePixelMin = 16;

using platform::OpaqueSurfaceBounds;
using platform::PetVideoHandoffSurfaceEvidence;
using platform::PetWindowSurfaceBoundsTrace;
using platform::PetWindowSurfaceRect;
using platform::PetWindowTransitionSnapshotTrace;
using platform::StageSurfaceCapture;

struct RgbaImageView {
  std::span<const std::uint8_t> pixels;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

struct PointRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct RegionPixelCount {
  std::uint64_t sampled = 0; // pixels of the image inside the region
  std::uint64_t visible = 0; // those with an alpha of at least kVisibleAlphaMin
};

// Counts the visible pixels of `region` in an image of the window whose frame is `frame`. An
// unusable image (empty, too large, or a buffer shorter than its size says) or a frame without
// area gives zero for both; a region reaching past the image is clamped to it.
RegionPixelCount count_visible_pixels_in_window_region(const RgbaImageView& image,
                                                       const PointRect& frame,
                                                       const PointRect& region);

// A stage count taken from an image of the pet panel, which is only taken while the panel is
// on the active workspace; a region that held no pixel of the image is no capture.
StageSurfaceCapture stage_capture_from(const RegionPixelCount& count);

struct PetStageSurfaceEvidence {
  bool capture_succeeded = false;
  bool pet_window_on_active_space = false;
  bool stage_has_transparent_content = false;
  bool stage_has_visible_pixels = false;
  std::uint64_t stage_sampled_pixel_count = 0;
  std::uint64_t stage_visible_pixel_count = 0;
  bool supported = true;
  friend bool operator==(const PetStageSurfaceEvidence&, const PetStageSurfaceEvidence&) = default;
};

// Judges a capture: enough visible pixels to show a pet, and enough transparent ones (at
// least 16, and at least 5 % of the stage) to show that it is not an opaque blank.
PetStageSurfaceEvidence stage_surface_evidence(const StageSurfaceCapture& capture);
std::string to_json(const PetStageSurfaceEvidence& evidence);

std::string to_json(const PetVideoHandoffSurfaceEvidence& evidence);

// None when the image cannot be analysed (empty, too large, buffer too short).
std::optional<OpaqueSurfaceBounds> opaque_surface_bounds(const RgbaImageView& image);

std::string to_json(const PetWindowSurfaceBoundsTrace& trace);

} // namespace zorlan::windows
