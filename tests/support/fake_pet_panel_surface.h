/*
 * Replaces the native pet panel with plain fields, so the code that drives the panel and its cover
 * can be tested without real windows. The surface fake stores what it is told and answers from
 * those same fields, which a test may also set directly to stage a state or a failure. Its
 * callbacks run synchronously inside the call, and nothing is locked, so use it from one thread at
 * a time. The slot at the end is a separate piece: it forwards the higher-level panel interface to
 * a target that may be absent.
 */
#pragma once

// A pet panel and snapshot cover in memory: frames, opacities and the last capture, with
// switches for the failures a desktop can produce.

#include "platform/pet_panel.h"
#include "platform/pet_panel_surface.h"

#include <functional>
#include <optional>
#include <string>

namespace zorlan::test {

// The optionals `pet` and `cover` double as existence flags: a test removes either by resetting
// it, as no method here does so.
class FakePetPanelSurface final : public platform::PetPanelSurface {
public:
  using PanelFrame = platform::PanelFrame;

  // The pet panel; none: it is gone.
  std::optional<PanelFrame> pet = PanelFrame{100, 200, 292, 380};
  // Called with every frame the panel is given, so a test can keep a fake desktop in step.
  std::function<void(const PanelFrame&)> on_frame;
  double alpha = 1;
  // Pixels per unit of the panel's frame; capture_pet() multiplies by it.
  double backing_scale = 2;
  int refreshes = 0;
  int raises = 0;
  std::function<void()> on_raise; // the panel was ordered in
  std::string lowered_below;

  std::optional<PanelFrame> cover; // the cover's frame once it exists
  double cover_alpha = 0;
  bool cover_ordered_in = false;
  // Looked at only by raise_cover(), so setting it later does not hide a cover that is already
  // shown.
  bool cover_fails_to_show = false;
  bool cover_on_other_workspace = false;

  bool capture_fails = false;
  int captures = 0;
  // This and the next field keep the values of the last successful capture; a failed one does not
  // clear them.
  std::optional<PanelFrame> captured_pet; // the pet's frame at the last capture
  double alpha_at_capture = 0;
  std::optional<PanelFrame> shown_capture;

  // What grab_pet and grab_cover answer; none: no image can be taken.
  std::optional<platform::RgbaImage> pet_image;
  std::optional<platform::RgbaImage> cover_image;
  // Counts attempts, including those that yield no image, whereas `captures` counts successes
  // only.
  int pet_grabs = 0;
  bool pet_on_other_workspace = false;

  std::optional<PanelFrame> pet_frame() override { return pet; }
  void set_pet_frame(const PanelFrame& frame) override {
    // Without a pet the frame is dropped and `on_frame` is not called. Otherwise the frame is
    // stored first, so the callback already sees it in `pet`.
    if (pet) {
      pet = frame;
      if (on_frame) {
        on_frame(frame);
      }
    }
  }
  double pet_alpha() override { return alpha; }
  void set_pet_alpha(double value) override { alpha = value; }
  double pet_backing_scale() override { return backing_scale; }
  void refresh_pet() override { ++refreshes; }
  void raise_pet() override {
    ++raises;
    if (on_raise) {
      on_raise();
    }
  }
  void lower_pet_below(std::string_view reference) override { lowered_below = reference; }

  // True only when this call created the cover. An existing cover keeps its frame, and a new one
  // is not shown until raise_cover().
  bool ensure_cover(const PanelFrame& frame) override {
    if (cover) {
      return false;
    }
    cover = frame;
    return true;
  }
  bool has_cover() override { return cover.has_value(); }
  // With the failure switch on, this also marks a cover that was showing as not ordered in.
  void raise_cover() override { cover_ordered_in = !cover_fails_to_show; }
  std::optional<PanelFrame> cover_frame() override { return cover; }
  void set_cover_frame(const PanelFrame& frame) override { cover = frame; }
  void set_cover_alpha(double value) override { cover_alpha = value; }
  bool cover_visible() override { return cover_ordered_in; }
  bool cover_on_active_workspace() override {
    return cover_ordered_in && !cover_on_other_workspace;
  }

