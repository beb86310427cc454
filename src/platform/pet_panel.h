#pragma once

// The pet panel's frame changes behind a snapshot cover, and its snapshot leases. Each user of
// the cover (the skill menu, a video hand-off, a geometry change) takes a lease named by a
// generation; the cover stays up while any lease is held. Every call runs on the main thread:
// from another thread it is carried there and the caller waits, except
// show_after_pending_geometry, which is always queued.

#include "platform/pet_surface_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zorlan::platform {

enum class PetSnapshotLeaseOwner : std::uint8_t { SkillMenu = 0, VideoHandoff = 1, Geometry = 2 };

// Answers of set_frame_from_top_left_delta besides a generation (> 0).
inline constexpr std::int64_t kFrameChangedWithoutLease = 0;
inline constexpr std::int64_t kFrameBlockedByVideoHandoff = -1;
inline constexpr std::int64_t kFrameCoverUnavailable = -2;
// Answer of begin_video_handoff when a skill-menu or geometry lease is held.
inline constexpr std::int64_t kVideoHandoffRefused = -1;

class PetPanel {
public:
  virtual ~PetPanel() = default;

  // Readies the panel for frame changes that the window manager may not pull back; false when
  // that cannot be done.
  virtual bool configure_frame_constraints() = 0;
  // Creates (once) and orders in the idle cover above the pet; answers whether it is shown.
  virtual bool prepare_snapshot_panel() = 0;

  // Moves the panel's top-left by (dx, dy) points (dy downwards) and gives it the new size.
  // `geometry` picks the geometry owner (else the skill menu's). Answers a lease generation,
  // or one of the codes above.
  virtual std::int64_t set_frame_from_top_left_delta(bool geometry, bool adopt_video_handoff,
                                                     double dx, double dy, double width,
                                                     double height) = 0;
  virtual void finish_frame_transition(std::uint64_t generation, bool geometry) = 0;

  // Covers the stage (given as fractions of the panel's frame) while the pet's video source is
  // swapped. Answers a generation, 0 (no cover) or kVideoHandoffRefused.
  virtual std::int64_t begin_video_handoff(double stage_left_fraction, double stage_width_fraction,
                                           double stage_height_fraction) = 0;
  virtual void finish_video_handoff(std::uint64_t generation) = 0;

  virtual bool snapshot_lease_is_active(std::uint8_t owner, std::uint64_t generation) = 0;

  // Orders the pet panel in once the frame changes already queued have run, if `still_wanted`
  // (when given) still says so then.
  virtual void show_after_pending_geometry(std::function<bool()> still_wanted = {}) = 0;
  // Stacks the pet panel directly below the window labelled `reference`.
  virtual void show_below_window(std::string_view reference) = 0;

  // Counts the visible pixels of the stage in an image of the pet panel as it is on screen.
  // While a cover hides the pet, the first query gives the pet its opacity back beneath the
  // cover and counts nothing, so that the next one measures what the page renders now.
  virtual StageSurfaceCapture stage_surface_evidence(const StageFractions& stage) = 0;
  // The stage's visible pixels while the video hand-off `generation` is held.
  virtual PetVideoHandoffSurfaceEvidence
  video_handoff_surface_evidence(std::uint64_t generation, const StageFractions& stage) = 0;
  // The opaque bounds of the cover while any lease is held, else of the pet panel; none when
  // no image could be taken.
  virtual std::optional<PetWindowSurfaceBoundsTrace> capture_surface_bounds() = 0;
};

} // namespace zorlan::platform
