/*
 * Hides frame changes of the pet panel behind a cover window that shows a picture of the pet, and
 * counts who still needs that cover. The first lease captures the pet and raises the cover; later
 * ones join it, and when the last ends the pet gets its own opacity back and the cover turns
 * transparent. A lease ends by its finish call, by a timer, or, for a hand-off, by a geometry
 * change that adopts it. Lease work runs through the main thread's call, while timers hold the
 * shared state only weakly. The evidence methods read the same state to tell whether the pet or
 * the cover is on screen.
 */
#include "windows/pet_snapshot_leases.h"

#include "windows/pet_surface_evidence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace zorlan::windows {

using platform::PanelFrame;
using platform::PetSnapshotLeaseOwner;

// Kept in a shared_ptr so that a pending timer can find out through a weak_ptr that the owner is
// gone. The panel surface and the window system are held by reference and must outlive it.
struct PetSnapshotLeases::State {
  State(platform::PetPanelSurface& panel, platform::WindowSystem& desktop)
      : surface(panel), windows(desktop) {}

  platform::PetPanelSurface& surface;
  platform::WindowSystem& windows;
  // One set of live generations per owner, indexed by the enumerator's value; a further owner
  // needs a larger array and a new bound in snapshot_lease_is_active.
  std::array<std::set<std::uint64_t>, 3> leases;
  // Shared by all owners, so two leases of different owners do not get the same number either,
  // short of a wrap.
  std::uint64_t last_generation = 0;
  // The cover has made the pet panel nearly transparent; its own alpha comes back at the end.
  bool pet_hidden = false;
  double original_alpha = 1.0;
  // Sizes of the latest capture. They are not cleared when its leases end.
  std::optional<SnapshotMetrics> metrics;
  // True only while set_frame_unconstrained is inside set_pet_frame; the grace flag outlasts that
  // call until its timer runs.
  bool constraint_bypass = false;
  bool constraint_grace = false;
  std::uint64_t constraint_generation = 0;
};

