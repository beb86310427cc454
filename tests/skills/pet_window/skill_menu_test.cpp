// The skill menu's flag, the resize around the stage, the anchor that puts the stage back, the
// cover's release and the trace lines.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/tracing.h"
#include "skills/pet_window/pet_skill_commands.h"
#include "skills/pet_window/skill_menu.h"
#include "support/dispatch_reply.h"
#include "support/log_capture.h"
#include "windows/pet_geometry_release.h"
#include "windows/pet_window_fixture.h"
#include "windows/pet_window_layout.h"
#include "windows/pet_window_operation.h"
#include "windows/state_helpers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::skills {
namespace {

using platform::PhysicalPosition;

// The owner number under which these tests look up the lease behind a returned generation.
constexpr std::uint8_t kSkillMenuOwner = 0;

class SkillMenuTest : public test::PetWindowFixture, public testing::Test {
protected:
  // The trace lines are what these tests read.
  SkillMenuTest() { core::set_tracing(true); }
  // Switches tracing off again, so the setting does not carry over to tests that run after this
  // one.
  ~SkillMenuTest() override { core::set_tracing(false); }

  // The pet at (500, 300) on one 1920 × 1080 screen, in the layout the flags give at `scale`.
  app::AppState& state_at(double scale, bool menu_open = false) {
    app::AppState& s = manage_with_local_pet();
    s.settings.lock().value()->pet_scale = scale;
    // Sets the flag directly, without the command, so the window must be given the matching size
    // by hand. That is why the fixture's own pet window is removed and added again below.
    s.skill_menu_open = menu_open;
    const auto layout = windows::pet_window_layout(scale, menu_open, false);
    desktop_.remove_window("pet");
    add_pet(500, 300, layout.width, layout.height, 1);
    desktop_.window("pet").visible = true;
    return s;
  }
  // The user moved the window: the desktop and the panel agree on the new place.
  void move_pet(std::int32_t x, std::int32_t y) {
    desktop_.window("pet").position = {x, y};
    surface_.pet->x = x;
    surface_.pet->y = y;
  }
  core::Result<std::optional<std::uint64_t>> set_open(bool open,
                                                      std::optional<std::string> trace = {}) {
    return set_pet_skill_menu_open(app(), app().state(), hooks_, open, trace);
  }
  // The stages of the trace lines written so far, with their details' first word.
  static std::vector<std::string> stages(const test::LogCapture& log) {
    std::vector<std::string> out;
    for (const std::string& line : log.lines()) {
      const auto at = line.find(" stage=");
      if (line.starts_with("[skills:menu:trace]") && at != std::string::npos) {
        // The 7 is the length of " stage=". When the stage is the last word, the second find
        // returns npos and the count becomes very large, which substr cuts down to the end of the
        // line.
        out.push_back(line.substr(at + 7, line.find(' ', at + 7) - at - 7));
      }
    }
    return out;
  }
  app::PetWindowOperationPhase phase() {
    return app().state().pet_window_operation.lock().value()->phase;
  }
};

// A refusal must leave no trace in the state: flag, position, size, phase and anchor are compared
// with what they were. In the dragging row the phase has to stay Dragging, since it belongs to the
// operation in progress. The command has already written its start line by then and adds no other.
TEST_F(SkillMenuTest, ARecoveryOrABusyPetWindowRefusesAndChangesNothing) {
  const struct {
    const char* name;
    void (*arrange)(app::AppState&);
    const char* error;
  } cases[] = {
      {"display recovery",
       [](app::AppState& s) { s.display_recovery.lock().value()->active = true; },
       windows::kRecoveryInProgress},
      {"dragging",
       [](app::AppState& s) {
         s.pet_window_operation.lock().value()->phase = app::PetWindowOperationPhase::Dragging;
       },
       windows::kPetWindowBusy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fixture of its own for each row, so that a recovery flag or a phase set by one row cannot
    // reach the next.
    test::PetWindowFixture f;
    app::AppState& s = f.manage_with_local_pet();
    c.arrange(s);
    const app::PetWindowOperationPhase before = s.pet_window_operation.lock().value()->phase;
    test::LogCapture log;
    auto result = set_pet_skill_menu_open(f.app(), s, f.hooks_, true, "t1");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_FALSE(s.skill_menu_open.load());
    EXPECT_EQ(f.desktop_.window("pet").position, PhysicalPosition(500, 300));
    EXPECT_EQ(f.desktop_.window("pet").size, (platform::LogicalSize{292, 380}));
    EXPECT_EQ(s.pet_window_operation.lock().value()->phase, before);
    EXPECT_FALSE(s.skill_menu_saved_position.lock().value()->has_value());
    EXPECT_EQ(stages(log), std::vector<std::string>{"native-command-start"});
  }
}

// Nothing needs resizing, so no picture is captured and no generation is returned. The command
// still takes the full path: it swaps the flag, brings the operation back to Idle and queues the
// visibility sync, which is why the hidden window shows again after run_pending.
TEST_F(SkillMenuTest, OpeningAnOpenMenuChangesNoGeometryYetEndsTheMutationAndSyncs) {
  state_at(1, /*menu_open=*/true);
  desktop_.window("pet").visible = false; // the sync shows it again
  const auto frame = surface_.pet;
  test::LogCapture log;

  auto result = set_open(true, "again");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->has_value());
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Idle);
  desktop_.manual_main_thread().run_pending();
  EXPECT_TRUE(desktop_.window("pet").visible);
  EXPECT_EQ(surface_.captures, 0);
  EXPECT_EQ(surface_.pet, frame);
  EXPECT_EQ(stages(log), (std::vector<std::string>{"native-command-start", "native-state-swapped",
                                                   "native-command-complete"}));
  bool swapped_detail = false;
  for (const std::string& line : log.lines()) {
    if (line.find("stage=native-state-swapped open=true") != std::string::npos) {
      // The swap line ends with the old value of the flag, here true, which tells a repeated open
      // from a real change.
      swapped_detail = line.ends_with(" previous_open=true");
    }
  }
  EXPECT_TRUE(swapped_detail);
}

