// The surface evidence as the lease code takes it: which image is grabbed, when a cover keeps
// the pet hidden, and what is counted of the stage.

#include "support/fake_desktop.h"
#include "support/fake_pet_panel_surface.h"
#include "windows/pet_snapshot_leases.h"

#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {

using platform::PanelFrame;
using platform::RgbaImage;
using platform::StageFractions;
using std::chrono::milliseconds;

constexpr std::uint8_t kVideoHandoff = 1;

// The plain layout at scale 1: the 292-point stage on the bottom of the 292 × 380 panel.
constexpr StageFractions kStage{0, 1, 292.0 / 380.0};

// A transparent image, top row first, with opaque blocks painted in.
struct Painter {
  RgbaImage image;
  Painter(std::uint32_t width, std::uint32_t height) {
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t{width} * height * 4, 0);
  }
  // Columns [x0, x1) of rows [y0, y1).
  Painter& block(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                 std::uint8_t alpha = 255) {
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = x0; x < x1; ++x) {
        image.pixels[(std::size_t{y} * image.width + x) * 4 + 3] = alpha;
      }
    }
    return *this;
  }
};

class PetLeaseEvidenceTest : public testing::Test {
protected:
  PetLeaseEvidenceTest() {
    EXPECT_TRUE(leases_.prepare_snapshot_panel());
    // The panel at backing scale 2: 584 × 760 pixels, the stage from row 176 down. One block
    // in the stage and one in the band above it, which is not the stage.
    surface_.pet_image = Painter(584, 760).block(100, 300, 200, 400).block(0, 0, 584, 40).image;
  }

  std::int64_t geometry_resize() {
    return leases_.set_frame_from_top_left_delta(true, false, 0, 73, 292, 234);
  }

  test::FakeDesktop desktop_;
  test::FakePetPanelSurface surface_;
  PetSnapshotLeases leases_{surface_, desktop_};
};

TEST_F(PetLeaseEvidenceTest, CountsOnlyTheStageOfThePetPanelsImage) {
  const auto capture = leases_.stage_surface_evidence(kStage);
  EXPECT_EQ(capture, (platform::StageSurfaceCapture{.capture_succeeded = true,
                                                    .pet_window_on_active_space = true,
                                                    .sampled_pixel_count = 584 * 584,
                                                    .visible_pixel_count = 100 * 100}));
  // A stage pushed past the panel's right edge is pulled back inside it.
  const auto shifted = leases_.stage_surface_evidence({0.9, 0.5, 292.0 / 380.0});
  EXPECT_EQ(shifted.sampled_pixel_count, 292U * 584U);
  EXPECT_EQ(shifted.visible_pixel_count, 0U);
}

