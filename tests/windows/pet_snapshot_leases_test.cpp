/*
 * Drives the snapshot leases over a fake panel and a fake desktop, checking when a still picture
 * covers the pet and when it goes away. A frame change or video hand-off answers with a positive
 * generation if it took a lease, and the cover stays up while a lease is left. A lease ends when
 * it is finished with its own kind and generation, or when its time runs out. Time and the
 * main-thread queue move only when a test moves them, so expiries can be checked to the
 * millisecond.
 */
#include "support/fake_desktop.h"
#include "support/fake_pet_panel_surface.h"
#include "windows/pet_snapshot_leases.h"

#include <gtest/gtest.h>
#include <limits>

namespace zorlan::windows {
namespace {

using platform::PanelFrame;
using platform::PetSnapshotLeaseOwner;
using std::chrono::milliseconds;

// These are the owner numbers that snapshot_lease_is_active takes; 3 belongs to no owner and is
// used below as the unknown one.
constexpr std::uint8_t kSkillMenu = 0;
constexpr std::uint8_t kVideoHandoff = 1;
constexpr std::uint8_t kGeometry = 2;

// Meaningful only for a positive answer, so tests check that an answer is above 0 or compare it
// before relying on the result.
std::uint64_t as_lease(std::int64_t answer) {
  return static_cast<std::uint64_t>(answer);
}

class PetSnapshotLeasesTest : public testing::Test {
protected:
  // Every test starts with the cover ordered in but hidden over the pet at 100, 200 with size 292
  // × 380.
  PetSnapshotLeasesTest() { EXPECT_TRUE(leases_.prepare_snapshot_panel()); }

  // Lets `by` pass and runs what fell due on the main thread.
  void pass(milliseconds by) {
    // The clock goes first: expiries that fall due are queued for the main thread, and draining
    // the queue before advancing would leave them waiting.
    desktop_.timers().advance(by);
    desktop_.manual_main_thread().run_pending();
  }

  // A resize of the plain panel to 292 × 234 around its stage's centre, as a scale change does.
  std::int64_t resize(bool geometry, bool adopt = false) {
    // The 73 points follow from the sizes. If the 88 points above the stage stay, the stage
    // shrinks from 292 to 234 - 88 = 146. Its centre was at 580 - 146 = 434, and with the top at
    // 273 and the bottom at 507 it is 507 - 73 = 434 again.
    return leases_.set_frame_from_top_left_delta(geometry, adopt, 0, 73, 292, 234);
  }
  // A move by (dx, dy) at the same size.
  std::int64_t move(bool geometry, double dx, double dy) {
    // Reads the current size from the fake, so the panel must exist when this is called.
    return leases_.set_frame_from_top_left_delta(geometry, false, dx, dy, surface_.pet->width,
                                                 surface_.pet->height);
  }
  // Left edge 0, full width, and 292 of the 380 points of height, measured up from the panel's
  // bottom edge: exactly the stage of the plain panel.
  std::int64_t begin_handoff() { return leases_.begin_video_handoff(0, 1, 292.0 / 380.0); }

  bool cover_up() const { return surface_.cover_alpha == 1.0; }