TEST_F(SkillMenuTest, AtTheSmallestScaleTheFlagIsSetWithoutACover) {
  app::AppState& s = state_at(0.25);
  auto result = set_open(true);
  ASSERT_TRUE(result.ok()) << result.error();
  // An empty optional tells the caller that no cover was put up, so there is no generation to
  // finish later.
  EXPECT_FALSE(result->has_value());
  EXPECT_TRUE(s.skill_menu_open.load());
  EXPECT_EQ(surface_.captures, 0);
  EXPECT_EQ(desktop_.window("pet").position, PhysicalPosition(500, 300));
  EXPECT_EQ(desktop_.window("pet").size, (platform::LogicalSize{292, 161}));
}

TEST_F(SkillMenuTest, OpeningGrowsTheWindowAroundTheStageBehindTheSkillMenuCover) {
  app::AppState& s = state_at(1);
  test::LogCapture log;
  auto result = set_open(true, "open-1");
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result->has_value());
  // The returned generation names a lease that stays active after the command, until the finish
  // command releases it.
  EXPECT_TRUE(leases_.snapshot_lease_is_active(kSkillMenuOwner, **result));
  EXPECT_EQ(desktop_.window("pet").size, (platform::LogicalSize{408, 632}));
  // The open layout is 116 wider and 252 taller than the closed 292 by 380, and the window moves
  // left and up by those amounts. Its lower right corner therefore stays at (792, 680): 384 + 408
  // and 48 + 632.
  EXPECT_EQ(desktop_.window("pet").position, PhysicalPosition(500 - 116, 300 - 252));
  // The anchor is a point inside the window, not its corner: 646 is 500 plus half the closed width
  // of 292, and 534 lies 234 below the old top edge.
  EXPECT_EQ(s.skill_menu_saved_position.lock().value()->value(), std::pair(646.0, 534.0));
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Idle);
  EXPECT_EQ(stages(log),
            (std::vector<std::string>{"native-command-start", "native-state-swapped",
                                      "native-geometry-before", "native-geometry-after",
                                      "native-command-complete"}));
  for (const std::string& line : log.lines()) {
    if (line.find("native-geometry-before") != std::string::npos) {
      // The line must carry both rectangles, so that the move from (500, 300) to (384, 48) can be
      // read from the trace alone.
      EXPECT_TRUE(line.ends_with("current_logical=(500.0,300.0,292.0,380.0) "
                                 "target_logical=(384.0,48.0,408.0,632.0)"))
          << line;
      EXPECT_NE(line.find(" scale_factor=some(1.0) "), std::string::npos) << line;
    }
  }
}

