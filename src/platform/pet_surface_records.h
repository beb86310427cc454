#pragma once

// What the pet panel's surface evidence answers: counts taken from images of the pet panel as
// the window server shows it, and the opaque bounds of such an image. Plain records, filled by
// the panel's lease code and turned into the pages' JSON by the pet window's commands.

#include <cstdint>
#include <optional>

namespace zorlan::platform {

// The pet's stage as fractions of the panel's frame: its left edge and width over the panel's
// width, its height over the panel's height. The stage sits on the panel's bottom edge.
struct StageFractions {
  double left = 0;
  double width = 0;
  double height = 0;
};

struct StageSurfaceCapture {
  bool capture_succeeded = false;
  bool pet_window_on_active_space = false;
  std::uint64_t sampled_pixel_count = 0;
  std::uint64_t visible_pixel_count = 0;
  friend bool operator==(const StageSurfaceCapture&, const StageSurfaceCapture&) = default;
};

struct PetVideoHandoffSurfaceEvidence {
  bool generation_active = false;
  bool pet_window_on_active_space = false;
  bool snapshot_on_active_space = false;
  bool stage_has_visible_pixels = false;
  std::uint64_t stage_visible_pixel_count = 0;
  friend bool operator==(const PetVideoHandoffSurfaceEvidence&,
                         const PetVideoHandoffSurfaceEvidence&) = default;
};

// The opaque region of a whole image, in image pixels; y is measured up from the bottom edge.
struct PetWindowSurfaceRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const PetWindowSurfaceRect&, const PetWindowSurfaceRect&) = default;
};

struct OpaqueSurfaceBounds {
  double image_width = 0;
  double image_height = 0;
  std::uint64_t opaque_pixel_count = 0;
  std::optional<PetWindowSurfaceRect> content; // none without an opaque pixel
  friend bool operator==(const OpaqueSurfaceBounds&, const OpaqueSurfaceBounds&) = default;
};

// The cover's last capture, as the lease code recorded it.
struct PetWindowTransitionSnapshotTrace {
  double backing_scale = 0;
  double frame_height = 0;
  double frame_width = 0;
  double image_height = 0;
  double image_width = 0;
  friend bool operator==(const PetWindowTransitionSnapshotTrace&,
                         const PetWindowTransitionSnapshotTrace&) = default;
};

struct PetWindowSurfaceBoundsTrace {
  OpaqueSurfaceBounds bounds;
  bool from_snapshot = false; // the cover was captured, not the pet panel
  std::optional<PetWindowTransitionSnapshotTrace> transition_snapshot;
  friend bool operator==(const PetWindowSurfaceBoundsTrace&,
                         const PetWindowSurfaceBoundsTrace&) = default;
};

} // namespace zorlan::platform