  std::optional<platform::PhysicalSize> capture_pet() override {
    if (capture_fails || !pet) {
      return std::nullopt;
    }
    ++captures;
    captured_pet = pet;
    alpha_at_capture = alpha;
    // 292x380 at a backing scale of 2 gives 584x760 pixels; the casts drop any fraction.
    return platform::PhysicalSize{static_cast<std::uint32_t>(pet->width * backing_scale),
                                  static_cast<std::uint32_t>(pet->height * backing_scale)};
  }
  void show_capture(const PanelFrame& image_frame) override { shown_capture = image_frame; }
  std::optional<platform::RgbaImage> grab_pet() override {
    ++pet_grabs;
    // A missing pet yields no image even if the test has set one.
    return pet ? pet_image : std::nullopt;
  }
  std::optional<platform::RgbaImage> grab_cover() override {
    return cover ? cover_image : std::nullopt;
  }
  bool pet_on_active_workspace() override { return pet.has_value() && !pet_on_other_workspace; }
};

} // namespace zorlan::test

namespace zorlan::test {

// Lets a fixture hand the application a pet panel that a test builds later, over the
// fixture's own desktop. Without one it answers as a desktop without a pet panel.
class PetPanelSlot final : public platform::PetPanel {
public:
  // Not owned: reset it to null before the panel it points to is destroyed, or the next call
  // follows a dangling pointer.
  platform::PetPanel* target = nullptr;

  bool configure_frame_constraints() override {
    return target != nullptr && target->configure_frame_constraints();
  }
  bool prepare_snapshot_panel() override {
    return target != nullptr && target->prepare_snapshot_panel();
  }
  std::int64_t set_frame_from_top_left_delta(bool geometry, bool adopt, double dx, double dy,
                                             double width, double height) override {
    // The constant tells the caller that no cover could be used, as opposed to a result of a real
    // transition.
    return target == nullptr
               ? platform::kFrameCoverUnavailable
               : target->set_frame_from_top_left_delta(geometry, adopt, dx, dy, width, height);
  }
  void finish_frame_transition(std::uint64_t generation, bool geometry) override {
    if (target != nullptr) {
      target->finish_frame_transition(generation, geometry);
    }
  }
  std::int64_t begin_video_handoff(double left, double width, double height) override {
    return target == nullptr ? 0 : target->begin_video_handoff(left, width, height);
  }
  void finish_video_handoff(std::uint64_t generation) override {
    if (target != nullptr) {
      target->finish_video_handoff(generation);
    }
  }
  bool snapshot_lease_is_active(std::uint8_t owner, std::uint64_t generation) override {
    return target != nullptr && target->snapshot_lease_is_active(owner, generation);
  }
  void show_after_pending_geometry(std::function<bool()> still_wanted = {}) override {
    // Without a target the predicate is neither called nor kept, so nothing is shown later on its
    // behalf.
    if (target != nullptr) {
      target->show_after_pending_geometry(std::move(still_wanted));
    }
  }
  void show_below_window(std::string_view reference) override {
    if (target != nullptr) {
      target->show_below_window(reference);
    }
  }
  platform::StageSurfaceCapture
  stage_surface_evidence(const platform::StageFractions& stage) override {
    // An absent panel answers with default-constructed evidence, as in the next method, so callers
    // need no null check.
    return target == nullptr ? platform::StageSurfaceCapture{}
                             : target->stage_surface_evidence(stage);
  }
  platform::PetVideoHandoffSurfaceEvidence
  video_handoff_surface_evidence(std::uint64_t generation,
                                 const platform::StageFractions& stage) override {
    return target == nullptr ? platform::PetVideoHandoffSurfaceEvidence{}
                             : target->video_handoff_surface_evidence(generation, stage);
  }
  std::optional<platform::PetWindowSurfaceBoundsTrace> capture_surface_bounds() override {
    return target == nullptr ? std::nullopt : target->capture_surface_bounds();
  }
};

} // namespace zorlan::test