// A user's terminal gets no trace: the interface sends its record of the change to the
// diagnostics intake instead.
TEST_F(SkillMenuTest, WithTracingOffTheChangeWritesNoLine) {
  // The fixture's constructor has switched tracing on, so this has to come before the commands
  // run.
  core::set_tracing(false);
  state_at(1);
  test::LogCapture log;
  ASSERT_TRUE(set_open(true, "open-1").ok());
  ASSERT_TRUE(set_open(false, "close-1").ok());
  EXPECT_EQ(desktop_.window("pet").size, (platform::LogicalSize{292, 380})) << "still changed";
  // The message is built only when the check fails, so front() is called when there is at least
  // one line.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(SkillMenuTest, ClosingPutsTheStageBackAtTheAnchorEvenAfterAMove) {
  app::AppState& s = state_at(1);
  ASSERT_TRUE(set_open(true).ok());
  // Leaves the open window at (584, 148). Shrinking from there would give (700, 400), as a close
  // without an anchor adds 116 and 252; the saved anchor brings the window to (500, 300) instead
  // and is then cleared.
  move_pet(384 + 200, 48 + 100); // dragged while open
  auto closed = set_open(false);
  ASSERT_TRUE(closed.ok()) << closed.error();
  EXPECT_FALSE(s.skill_menu_open.load());
  EXPECT_EQ(desktop_.window("pet").size, (platform::LogicalSize{292, 380}));
  EXPECT_EQ(desktop_.window("pet").position, PhysicalPosition(500, 300));
  EXPECT_FALSE(s.skill_menu_saved_position.lock().value()->has_value());
}

TEST_F(SkillMenuTest, ClosingAfterAnOpenWithAnUnreadablePositionLeavesTheWindowWhereItIs) {
  app::AppState& s = state_at(1);
  // Opening succeeds although the position cannot be read, but then there is no place to remember
  // and the anchor stays empty.
  desktop_.window("pet").read_error = "no position";
  ASSERT_TRUE(set_open(true).ok());
  EXPECT_FALSE(s.skill_menu_saved_position.lock().value()->has_value());
  desktop_.window("pet").read_error.reset();
  // Gives the panel the open size at (500, 300) by hand, so that the close has a 408 by 632 frame
  // to shrink. With no anchor to return to, the window ends at (616, 552).
  surface_.pet = platform::PanelFrame{500, 300, 408, 632};
  ASSERT_TRUE(set_open(false).ok());
  // Only the close's own resize around the stage's centre moved it.
  EXPECT_EQ(desktop_.window("pet").position, PhysicalPosition(500 + 116, 300 + 252));
}

TEST_F(SkillMenuTest, AMissingPetWindowRestoresTheFlagAndAbortsTheMutation) {
  app::AppState& s = state_at(1);
  desktop_.remove_window("pet");
  test::LogCapture log;
  auto result = set_open(true, "gone");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kPetWindowNotFound);
  // The flag had to be set before the window was looked up, so the failure path puts it back. The
  // phase returns to Idle as well; otherwise later commands would find the pet window busy.
  EXPECT_FALSE(s.skill_menu_open.load());
  EXPECT_EQ(phase(), app::PetWindowOperationPhase::Idle);
  // Without the pet window no state line is written; the failure line still is.
  EXPECT_EQ(stages(log),
            (std::vector<std::string>{"native-command-start", "native-command-failed"}));
}

TEST_F(SkillMenuTest, FinishingReleasesTheCoverAndAcceptsAGenerationNoLongerHeld) {
  state_at(1);
  auto opened = set_open(true);
  ASSERT_TRUE(opened.ok() && opened->has_value());
  test::LogCapture log;
  ASSERT_TRUE(finish_pet_skill_menu_resize_transition(app(), true, **opened, "f1").ok());
  EXPECT_FALSE(leases_.snapshot_lease_is_active(kSkillMenuOwner, **opened));
  // The first value has just been released and the second was not handed out in this test. Both
  // succeed, so finishing twice or late does no harm, and each call writes its own released line.
  for (std::uint64_t stale : {**opened, **opened + 1000}) {
    EXPECT_TRUE(finish_pet_skill_menu_resize_transition(app(), false, stale, "f2").ok());
  }
  EXPECT_EQ(stages(log),
            (std::vector<std::string>{"native-snapshot-released", "native-snapshot-released",
                                      "native-snapshot-released"}));
}

