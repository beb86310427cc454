#pragma once

// The pet panel's frame changes and snapshot leases over a desktop's panel and cover. State
// lives on the main thread only; time-outs are main-thread timers that hold the state weakly,
// so one that fires after the panel's owner is gone does nothing.

#include "platform/pet_panel.h"
#include "platform/pet_panel_surface.h"
#include "platform/window_system.h"

#include <chrono>
#include <memory>
#include <optional>

namespace zorlan::windows {

// The opacity of a panel that is ordered in but not seen (the idle cover, the pet under a
// cover): never 0, so the window keeps its place and keeps rendering.
inline constexpr double kHiddenPanelAlpha = 0.001;
inline constexpr std::chrono::milliseconds kSkillMenuLeaseTimeout{750};
inline constexpr std::chrono::milliseconds kVideoHandoffLeaseTimeout{60'000};
inline constexpr std::chrono::milliseconds kGeometryLeaseTimeout{20'000};
inline constexpr std::chrono::milliseconds kFrameConstraintGrace{1'000};
// Smaller moves and size changes are no frame change at all.
inline constexpr double kFrameChangeThreshold = 0.5;

// The generation after `last`: never 0, which means "no lease" wherever one is answered.
std::uint64_t next_snapshot_generation(std::uint64_t last);

// The last capture, for the pet's surface evidence: the cover's size in points and in pixels
// of the captured image, and the pet panel's backing scale then.
using SnapshotMetrics = platform::PetWindowTransitionSnapshotTrace;

// The stage's frame inside the pet panel's `frame`, from its fractions: at least one point on
// each side, within the panel, on its bottom edge.
platform::PanelFrame stage_region(const platform::PanelFrame& frame,
                                  const platform::StageFractions& stage);

class PetSnapshotLeases final : public platform::PetPanel {
public:
  PetSnapshotLeases(platform::PetPanelSurface& surface, platform::WindowSystem& windows);
  ~PetSnapshotLeases() override;
  PetSnapshotLeases(const PetSnapshotLeases&) = delete;
  PetSnapshotLeases& operator=(const PetSnapshotLeases&) = delete;

  bool configure_frame_constraints() override;
  bool prepare_snapshot_panel() override;
  std::int64_t set_frame_from_top_left_delta(bool geometry, bool adopt_video_handoff, double dx,
                                             double dy, double width, double height) override;
  void finish_frame_transition(std::uint64_t generation, bool geometry) override;
  std::int64_t begin_video_handoff(double stage_left_fraction, double stage_width_fraction,
                                   double stage_height_fraction) override;
  void finish_video_handoff(std::uint64_t generation) override;
  bool snapshot_lease_is_active(std::uint8_t owner, std::uint64_t generation) override;
  void show_after_pending_geometry(std::function<bool()> still_wanted = {}) override;
  void show_below_window(std::string_view reference) override;
  platform::StageSurfaceCapture
  stage_surface_evidence(const platform::StageFractions& stage) override;
  platform::PetVideoHandoffSurfaceEvidence
  video_handoff_surface_evidence(std::uint64_t generation,
                                 const platform::StageFractions& stage) override;
  std::optional<platform::PetWindowSurfaceBoundsTrace> capture_surface_bounds() override;

  // What the surface evidence reads; like every call here, answered on the main thread.
  std::optional<SnapshotMetrics> snapshot_metrics();
  bool lease_held(platform::PetSnapshotLeaseOwner owner);
  bool pet_hidden_by_cover();
  // Whether the pet panel may keep a frame partly off every screen now: during a frame change
  // and for a second after it, unless the user is dragging the pet.
  bool frame_constraint_exempt(bool drag_monitor_running);

  struct State;

private:
  std::shared_ptr<State> state_;
};

} // namespace zorlan::windows
