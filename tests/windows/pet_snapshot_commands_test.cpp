// The pet page's lease, hand-off and evidence commands, through the dispatcher, over the fake
// pet panel; and the geometry release the native side sends the page.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "pet_window_fixture.h"
#include "support/log_capture.h"
#include "windows/main_window_hooks.h"
#include "windows/pet_geometry_release.h"
#include "windows/pet_snapshot_commands.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::windows {
namespace {

using app::commands::Reply;

// Stands in for the main window. Only the retry hook records anything, because the finish command
// for a video hand-off is expected to call it. The other two report no tutorial step and do
// nothing, so no tutorial state can influence a reply.
class RecordingMainWindowHooks final : public MainWindowHooks {
public:
  int geometry_close_retries = 0;
  std::optional<std::uint8_t> assistant_tutorial_step() override { return std::nullopt; }
  void interrupt_assistant_tutorial() override {}
  void retry_pending_pet_skill_tutorial_geometry_close() override { ++geometry_close_retries; }
};

// Runs the real command table and bindings over the window fixture's fake panel. The constructor
// body starts once the members below are built, so hooks_ can be bound there although it is
// declared last.
class PetSnapshotCommandsTest : public testing::Test {
protected:
  PetSnapshotCommandsTest() {
    f_.manage_with_local_pet();
    // The cover panel has to be ready before a test takes a lease, since leases show their still
    // picture on it.
    EXPECT_TRUE(f_.leases_.prepare_snapshot_panel());
    EXPECT_TRUE(bind_pet_snapshot_commands(dispatcher_, hooks_).ok());
    // The panel at backing scale 2 with 20 × 10 opaque pixels inside the stage.
    platform::RgbaImage image;
    // 584 × 760 pixels are the 292 × 380 point panel at two pixels per point.
    image.width = 584;
    image.height = 760;
    image.pixels.assign(std::size_t{584} * 760 * 4, 0);
    // The stage is the bottom 292 points, that is 584 pixel rows, so it starts at row 760 - 584 =
    // 176. Rows 500 to 509 lie well inside it, and 10 rows of 20 columns give the 200 visible
    // pixels that the evidence test expects.
    for (std::size_t y = 500; y < 510; ++y) {
      for (std::size_t x = 40; x < 60; ++x) {
        // Four bytes per pixel with alpha last. The first byte set is (500 * 584 + 40) * 4 + 3 =
        // 1168163. The colours stay 0, as visibility depends on alpha alone.
        image.pixels[(y * 584 + x) * 4 + 3] = 255;
      }
    }
    f_.surface_.pet_image = image;
  }

  // Sends one command and returns its reply synchronously. A command that never answers fails the
  // expectation here and yields a failed reply, so the test goes on without reading an empty
  // optional.
  Reply call(const char* name, const std::string& body = "{}", const char* window = "pet") {
    std::optional<Reply> reply;
    // The callback writes into a local of this call, so the reply has to arrive by the time the
    // main-thread queue below has been drained.
    dispatcher_.dispatch({name, window, body}, [&](Reply r) { reply = std::move(r); });
    f_.desktop_.manual_main_thread().run_pending();
    EXPECT_TRUE(reply.has_value()) << name;
    return reply.value_or(Reply{false, "no reply"});
  }

  // Takes a geometry lease directly from the leases, without a command, by shrinking the panel
  // without adopting a hand-off.
  std::uint64_t geometry_lease() {
    const std::int64_t answer =
        f_.leases_.set_frame_from_top_left_delta(true, false, 0, 73, 292, 234);
    // Only a positive answer is a generation. The check comes before the cast because a negative
    // answer would turn into a huge unsigned number.
    EXPECT_GT(answer, 0);
    return static_cast<std::uint64_t>(answer);
  }

  // Asks through the command, not the lease object, so the owner's spelling in JSON is tested too.
  // An owner the command does not know makes the expectation on reply.ok fail, so such names are
  // sent with call directly.
  bool active(const char* owner, std::uint64_t generation) {
    const Reply reply = call("is_pet_snapshot_lease_active", std::string(R"({"owner":")") + owner +
                                                                 R"(","generation":)" +
                                                                 std::to_string(generation) + "}");
    EXPECT_TRUE(reply.ok) << reply.json;
    return reply.json == "true";
  }

  // Declared first because dispatcher_ is built from its app and from runtime_; members are
  // initialised in declaration order and destroyed in reverse.
  test::PetWindowFixture f_;
  // Handed to the dispatcher but not run by these tests, so the replies must come from the
  // dispatch itself or from the main-thread queue.
  core::ManualExecutor runtime_;
  app::commands::Dispatcher dispatcher_{f_.app(), runtime_, app::commands::command_table()};
  RecordingMainWindowHooks hooks_;
};