// A trace id has 1 to 64 characters. Letters, digits, underscore and hyphen pass; a space, a dot
// and the bytes of a non-ASCII letter do not.
TEST_F(SkillMenuTest, TraceIdsAreCheckedBeforeAnythingChanges) {
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {std::string(64, 'a'), true},  {"Az09_-", true}, {"", false},
      {std::string(65, 'a'), false}, {"a b", false},   {"a.b", false},
      {"caf\xc3\xa9", false},
  };
  app::AppState& s = state_at(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    s.skill_menu_open = true; // opening is then a no-op that still validates
    auto result = set_open(true, c.id);
    EXPECT_EQ(result.ok(), c.valid);
    // No lease with generation 1 needs to exist, because finishing accepts one that is not held.
    // The id alone decides the result.
    auto finished = finish_pet_skill_menu_resize_transition(app(), true, 1, c.id);
    EXPECT_EQ(finished.ok(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(result.error(), windows::kInvalidPetTraceId);
      EXPECT_EQ(finished.error(), windows::kInvalidPetTraceId);
    }
  }
}

TEST_F(SkillMenuTest, CommandsFromThePetPage) {
  app::AppState& s = state_at(1);
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher(app(), runtime, app::commands::command_table());
  ASSERT_TRUE(bind_pet_skill_commands(dispatcher, hooks_, desktop_.timers()).ok());
  const struct {
    const char* name;
    const char* body;
  } prelayout[] = {
      {"prepare_windows_pet_skill_menu_layout", R"({"open":true,"layoutGeneration":7})"},
      {"prepare_windows_pet_skill_menu_layout", R"({"open":false,"layoutGeneration":0})"},
      {"confirm_windows_pet_skill_menu_layout", R"({"layoutGeneration":18446744073709551615})"},
      {"cancel_windows_pet_skill_menu_layout", R"({"layoutGeneration":3})"},
  };
  // The three layout commands answer a plain false and leave the menu flag alone. The bodies
  // include the ends of the unsigned 64-bit range, 0 and 18446744073709551615, so the argument
  // must be read at full width.
  for (const auto& c : prelayout) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(test::dispatch_and_run(dispatcher, runtime, {c.name, "pet", c.body}),
              (app::commands::Reply{true, "false"}));
  }
  EXPECT_FALSE(s.skill_menu_open.load());

  auto opened = test::dispatch_and_run(
      dispatcher, runtime,
      {"set_pet_skill_menu_open", "pet", R"({"open":true,"layoutGeneration":9,"traceId":"x"})"});
  ASSERT_TRUE(opened.ok) << opened.json;
  EXPECT_TRUE(s.skill_menu_open.load());
  // The reply to the open command is a bare JSON number, so it can be pasted into this body as the
  // generation and parsed with stoull below.
  auto finished = test::dispatch_and_run(
      dispatcher, runtime,
      {"finish_pet_skill_menu_resize_transition", "pet",
       R"({"open":true,"snapshotGeneration":)" + opened.json + R"(,"traceId":"x"})"});
  EXPECT_EQ(finished, (app::commands::Reply{true, "null"}));
  EXPECT_FALSE(leases_.snapshot_lease_is_active(kSkillMenuOwner, std::stoull(opened.json)));

  // The body is valid and the command is the one that worked above; it is the calling window that
  // gets it refused, and the menu stays open.
  auto refused = test::dispatch_and_run(dispatcher, runtime,
                                        {"set_pet_skill_menu_open", "main", R"({"open":false})"});
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.json.find("pet skill menu geometry can only be changed by the pet window"),
            std::string::npos);
  EXPECT_TRUE(s.skill_menu_open.load());
}

} // namespace
} // namespace zorlan::skills