namespace {

using State = PetSnapshotLeases::State;

std::size_t index(PetSnapshotLeaseOwner owner) {
  return static_cast<std::size_t>(owner);
}

bool any_lease(const State& s) {
  return std::any_of(s.leases.begin(), s.leases.end(),
                     [](const auto& set) { return !set.empty(); });
}

bool held(const State& s, PetSnapshotLeaseOwner owner) {
  return !s.leases[index(owner)].empty();
}

std::uint64_t issue_generation(State& s) {
  s.last_generation = next_snapshot_generation(s.last_generation);
  return s.last_generation;
}

// A cover can exist and still not hide the pet, for instance on another workspace, so callers test
// this before relying on it.
bool cover_shown(State& s) {
  return s.surface.has_cover() && s.surface.cover_visible() &&
         s.surface.cover_on_active_workspace();
}

// Makes the cover ready but unseen: a new or idle one is made nearly transparent before it is
// raised, so that no stale picture flashes up. Fails when the pet has no frame or the cover does
// not become visible.
bool prepare_cover(State& s) {
  const auto pet = s.surface.pet_frame();
  if (!pet) {
    return false;
  }
  const bool created = s.surface.ensure_cover(*pet);
  // A cover that is up keeps showing its capture.
  if (created || !any_lease(s)) {
    s.surface.set_cover_alpha(kHiddenPanelAlpha);
  }
  s.surface.raise_cover();
  return s.surface.cover_visible();
}

void schedule_expiry(const std::shared_ptr<State>& state, PetSnapshotLeaseOwner owner,
                     std::uint64_t generation, std::chrono::milliseconds timeout);

void finish_lease(State& s, PetSnapshotLeaseOwner owner, std::uint64_t generation) {
  // The erase comes first, so the lease is gone even if the rest is skipped. An unknown or already
  // finished generation erases nothing and leaves the cover to its other holders.
  if (s.leases[index(owner)].erase(generation) == 0 || any_lease(s) || !s.surface.has_cover()) {
    return;
  }
  // The pet reappears before the cover fades; the other order would leave a moment with neither on
  // screen.
  if (s.pet_hidden) {
    s.surface.set_pet_alpha(s.original_alpha);
  }
  s.surface.set_cover_alpha(kHiddenPanelAlpha);
  s.pet_hidden = false;
}

// Shows the pet as it is now in the cover at `cover`, unless a cover is already up, and takes
// a lease on it. Answers the generation, or 0 when no image could be made.
std::uint64_t begin_lease(const std::shared_ptr<State>& state, PetSnapshotLeaseOwner owner,
                          std::chrono::milliseconds timeout, const PanelFrame& source,
                          const PanelFrame& cover) {
  State& s = *state;
  if (!prepare_cover(s)) {
    return 0;
  }
  // Only the first lease makes a picture. A later one keeps the picture, position and metrics
  // already there, and its source and cover arguments go unused.
  if (!any_lease(s)) {
    s.surface.set_cover_frame(cover);
    // The capture must see the pet, also when an earlier cover left it hidden.
    if (s.pet_hidden) {
      s.surface.set_pet_alpha(s.original_alpha);
    }
    const auto image = s.surface.capture_pet();
    if (s.pet_hidden) {
      s.surface.set_pet_alpha(kHiddenPanelAlpha);
    }
    // No generation has been issued yet, so a failed capture leaves no lease to clean up.
    if (!image) {
      return 0;
    }
    const double backing = s.surface.pet_backing_scale();
    // Pixels per logical unit, measured from the picture itself: one 400 pixels wide of a 200 wide
    // source gives 2, so a cover 100 wide is recorded with an image width of 200. The backing
    // scale stands in when the source has no width, which avoids dividing by zero.
    const double horizontal = source.width > 0 ? image->width / source.width : backing;
    const double vertical = source.height > 0 ? image->height / source.height : backing;
    s.metrics = SnapshotMetrics{.backing_scale = backing,
                                .frame_height = cover.height,
                                .frame_width = cover.width,
                                .image_height = cover.height * vertical,
                                .image_width = cover.width * horizontal};
    s.surface.set_cover_frame(cover);
    // The picture is placed relative to the cover so that it lies over the source on screen. With
    // a stage 40 right of and 90 below the panel's corner, the offset is (-40, -90) and the stage
    // part shows through the cover.
    s.surface.show_capture({source.x - cover.x, source.y - cover.y, source.width, source.height});
    s.surface.set_cover_alpha(1.0);
    s.surface.raise_cover();
    // While the pet is hidden its current alpha is the cover's doing; saving that as the original
    // would leave the pet hidden for good.
    if (!s.pet_hidden) {
      s.original_alpha = s.surface.pet_alpha();
    }
    // A hand-off cover shows only the stage, so the pet panel stays as it is.
    if (owner == PetSnapshotLeaseOwner::VideoHandoff) {
      s.pet_hidden = false;
      s.surface.set_pet_alpha(s.original_alpha);
    } else {
      s.pet_hidden = true;
      s.surface.set_pet_alpha(kHiddenPanelAlpha);
    }
  }
  const std::uint64_t generation = issue_generation(s);
  s.leases[index(owner)].insert(generation);
  schedule_expiry(state, owner, generation, timeout);
  return generation;
}

void schedule_expiry(const std::shared_ptr<State>& state, PetSnapshotLeaseOwner owner,
                     std::uint64_t generation, std::chrono::milliseconds timeout) {
  // The timer is not cancelled by an earlier finish; it then finds its generation gone and does
  // nothing. It is also skipped once the panel has no frame.
  state->windows.post_after(timeout, [weak = std::weak_ptr(state), owner, generation] {
    if (auto s = weak.lock(); s && s->surface.pet_frame()) {
      finish_lease(*s, owner, generation);
    }
  });
}

// Lifts the on-screen constraint for the change itself and for a grace period after it. With
// changes 5 and 6 in quick succession, the timer of 5 sees generation 6 and leaves the grace on;
// the timer of 6 ends it.
void set_frame_unconstrained(const std::shared_ptr<State>& state, const PanelFrame& frame) {
  const std::uint64_t generation = ++state->constraint_generation;
  state->constraint_grace = true;
  state->constraint_bypass = true;
  state->surface.set_pet_frame(frame);
  state->constraint_bypass = false;
  // A later change extends the grace; this timer then finds a newer generation.
  state->windows.post_after(kFrameConstraintGrace, [weak = std::weak_ptr(state), generation] {
    if (auto s = weak.lock(); s && s->constraint_generation == generation) {
      s->constraint_grace = false;
    }
  });
}

// NaN becomes the low bound. When the bounds cross, the high one wins, where std::clamp would be
// undefined: a panel 0.5 wide gives a stage 0.5 wide, not 1.
double clamp_or_low(double value, double low, double high) {
  return std::isnan(value) ? low : std::min(std::max(value, low), high);
}

// At or below this opacity the pet panel is not seen, so an image of it shows nothing.
constexpr double kUnseenAlpha = 0.01;

// The counting works in the window server's terms, y growing upwards; flipping both rectangles
// about one line keeps the stage where it is inside the frame.
PointRect upwards(const PanelFrame& frame) {
  // A frame at y 100 with height 200 becomes y -300; a stage at y 180 with height 120 ends on the
  // same lower edge and also becomes -300.
  return {frame.x, -(frame.y + frame.height), frame.width, frame.height};
}

RegionPixelCount count_stage(const platform::RgbaImage& image, const PanelFrame& frame,
                             const PanelFrame& stage) {
  return count_visible_pixels_in_window_region({image.pixels, image.width, image.height},
                                               upwards(frame), upwards(stage));
}

} // namespace