std::string finish_body(std::string_view trace_id, std::uint64_t generation) {
  return std::string(R"({"traceId":")") + std::string(trace_id) + R"(","snapshotGeneration":)" +
         std::to_string(generation) + "}";
}

TEST_F(PetSnapshotCommandsTest, TraceIdsAreCheckedBeforeTheGeometryLeaseIsTouched) {
  const std::uint64_t lease = geometry_lease();
  // 64 characters is the longest id accepted; the case with one more letter fixes the limit from
  // the other side.
  const std::string longest(64, 'a');
  struct Case {
    std::string trace_id;
    bool accepted;
  };
  const Case cases[] = {
      {longest, true}, {"native-geometry-resize-7", true},
      {"a_B-9", true}, {longest + "a", false},
      {"", false},     {" ", false},
      {".", false},    {"caf\\u00e9", false},
      {"a b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace_id);
    // Another generation: an accepted trace id still leaves this lease alone.
    const Reply reply = call("finish_pet_geometry_transition", finish_body(c.trace_id, lease + 1));
    // Replies carry JSON text, so an error message is compared with its quotes included.
    EXPECT_EQ(reply, c.accepted ? (Reply{true, "null"})
                                : (Reply{false, R"("invalid pet skill menu trace id")"}));
  }
  EXPECT_TRUE(active("geometry", lease));
  // This one names the live generation, so only the trace id check stands between the call and the
  // end of the lease.
  const Reply refused = call("finish_pet_geometry_transition", finish_body("..", lease));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(active("geometry", lease)) << "a refused finish ends nothing";

  // With a valid id and the exact generation the lease ends, and as it was the last one the cover
  // is hidden with it.
  EXPECT_EQ(call("finish_pet_geometry_transition", finish_body("native-geometry-resize-1", lease)),
            (Reply{true, "null"}));
  EXPECT_FALSE(active("geometry", lease));
  EXPECT_EQ(f_.surface_.cover_alpha, kHiddenPanelAlpha);
  // Finishing again, or generation 0, answers null.
  EXPECT_EQ(call("finish_pet_geometry_transition", finish_body("x", lease)), (Reply{true, "null"}));
  EXPECT_EQ(call("finish_pet_geometry_transition", finish_body("x", 0)), (Reply{true, "null"}));
}

// A generation counts only together with its owner: the same number under another owner is
// inactive, and so are 0 and the next number.
TEST_F(PetSnapshotCommandsTest, LeasesAreLookedUpPerOwner) {
  const std::uint64_t lease = geometry_lease();
  EXPECT_TRUE(active("geometry", lease));
  EXPECT_FALSE(active("video-handoff", lease));
  EXPECT_FALSE(active("skill-menu", lease));
  EXPECT_FALSE(active("geometry", 0));
  EXPECT_FALSE(active("geometry", lease + 1));

  // An owner name outside the known set is an error, not a plain false. Only part of the message
  // is matched, leaving the rest of its wording free.
  const Reply unknown = call("is_pet_snapshot_lease_active", R"({"owner":"cover","generation":1})");
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.json.find("unknown variant `cover`"), std::string::npos) << unknown.json;
}

TEST_F(PetSnapshotCommandsTest, HandoffsShareOneCoverAndFinishingRetriesTheTutorialClose) {
  const Reply first = call("begin_pet_video_handoff_transition");
  const Reply second = call("begin_pet_video_handoff_transition");
  ASSERT_TRUE(first.ok) << first.json;
  ASSERT_TRUE(second.ok) << second.json;
  // Each begin gets its own generation, yet one capture serves both.
  EXPECT_NE(first.json, second.json);
  EXPECT_EQ(f_.surface_.captures, 1);
  EXPECT_EQ(f_.surface_.alpha, 1.0) << "a hand-off leaves the pet as it is";
  // The cover shows only the stage: the bottom 292 points of the 292 × 380 panel.
  EXPECT_EQ(f_.surface_.cover, (platform::PanelFrame{500, 388, 292, 292}));

  // The reply to begin is a bare number, so it can be spliced into the next body as it stands. The
  // second hand-off still holds the cover after this.
  EXPECT_EQ(call("finish_pet_video_handoff_transition", "{\"generation\":" + first.json + "}"),
            (Reply{true, "null"}));
  EXPECT_EQ(f_.surface_.cover_alpha, 1.0);
  EXPECT_EQ(call("finish_pet_video_handoff_transition", "{\"generation\":" + second.json + "}"),
            (Reply{true, "null"}));
  EXPECT_EQ(f_.surface_.cover_alpha, kHiddenPanelAlpha);
  // No hand-off has generation 999. The call still answers null and still retries the tutorial
  // close, which makes the count 2 + 1 = 3.
  EXPECT_EQ(call("finish_pet_video_handoff_transition", R"({"generation":999})"),
            (Reply{true, "null"}));
  EXPECT_EQ(hooks_.geometry_close_retries, 3) << "every finish retries, known generation or not";
}

TEST_F(PetSnapshotCommandsTest, AHandoffWaitsForOtherCoversAndNeedsAnImage) {
  const std::uint64_t lease = geometry_lease();
  EXPECT_EQ(call("begin_pet_video_handoff_transition"),
            (Reply{false, R"("pet video handoff is waiting for a Skill Menu snapshot release")"}));
  // Without this the next begin would be refused for the held lease and never reach the capture.
  f_.leases_.finish_frame_transition(lease, true);

  f_.surface_.capture_fails = true;
  EXPECT_EQ(call("begin_pet_video_handoff_transition"),
            (Reply{false, R"("pet video handoff snapshot capture failed")"}));
  // Capturing works again, so the failure below can come only from the cover being on another
  // workspace.
  f_.surface_.capture_fails = false;
  f_.surface_.cover_on_other_workspace = true;
  EXPECT_EQ(call("begin_pet_video_handoff_transition"),
            (Reply{false, R"("pet video handoff snapshot capture failed")"}));
  EXPECT_FALSE(f_.leases_.lease_held(platform::PetSnapshotLeaseOwner::VideoHandoff))
      << "no lease remains after a failed begin";
}

// The stage is 584 × 584 pixels, hence 341056 sampled, of which the fixture painted 200.
TEST_F(PetSnapshotCommandsTest, EvidenceCommandsAnswerInTheirForms) {
  EXPECT_EQ(call("get_pet_stage_surface_evidence"),
            (Reply{true, R"({"captureSucceeded":true,"petWindowOnActiveSpace":true,)"
                         R"("stageHasTransparentContent":true,"stageHasVisiblePixels":true,)"
                         R"("stageSampledPixelCount":341056,"stageVisiblePixelCount":200,)"
                         R"("supported":true})"}));

  // Generation 0 never names a lease, so the command refuses it instead of reporting an inactive
  // hand-off.
  EXPECT_EQ(call("get_pet_video_handoff_surface_evidence", R"({"generation":0})"),
            (Reply{false, R"("pet video handoff evidence requires an exact generation")"}));
  const Reply handoff = call("begin_pet_video_handoff_transition");
  ASSERT_TRUE(handoff.ok);
  EXPECT_EQ(call("get_pet_video_handoff_surface_evidence", "{\"generation\":" + handoff.json + "}"),
            (Reply{true, R"({"generationActive":true,"petWindowOnActiveSpace":true,)"
                         R"("snapshotOnActiveSpace":true,"stageHasVisiblePixels":true,)"
                         R"("stageVisiblePixelCount":200})"}));
  f_.leases_.finish_video_handoff(std::stoull(handoff.json));

  const Reply bounds = call("capture_pet_window_surface_bounds");
  // y is measured from the bottom edge: the painted rows end before row 510, which leaves 760 -
  // 510 = 250 rows below them.
  EXPECT_EQ(bounds, (Reply{true, R"({"content":{"height":10.0,"width":20.0,"x":40.0,"y":250.0},)"
                                 R"("imageHeight":760.0,"imageWidth":584.0,"opaquePixelCount":200,)"
                                 R"("source":"window","transitionSnapshot":null})"}))
      << bounds.json;
  // A panel that cannot be captured gives a successful null, not an error.
  f_.surface_.pet_image.reset();
  EXPECT_EQ(call("capture_pet_window_surface_bounds"), (Reply{true, "null"}));
}

TEST(PetGeometryRelease, TheEventNamesTheGenerationAndAFailedEmitIsLogged) {
  test::PetWindowFixture f;
  f.manage_with_local_pet();
  request_pet_geometry_snapshot_release(f.app(), std::nullopt);
  request_pet_geometry_snapshot_release(f.app(), 7);
  const auto events = f.emitter_.events();
  // Two requests but one event: without a generation there is nothing to release, so nothing is
  // sent.
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].label, "pet");
  EXPECT_EQ(events[0].event, "pet-window://geometry-snapshot-release");
  // The trace id is built from the generation and has a form that the finish command accepts, so
  // the page can send it straight back.
  EXPECT_EQ(events[0].payload, R"({"generation":7,"traceId":"native-geometry-resize-7"})");

  test::LogCapture log;
  // From here emits fail with this text, which must reach the log line together with the
  // generation.
  f.emitter_.fail_emits_to_windows("window closed");
  request_pet_geometry_snapshot_release(f.app(), 8);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[pet:geometry] failed to request exact snapshot release "
                                     "generation=8: window closed"});
}

} // namespace
} // namespace zorlan::windows