  // leases_ is built from the two fakes, so they come before it and are destroyed after it.
  test::FakeDesktop desktop_;
  test::FakePetPanelSurface surface_;
  PetSnapshotLeases leases_{surface_, desktop_};
};

TEST_F(PetSnapshotLeasesTest, PreparationOrdersInAnIdleCoverOverThePet) {
  EXPECT_EQ(surface_.cover, (PanelFrame{100, 200, 292, 380}));
  EXPECT_EQ(surface_.cover_alpha, kHiddenPanelAlpha);
  EXPECT_TRUE(surface_.cover_ordered_in);

  test::FakePetPanelSurface hidden;
  hidden.cover_fails_to_show = true;
  // A second lease object with its own surface, so its failed preparation leaves the fixture's
  // cover alone.
  PetSnapshotLeases refused(hidden, desktop_);
  EXPECT_FALSE(refused.prepare_snapshot_panel());

  test::FakePetPanelSurface gone;
  gone.pet.reset();
  PetSnapshotLeases without_panel(gone, desktop_);
  EXPECT_FALSE(without_panel.prepare_snapshot_panel());
}

TEST_F(PetSnapshotLeasesTest, AResizeHidesThePetBehindAStillOfItsOldFrame) {
  // An opacity other than 1.0 shows that the finish restores the saved value and does not simply
  // make the pet opaque.
  surface_.alpha = 0.8;
  const std::int64_t generation = resize(/*geometry=*/true);
  ASSERT_GT(generation, 0);
  EXPECT_EQ(surface_.pet, (PanelFrame{100, 273, 292, 234}));
  // The picture was taken before the panel moved. A later capture would show the new layout in the
  // old frame.
  EXPECT_EQ(surface_.captured_pet, (PanelFrame{100, 200, 292, 380}));
  // The cover keeps the old frame and shows the image exactly where the pet was.
  EXPECT_EQ(surface_.cover, (PanelFrame{100, 200, 292, 380}));
  EXPECT_EQ(surface_.shown_capture, (PanelFrame{0, 0, 292, 380}));
  EXPECT_TRUE(cover_up());
  // The panel is already at its new frame, so it has to be invisible or both pictures would be
  // seen at once.
  EXPECT_EQ(surface_.alpha, kHiddenPanelAlpha);
  EXPECT_TRUE(leases_.pet_hidden_by_cover());
  EXPECT_EQ(leases_.snapshot_metrics(), (SnapshotMetrics{.backing_scale = 2,
                                                         .frame_height = 380,
                                                         .frame_width = 292,
                                                         .image_height = 760,
                                                         .image_width = 584}));
  EXPECT_GE(surface_.refreshes, 1);

  // This is the last lease, so the cover goes and the pet comes back in one step.
  leases_.finish_frame_transition(as_lease(generation), /*geometry=*/true);
  EXPECT_FALSE(leases_.snapshot_lease_is_active(kGeometry, as_lease(generation)));
  EXPECT_EQ(surface_.cover_alpha, kHiddenPanelAlpha);
  EXPECT_EQ(surface_.alpha, 0.8); // its own opacity back
  EXPECT_FALSE(leases_.pet_hidden_by_cover());
}

TEST_F(PetSnapshotLeasesTest, SecondChangeJoinsTheCoverAndItComesDownAfterTheLastLease) {
  const std::int64_t first = resize(false);
  // A change made while the cover is up takes a lease of its own but no new picture, as the pet
  // itself is hidden by now.
  const std::int64_t second = move(false, 10, 0);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, first);
  EXPECT_EQ(surface_.captures, 1);

  // One lease is left, so neither the cover nor the pet's opacity may change yet.
  leases_.finish_frame_transition(as_lease(first), false);
  EXPECT_TRUE(cover_up());
  EXPECT_EQ(surface_.alpha, kHiddenPanelAlpha);
  // Finishing again, or with the wrong kind or generation 0, changes nothing.
  leases_.finish_frame_transition(as_lease(first), false);
  // The generation is live but held by the skill menu, so finishing it as a geometry change must
  // not match.
  leases_.finish_frame_transition(as_lease(second), true);
  leases_.finish_frame_transition(0, false);
  EXPECT_TRUE(leases_.snapshot_lease_is_active(kSkillMenu, as_lease(second)));
  EXPECT_TRUE(cover_up());