TEST_F(PetLeaseEvidenceTest, NothingIsCountedOfAPetThatCannotBeSeen) {
  struct Case {
    const char* what;
    std::function<void(test::FakePetPanelSurface&)> arrange;
    bool on_active_space;
  };
  const Case cases[] = {
      {"on another workspace", [](auto& s) { s.pet_on_other_workspace = true; }, false},
      {"nearly transparent without a cover", [](auto& s) { s.alpha = 0.001; }, true},
      {"no image to be had", [](auto& s) { s.pet_image.reset(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakePetPanelSurface surface = surface_;
    c.arrange(surface);
    PetSnapshotLeases leases(surface, desktop_);
    const auto capture = leases.stage_surface_evidence(kStage);
    EXPECT_EQ(capture,
              (platform::StageSurfaceCapture{.pet_window_on_active_space = c.on_active_space}));
  }
}

TEST_F(PetLeaseEvidenceTest, UnderAGeometryCoverTheFirstQueryShowsThePetAndTheNextCountsIt) {
  surface_.alpha = 0.9;
  ASSERT_GT(geometry_resize(), 0);
  ASSERT_EQ(surface_.alpha, kHiddenPanelAlpha);
  const int grabs = surface_.pet_grabs;

  const auto first = leases_.stage_surface_evidence(kStage);
  EXPECT_FALSE(first.capture_succeeded);
  EXPECT_TRUE(first.pet_window_on_active_space);
  EXPECT_EQ(surface_.pet_grabs, grabs) << "nothing is grabbed while the pet is unseen";
  EXPECT_EQ(surface_.alpha, 0.9) << "the pet renders beneath the cover again";
  EXPECT_EQ(surface_.cover_alpha, 1.0) << "the cover stays up";
  EXPECT_TRUE(leases_.pet_hidden_by_cover());

  // The panel is now 292 × 234: its stage is the bottom 146 points of the resized image.
  surface_.pet_image = Painter(584, 468).block(0, 300, 30, 320).image;
  const auto second = leases_.stage_surface_evidence({0, 1, 146.0 / 234.0});
  EXPECT_TRUE(second.capture_succeeded);
  EXPECT_EQ(second.sampled_pixel_count, 584U * 292U);
  EXPECT_EQ(second.visible_pixel_count, 30U * 20U);
}

TEST_F(PetLeaseEvidenceTest, HandoffEvidenceAnswersOnlyForAHeldHandoffGeneration) {
  EXPECT_EQ(leases_.video_handoff_surface_evidence(0, kStage),
            platform::PetVideoHandoffSurfaceEvidence{});
  EXPECT_EQ(leases_.video_handoff_surface_evidence(5, kStage),
            platform::PetVideoHandoffSurfaceEvidence{});

  const std::int64_t handoff =
      leases_.begin_video_handoff(kStage.left, kStage.width, kStage.height);
  ASSERT_GT(handoff, 0);
  const auto generation = static_cast<std::uint64_t>(handoff);
  EXPECT_EQ(leases_.video_handoff_surface_evidence(generation, kStage),
            (platform::PetVideoHandoffSurfaceEvidence{.generation_active = true,
                                                      .pet_window_on_active_space = true,
                                                      .snapshot_on_active_space = true,
                                                      .stage_has_visible_pixels = true,
                                                      .stage_visible_pixel_count = 100 * 100}));

  // Fifteen visible pixels are no evidence of a drawn pet; sixteen are.
  surface_.pet_image = Painter(584, 760).block(0, 700, 15, 701).image;
  EXPECT_FALSE(leases_.video_handoff_surface_evidence(generation, kStage).stage_has_visible_pixels);
  surface_.pet_image = Painter(584, 760).block(0, 700, 16, 701).image;
  EXPECT_TRUE(leases_.video_handoff_surface_evidence(generation, kStage).stage_has_visible_pixels);

  // With the cover on another workspace the pet is not measured.
  surface_.cover_on_other_workspace = true;
  const auto elsewhere = leases_.video_handoff_surface_evidence(generation, kStage);
  EXPECT_TRUE(elsewhere.generation_active);
  EXPECT_FALSE(elsewhere.snapshot_on_active_space);
  EXPECT_EQ(elsewhere.stage_visible_pixel_count, 0U);
  surface_.cover_on_other_workspace = false;

  // An expired hand-off is only reported as not active.
  desktop_.timers().advance(kVideoHandoffLeaseTimeout);
  desktop_.manual_main_thread().run_pending();
  EXPECT_FALSE(leases_.snapshot_lease_is_active(kVideoHandoff, generation));
  EXPECT_EQ(leases_.video_handoff_surface_evidence(generation, kStage),
            platform::PetVideoHandoffSurfaceEvidence{});
}

TEST_F(PetLeaseEvidenceTest, BoundsComeFromTheCoverWhileALeaseIsHeldElseFromThePet) {
  surface_.cover_image = Painter(584, 760).block(10, 700, 20, 760).image;

  const auto window = leases_.capture_surface_bounds();
  ASSERT_TRUE(window.has_value());
  EXPECT_FALSE(window->from_snapshot);
  EXPECT_EQ(window->transition_snapshot, std::nullopt);
  EXPECT_EQ(window->bounds.opaque_pixel_count, 100U * 100U + 584U * 40U);
  EXPECT_EQ(window->bounds.content, (platform::PetWindowSurfaceRect{0, 360, 584, 400}));

  ASSERT_GT(geometry_resize(), 0);
  const auto covered = leases_.capture_surface_bounds();
  ASSERT_TRUE(covered.has_value());
  EXPECT_TRUE(covered->from_snapshot);
  EXPECT_EQ(covered->bounds.content, (platform::PetWindowSurfaceRect{10, 0, 10, 60}));
  EXPECT_EQ(covered->transition_snapshot, leases_.snapshot_metrics());
  ASSERT_TRUE(covered->transition_snapshot.has_value());
  EXPECT_EQ(covered->transition_snapshot->image_width, 584);

  // A transparent surface has no content; no image at all gives no answer.
  surface_.cover_image = Painter(584, 760).image;
  const auto empty = leases_.capture_surface_bounds();
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->bounds.opaque_pixel_count, 0U);
  EXPECT_EQ(empty->bounds.content, std::nullopt);
  surface_.cover_image.reset();
  EXPECT_EQ(leases_.capture_surface_bounds(), std::nullopt);
}

} // namespace
} // namespace zorlan::windows