// The stage stands on the frame's lower edge and stays inside it. For a frame at (100, 50) of 400
// by 300 with left 0.25, width 0.5 and height 0.6, the result is (200, 170) of 200 by 180. A left
// of 0.9 would be cut from 360 to 200, putting x at 300.
PanelFrame stage_region(const PanelFrame& frame, const platform::StageFractions& stage) {
  const double w = frame.width;
  const double h = frame.height;
  const double rw = clamp_or_low(stage.width * w, 1, w);
  const double rh = clamp_or_low(stage.height * h, 1, h);
  return {frame.x + clamp_or_low(stage.left * w, 0, w - rw), frame.y + h - rh, rw, rh};
}

// Unsigned overflow wraps to 0, which means no lease, so the count goes on at 1.
std::uint64_t next_snapshot_generation(std::uint64_t last) {
  const std::uint64_t next = last + 1;
  return next == 0 ? 1 : next;
}

PetSnapshotLeases::PetSnapshotLeases(platform::PetPanelSurface& surface,
                                     platform::WindowSystem& windows)
    : state_(std::make_shared<State>(surface, windows)) {}

PetSnapshotLeases::~PetSnapshotLeases() = default;

bool PetSnapshotLeases::configure_frame_constraints() {
  // X11 window managers place a window when it is mapped and leave later moves alone, so there
  // is no on-screen constraint to suspend; the exemption is still tracked for the drag code.
  return true;
}

bool PetSnapshotLeases::prepare_snapshot_panel() {
  return state_->windows.main_thread().call([this] { return prepare_cover(*state_); });
}

std::int64_t PetSnapshotLeases::set_frame_from_top_left_delta(bool geometry,
                                                              bool adopt_video_handoff, double dx,
                                                              double dy, double width,
                                                              double height) {
  return state_->windows.main_thread().call([&]() -> std::int64_t {
    State& s = *state_;
    const auto owner =
        geometry ? PetSnapshotLeaseOwner::Geometry : PetSnapshotLeaseOwner::SkillMenu;
    // Checked before anything is touched, so a blocked geometry change leaves frame and leases as
    // they were. Skill-menu changes are not blocked by a hand-off.
    if (geometry && !adopt_video_handoff && held(s, PetSnapshotLeaseOwner::VideoHandoff)) {
      return platform::kFrameBlockedByVideoHandoff;
    }
    const auto old = s.surface.pet_frame();
    if (!old) {
      // The panel is gone: nothing was changed and nothing can cover it.
      return platform::kFrameCoverUnavailable;
    }
    const PanelFrame next{old->x + dx, old->y + dy, width, height};
    const bool size_changed = std::abs(width - old->width) > kFrameChangeThreshold ||
                              std::abs(height - old->height) > kFrameChangeThreshold;
    const bool frame_changes = size_changed || std::abs(dx) > kFrameChangeThreshold ||
                               std::abs(dy) > kFrameChangeThreshold;
    // Read before begin_lease, which adds a lease of its own and would make this true in any case.
    const bool held_before = any_lease(s);

    // A change within the threshold is still applied, but it is too small to be worth a capture
    // and a lease.
    if (!frame_changes) {
      s.surface.set_pet_frame(next);
      s.surface.refresh_pet();
      return platform::kFrameChangedWithoutLease;
    }
    const std::uint64_t generation =
        begin_lease(state_, owner, geometry ? kGeometryLeaseTimeout : kSkillMenuLeaseTimeout, *old,
                    size_changed ? *old : next);
    // A geometry change gives up its lease and leaves the frame alone if the cover is not really
    // on screen. A skill-menu change goes ahead even uncovered and then answers 0.
    if (geometry) {
      if (generation == 0 || !cover_shown(s)) {
        if (generation != 0) {
          finish_lease(s, owner, generation);
        }
        return platform::kFrameCoverUnavailable;
      }
      // The hand-off's cover left the pet visible, and begin_lease skipped its hiding step because
      // that cover was up, so the pet is hidden here. The geometry lease is already in its set, so
      // clearing the hand-off's set does not leave the cover without a holder.
      if (adopt_video_handoff && held(s, PetSnapshotLeaseOwner::VideoHandoff)) {
        if (!s.pet_hidden) {
          s.original_alpha = s.surface.pet_alpha();
          s.pet_hidden = true;
          s.surface.set_pet_alpha(kHiddenPanelAlpha);
        }
        // Taken over without their finish step; their timers later find nothing.
        s.leases[index(PetSnapshotLeaseOwner::VideoHandoff)].clear();
      }
    }
    // A cover that was already up follows a move; after a resize it stays where the old
    // frame was, which the page re-lays itself out behind.
    if (held_before && !size_changed) {
      if (auto cover = s.surface.cover_frame()) {
        s.surface.set_cover_frame(
            {cover->x + next.x - old->x, cover->y + next.y - old->y, cover->width, cover->height});
      }
    }
    // The frame changes only now, with the cover in place, so the page's new layout is not seen
    // half done.
    set_frame_unconstrained(state_, next);
    s.surface.refresh_pet();
    return static_cast<std::int64_t>(generation);
  });
}