  leases_.finish_frame_transition(as_lease(second), false);
  EXPECT_FALSE(cover_up());
  EXPECT_EQ(surface_.alpha, 1.0);
}

TEST_F(PetSnapshotLeasesTest, AMoveWhileCoveredTakesTheCoverAlongButAResizeLeavesIt) {
  ASSERT_GT(resize(false), 0);
  const PanelFrame cover_after_resize = *surface_.cover;
  ASSERT_GT(move(false, 30, -12), 0);
  // The cover still has the frame from before the resize, 100, 200. It shifts by the same 30 and
  // -12 to 130, 188 and keeps its size.
  EXPECT_EQ(surface_.cover, (PanelFrame{cover_after_resize.x + 30, cover_after_resize.y - 12,
                                        cover_after_resize.width, cover_after_resize.height}));
  const PanelFrame cover_after_move = *surface_.cover;
  // This call shifts by 5, 5 and also changes the size, which makes it a resize, so the cover
  // stays where it is.
  ASSERT_GT(leases_.set_frame_from_top_left_delta(false, false, 5, 5, 400, 500), 0);
  EXPECT_EQ(surface_.cover, cover_after_move);
  EXPECT_EQ(surface_.captures, 1);
}

TEST_F(PetSnapshotLeasesTest, ChangesBelowHalfAPointApplyWithoutACover) {
  // Each of the four differences is 0.4 points: both offsets, the width and the height. The frame
  // is still applied, only without a picture or a lease.
  const std::int64_t answer =
      leases_.set_frame_from_top_left_delta(true, false, 0.4, -0.4, 292.4, 379.6);
  EXPECT_EQ(answer, platform::kFrameChangedWithoutLease);
  EXPECT_EQ(surface_.pet, (PanelFrame{100.4, 199.6, 292.4, 379.6}));
  EXPECT_EQ(surface_.captures, 0);
  EXPECT_FALSE(cover_up());
}

TEST_F(PetSnapshotLeasesTest, AFailedCaptureChangesTheSkillMenuFrameButRefusesAGeometryChange) {
  surface_.capture_fails = true;
  // The skill menu prefers an uncovered change to none, so the frame moves and the answer says
  // that no lease was taken.
  EXPECT_EQ(resize(false), platform::kFrameChangedWithoutLease);
  EXPECT_EQ(surface_.pet, (PanelFrame{100, 273, 292, 234}));

  // The skill menu change moved the panel. Putting it back lets the next check prove that the
  // refused geometry change did not touch the frame.
  surface_.pet = PanelFrame{100, 200, 292, 380};
  EXPECT_EQ(resize(true), platform::kFrameCoverUnavailable);
  EXPECT_EQ(surface_.pet, (PanelFrame{100, 200, 292, 380}));
  EXPECT_FALSE(leases_.lease_held(PetSnapshotLeaseOwner::Geometry));
}

TEST_F(PetSnapshotLeasesTest, ACoverOnAnotherWorkspaceRefusesGeometryAndHandoffs) {
  surface_.cover_on_other_workspace = true;
  EXPECT_EQ(resize(true), platform::kFrameCoverUnavailable);
  EXPECT_EQ(surface_.pet, (PanelFrame{100, 200, 292, 380}));
  EXPECT_FALSE(leases_.lease_held(PetSnapshotLeaseOwner::Geometry));
  // The lease taken for the attempt was ended, so the pet is seen again.
  EXPECT_FALSE(cover_up());
  EXPECT_EQ(surface_.alpha, 1.0);

  // A hand-off whose cover cannot be shown answers 0; being held back by another lease is answered
  // with kVideoHandoffRefused.
  EXPECT_EQ(begin_handoff(), 0);
  EXPECT_FALSE(leases_.lease_held(PetSnapshotLeaseOwner::VideoHandoff));
}

TEST_F(PetSnapshotLeasesTest, AHandoffCoversOnlyTheStageAndLeavesThePetSeen) {
  surface_.pet = PanelFrame{100, 200, 400, 380};
  const std::int64_t generation = leases_.begin_video_handoff(0.1, 0.73, 292.0 / 380.0);
  ASSERT_GT(generation, 0);
  // x is 100 + 0.1 * 400 = 140, the width 0.73 * 400 = 292, and the stage's 292 points end at the
  // panel's bottom edge, 580, so y is 288.
  EXPECT_EQ(surface_.cover, (PanelFrame{140, 288, 292, 292}));
  // The whole panel was captured, so the image is shifted by 100 - 140 = -40 and 200 - 288 = -88
  // to bring the stage under the smaller cover.
  EXPECT_EQ(surface_.shown_capture, (PanelFrame{-40, -88, 400, 380}));
  EXPECT_TRUE(cover_up());
  EXPECT_EQ(surface_.alpha, 1.0);
  // The metrics describe the part the cover shows, 292 points or 584 pixels each way, not the full
  // capture.
  EXPECT_EQ(leases_.snapshot_metrics(), (SnapshotMetrics{.backing_scale = 2,
                                                         .frame_height = 292,
                                                         .frame_width = 292,
                                                         .image_height = 584,
                                                         .image_width = 584}));

  // Fractions outside the panel are pinned to it.
  leases_.finish_video_handoff(as_lease(generation));
  // A width of 5 becomes the full 400 points, which leaves no room for a left offset, so x is 100.
  // The negative height becomes one point at the bottom edge: 580 - 1 = 579.
  ASSERT_GT(leases_.begin_video_handoff(0.9, 5, -1), 0);
  EXPECT_EQ(surface_.cover, (PanelFrame{100, 579, 400, 1}));
}

TEST_F(PetSnapshotLeasesTest, HandoffsAndGeometryChangesExcludeEachOther) {
  struct Case {
    const char* name;
    bool geometry;
  };
  for (const Case c : {Case{"skill menu", false}, Case{"geometry", true}}) {
    SCOPED_TRACE(c.name);
    const std::int64_t lease = resize(c.geometry);
    ASSERT_GT(lease, 0);
    EXPECT_EQ(begin_handoff(), platform::kVideoHandoffRefused);
    // The lease has to end before the next case, or that one would start under a cover already up.
    leases_.finish_frame_transition(as_lease(lease), c.geometry);
    surface_.pet = PanelFrame{100, 200, 292, 380};
  }

  const std::int64_t handoff = begin_handoff();
  ASSERT_GT(handoff, 0);
  // Without adoption a running hand-off blocks the geometry change before the frame is touched.
  EXPECT_EQ(resize(true), platform::kFrameBlockedByVideoHandoff);
  EXPECT_EQ(surface_.pet, (PanelFrame{100, 200, 292, 380}));
  // The skill menu is not held back by a hand-off.
  const std::int64_t menu = move(false, 4, 0);
  EXPECT_GT(menu, 0);
  leases_.finish_frame_transition(as_lease(menu), false);
}

TEST_F(PetSnapshotLeasesTest, AnAdoptingGeometryChangeTakesTheHandoffOver) {
  const std::int64_t handoff = begin_handoff();
  ASSERT_GT(handoff, 0);
  EXPECT_EQ(surface_.alpha, 1.0);

  const std::int64_t geometry = resize(true, /*adopt=*/true);
  // Adoption does not reuse the hand-off's generation. The geometry change gets a newer one and
  // the old number is dead from here on.
  ASSERT_GT(geometry, handoff);
  EXPECT_FALSE(leases_.snapshot_lease_is_active(kVideoHandoff, as_lease(handoff)));
  EXPECT_EQ(surface_.alpha, kHiddenPanelAlpha);
  EXPECT_EQ(surface_.captures, 1); // the hand-off's still serves the change

  // The hand-off's own finish and time-out find nothing to end.
  leases_.finish_video_handoff(as_lease(handoff));
  // Waits out the full hand-off time, so a leftover timer of the adopted lease would have fired by
  // now.
  pass(kVideoHandoffLeaseTimeout);
  EXPECT_FALSE(cover_up()); // the geometry lease ran out long before
  EXPECT_EQ(surface_.alpha, 1.0);
}

TEST_F(PetSnapshotLeasesTest, LeasesNobodyFinishesEndByThemselves) {
  struct Case {
    const char* name;
    std::uint8_t owner;
    milliseconds timeout;
  };
  for (const Case c : {Case{"skill menu", kSkillMenu, kSkillMenuLeaseTimeout},
                       Case{"video hand-off", kVideoHandoff, kVideoHandoffLeaseTimeout},
                       Case{"geometry", kGeometry, kGeometryLeaseTimeout}}) {
    SCOPED_TRACE(c.name);
    // The resizes move the panel, so every case begins again from the same frame.
    surface_.pet = PanelFrame{100, 200, 292, 380};
    const std::int64_t generation =
        c.owner == kVideoHandoff ? begin_handoff() : resize(c.owner == kGeometry);
    ASSERT_GT(generation, 0);
    // One millisecond before the limit the lease must still be live; at the exact limit, after the
    // next step, it must be gone.
    pass(c.timeout - milliseconds(1));
    EXPECT_TRUE(leases_.snapshot_lease_is_active(c.owner, as_lease(generation)));
    EXPECT_TRUE(cover_up());
    pass(milliseconds(1));
    EXPECT_FALSE(leases_.snapshot_lease_is_active(c.owner, as_lease(generation)));
    EXPECT_FALSE(cover_up());
    EXPECT_EQ(surface_.alpha, 1.0);
  }
}

TEST_F(PetSnapshotLeasesTest, AnExpiredLeaseFinishedLateLeavesANewerCoverUp) {
  const std::int64_t old_lease = resize(false);
  pass(kSkillMenuLeaseTimeout);
  const std::int64_t new_lease = move(false, 8, 0);
  ASSERT_GT(new_lease, old_lease);
  // The old generation was ended by its time-out. Finishing it now must match nothing, since the
  // cover belongs to the newer lease.
  leases_.finish_frame_transition(as_lease(old_lease), false);
  EXPECT_TRUE(cover_up());
  EXPECT_TRUE(leases_.snapshot_lease_is_active(kSkillMenu, as_lease(new_lease)));
}

TEST_F(PetSnapshotLeasesTest, QueriesRefuseUnknownOwnersAndGenerationZero) {
  const std::int64_t generation = resize(false);
  ASSERT_GT(generation, 0);
  EXPECT_TRUE(leases_.snapshot_lease_is_active(kSkillMenu, as_lease(generation)));
  EXPECT_FALSE(leases_.snapshot_lease_is_active(kGeometry, as_lease(generation)));
  EXPECT_FALSE(leases_.snapshot_lease_is_active(3, as_lease(generation)));
  EXPECT_FALSE(leases_.snapshot_lease_is_active(kSkillMenu, 0));

  EXPECT_EQ(next_snapshot_generation(0), 1U);
  EXPECT_EQ(next_snapshot_generation(41), 42U);
  // The counter wraps from its largest value to 1 and skips 0, because 0 stands for no lease.
  EXPECT_EQ(next_snapshot_generation(std::numeric_limits<std::uint64_t>::max()), 1U);
}

TEST_F(PetSnapshotLeasesTest, AFrameChangeMayLeaveTheScreenForASecondUnlessThePetIsDragged) {
  EXPECT_FALSE(leases_.frame_constraint_exempt(false));
  // Moves the left edge to 100 - 500 = -400. The change itself starts the one-second grace.
  ASSERT_GT(move(false, -500, 0), 0);
  EXPECT_TRUE(leases_.frame_constraint_exempt(false));
  EXPECT_FALSE(leases_.frame_constraint_exempt(true));

  pass(milliseconds(600));
  // This change comes at 600 ms and moves the end of the grace from 1000 to 1600 ms. The check at
  // 1000 ms therefore still finds the exemption, and the one at 1600 ms does not.
  ASSERT_GT(move(false, -20, 0), 0); // a later change extends the grace
  pass(milliseconds(400));
  EXPECT_TRUE(leases_.frame_constraint_exempt(false));
  pass(milliseconds(600));
  EXPECT_FALSE(leases_.frame_constraint_exempt(false));
}

TEST_F(PetSnapshotLeasesTest, AnExpiryAfterThePanelWentAwayDoesNothing) {
  const std::int64_t generation = resize(true);
  ASSERT_GT(generation, 0);
  // The lease is still held when the panel disappears, so the expiry below runs with no pet to
  // restore.
  surface_.pet.reset();
  pass(kGeometryLeaseTimeout);
  // The expiry stops early and leaves its lease and the cover as they were.
  EXPECT_TRUE(leases_.snapshot_lease_is_active(kGeometry, as_lease(generation)));
  EXPECT_TRUE(cover_up());
}

TEST_F(PetSnapshotLeasesTest, ShowingAfterPendingGeometryWaitsForTheQueue) {
  leases_.show_after_pending_geometry();
  // The raise is queued behind frame changes already waiting on the main thread, so nothing may
  // happen during the call itself.
  EXPECT_EQ(surface_.raises, 0);
  desktop_.manual_main_thread().run_pending();
  EXPECT_EQ(surface_.raises, 1);

  // Lowering, in contrast, takes effect at once, without draining the queue.
  leases_.show_below_window("screensaver");
  EXPECT_EQ(surface_.lowered_below, "screensaver");
}

} // namespace
} // namespace zorlan::windows