void PetSnapshotLeases::finish_frame_transition(std::uint64_t generation, bool geometry) {
  state_->windows.main_thread().call([&] {
    finish_lease(*state_,
                 geometry ? PetSnapshotLeaseOwner::Geometry : PetSnapshotLeaseOwner::SkillMenu,
                 generation);
  });
}

std::int64_t PetSnapshotLeases::begin_video_handoff(double stage_left_fraction,
                                                    double stage_width_fraction,
                                                    double stage_height_fraction) {
  return state_->windows.main_thread().call([&]() -> std::int64_t {
    State& s = *state_;
    // Those leases cover the whole pet, and a hand-off needs a picture of the stage with the pet
    // left visible. An earlier hand-off is no obstacle: the new lease joins its cover.
    if (held(s, PetSnapshotLeaseOwner::SkillMenu) || held(s, PetSnapshotLeaseOwner::Geometry)) {
      return platform::kVideoHandoffRefused;
    }
    const auto frame = s.surface.pet_frame();
    if (!frame) {
      return 0;
    }
    const PanelFrame stage =
        stage_region(*frame, {stage_left_fraction, stage_width_fraction, stage_height_fraction});
    const std::uint64_t generation = begin_lease(state_, PetSnapshotLeaseOwner::VideoHandoff,
                                                 kVideoHandoffLeaseTimeout, *frame, stage);
    // A lease on a cover that cannot be seen would protect nothing, so it is returned at once and
    // the caller gets 0, as for a failed capture.
    if (generation != 0 && !cover_shown(s)) {
      finish_lease(s, PetSnapshotLeaseOwner::VideoHandoff, generation);
      return 0;
    }
    return static_cast<std::int64_t>(generation);
  });
}

void PetSnapshotLeases::finish_video_handoff(std::uint64_t generation) {
  state_->windows.main_thread().call(
      [&] { finish_lease(*state_, PetSnapshotLeaseOwner::VideoHandoff, generation); });
}

bool PetSnapshotLeases::snapshot_lease_is_active(std::uint8_t owner, std::uint64_t generation) {
  // The owner is a raw number here, so its range is tested before it indexes the array.
  return state_->windows.main_thread().call(
      [&] { return owner < 3 && generation != 0 && state_->leases[owner].contains(generation); });
}

void PetSnapshotLeases::show_after_pending_geometry(std::function<bool()> still_wanted) {
  // Queued even on the main thread, so that frame changes already queued land first.
  state_->windows.main_thread().post([weak = std::weak_ptr(state_), still_wanted] {
    // The condition is asked when the task runs, not when it is queued, so a show that was
    // withdrawn meanwhile does nothing. An empty function counts as still wanted.
    if (auto s = weak.lock(); s && (!still_wanted || still_wanted())) {
      s->surface.raise_pet();
    }
  });
}

void PetSnapshotLeases::show_below_window(std::string_view reference) {
  state_->surface.lower_pet_below(reference);
}

// Under a cover this takes at least two calls: the first makes the hidden pet opaque again beneath
// the cover and returns without counts, a later one grabs and counts the stage. The page therefore
// has to ask again.
platform::StageSurfaceCapture
PetSnapshotLeases::stage_surface_evidence(const platform::StageFractions& stage) {
  return state_->windows.main_thread().call([&] {
    State& s = *state_;
    platform::StageSurfaceCapture capture;
    capture.pet_window_on_active_space = s.surface.pet_on_active_workspace();
    const bool cover_up = s.pet_hidden && any_lease(s) && cover_shown(s);
    const bool pet_unseen = s.surface.pet_alpha() <= kUnseenAlpha;
    const auto frame = s.surface.pet_frame();
    if (!capture.pet_window_on_active_space || (pet_unseen && !cover_up) || !frame) {
      return capture;
    }
    if (cover_up && pet_unseen) {
      // The page re-renders beneath the cover, which stays on top until its lease ends.
      s.surface.raise_cover();
      // The pet_hidden flag stays set, so the next call still knows that the cover is up and
      // finish_lease still clears up.
      s.surface.set_pet_alpha(s.original_alpha);
      return capture;
    }
    const auto image = s.surface.grab_pet();
    if (!image) {
      return capture;
    }
    const RegionPixelCount count = count_stage(*image, *frame, stage_region(*frame, stage));
    capture.sampled_pixel_count = count.sampled;
    capture.visible_pixel_count = count.visible;
    // Success means that pixels were sampled, not that they were visible: an empty stage succeeds
    // with a visible count of 0.
    capture.capture_succeeded = count.sampled != 0;
    return capture;
  });
}

platform::PetVideoHandoffSurfaceEvidence
PetSnapshotLeases::video_handoff_surface_evidence(std::uint64_t generation,
                                                  const platform::StageFractions& stage) {
  return state_->windows.main_thread().call([&] {
    State& s = *state_;
    platform::PetVideoHandoffSurfaceEvidence evidence;
    // The evidence is filled in step by step, so an early return still shows which condition
    // failed: the lease, the workspace or the cover.
    evidence.generation_active =
        generation != 0 &&
        s.leases[index(PetSnapshotLeaseOwner::VideoHandoff)].contains(generation);
    if (!evidence.generation_active) {
      return evidence;
    }
    evidence.pet_window_on_active_space = s.surface.pet_on_active_workspace();
    evidence.snapshot_on_active_space = cover_shown(s);
    const auto frame = s.surface.pet_frame();
    if (!evidence.pet_window_on_active_space || !evidence.snapshot_on_active_space || !frame ||
        s.surface.pet_alpha() <= kUnseenAlpha) {
      return evidence;
    }
    if (const auto image = s.surface.grab_pet()) {
      evidence.stage_visible_pixel_count =
          count_stage(*image, *frame, stage_region(*frame, stage)).visible;
      evidence.stage_has_visible_pixels =
          evidence.stage_visible_pixel_count >= kStageVisiblePixelMin;
    }
    return evidence;
  });
}

std::optional<platform::PetWindowSurfaceBoundsTrace> PetSnapshotLeases::capture_surface_bounds() {
  return state_->windows.main_thread().call(
      [&]() -> std::optional<platform::PetWindowSurfaceBoundsTrace> {
        State& s = *state_;
        platform::PetWindowSurfaceBoundsTrace trace;
        // While a lease is held the cover is what the user sees, so its bounds are measured
        // instead of the pet's, and the capture's metrics go along with them.
        trace.from_snapshot = any_lease(s);
        const auto image = trace.from_snapshot ? s.surface.grab_cover() : s.surface.grab_pet();
        if (!image) {
          return std::nullopt;
        }
        auto bounds = opaque_surface_bounds({image->pixels, image->width, image->height});
        if (!bounds) {
          return std::nullopt;
        }
        trace.bounds = *bounds;
        if (trace.from_snapshot) {
          trace.transition_snapshot = s.metrics;
        }
        return trace;
      });
}

std::optional<SnapshotMetrics> PetSnapshotLeases::snapshot_metrics() {
  return state_->windows.main_thread().call([this] { return state_->metrics; });
}

bool PetSnapshotLeases::lease_held(PetSnapshotLeaseOwner owner) {
  return state_->windows.main_thread().call([&] { return held(*state_, owner); });
}

// Tells whether a cover has taken the pet's place, not its present opacity: stage_surface_evidence
// may already have made it opaque beneath the cover.
bool PetSnapshotLeases::pet_hidden_by_cover() {
  return state_->windows.main_thread().call([this] { return state_->pet_hidden; });
}

// A running drag monitor cancels the grace but not the bypass, so a frame change in progress stays
// exempt even during a drag.
bool PetSnapshotLeases::frame_constraint_exempt(bool drag_monitor_running) {
  return state_->windows.main_thread().call([&] {
    return state_->constraint_bypass || (state_->constraint_grace && !drag_monitor_running);
  });
}

} // namespace zorlan::windows
