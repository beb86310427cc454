// What the native side tells the page about showing the pet: the display state of a pet
// identity and the playback conditions of the calling window.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "pet_window_fixture.h"
#include "windows/pet_display_state.h"
#include "windows/pet_playback_diagnostic.h"
#include "windows/window_commands.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::windows {
namespace {

using app::PetRendererIdentity;
using app::PetRendererMark;
using Stage = RendererPresentationStage;

// The marks stand for target, decoded and presented, in that order, and the view lists ready,
// decoded, has a presented frame, and stage. A mark counts for the query only if its identity and
// generation both equal the target's and the pet is the active one.
TEST(PetRendererView, ReadsTheQueriedIdentityAgainstTheCurrentTarget) {
  const PetRendererIdentity query{"mochi", "aaaaaaaa"};
  const PetRendererIdentity other{"mochi", "bbbbbbbb"};
  const PetRendererMark target{query, 5};
  struct Case {
    const char* name;
    app::PetRendererReadiness readiness;
    const char* active;
    RendererView view;
  };
  // A presented frame is reported whoever it belongs to, while ready and stage are strict. With
  // generation 4 presented and 5 targeted, there is a frame on screen but the pet is not ready,
  // and the stage falls back to what generation 5 has reached. Presented outranks decoded even
  // when no decode was reported.
  const Case cases[] = {
      {"nothing reported", {}, "mochi", {false, false, false, Stage::None}},
      {"target only", {target, {}, {}}, "mochi", {false, false, false, Stage::Target}},
      {"decoded", {target, target, {}}, "mochi", {false, true, false, Stage::Decoded}},
      {"presented", {target, target, target}, "mochi", {true, true, true, Stage::Presented}},
      {"presented without decoded",
       {target, {}, target},
       "mochi",
       {true, false, true, Stage::Presented}},
      {"an older frame presented",
       {target, {}, PetRendererMark{query, 4}},
       "mochi",
       {false, false, true, Stage::Target}},
      {"an older frame presented, current decoded",
       {target, target, PetRendererMark{query, 4}},
       "mochi",
       {false, true, true, Stage::Decoded}},
      {"another identity targeted",
       {PetRendererMark{other, 5}, {}, PetRendererMark{other, 5}},
       "mochi",
       {false, false, true, Stage::None}},
      {"not the active pet", {target, target, target}, "kiki", {false, false, true, Stage::None}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderer_view(c.readiness, c.active, query), c.view);
  }
}

TEST(PetShowDecision, SuppressionWinsAndOnlyTheWellnessGateNamesItself) {
  struct Case {
    const char* name;
    PetSuppression suppression;
    bool enabled, ready, available;
    WellnessGate gate;
    bool show;
  };
  // The pet shows only if it is enabled, ready and available and nothing suppresses it. An
  // overlay, an absence or the tutorial turns the answer to false but leaves the gate at Allow, so
  // the gate alone does not tell whether the pet shows. In the last row the gate is still reported
  // as Preserve next to an overlay.
  const Case cases[] = {
      {"all clear", {}, true, true, true, WellnessGate::Allow, true},
      {"switched off", {}, false, true, true, WellnessGate::Allow, false},
      {"not drawn yet", {}, true, false, true, WellnessGate::Allow, false},
      {"no pet", {}, true, true, false, WellnessGate::Allow, false},
      {"moving in", {.move_in_suppressed = true}, true, true, true, WellnessGate::Allow, false},
      {"away", {.timed_away = true}, true, true, true, WellnessGate::Allow, false},
      {"ask overlay", {.desktop_overlay = true}, true, true, true, WellnessGate::Allow, false},
      {"tutorial", {.assistant_tutorial = true}, true, true, true, WellnessGate::Allow, false},
      {"hide", {.wellness_gate = WellnessGate::Hide}, true, true, true, WellnessGate::Hide, false},
      {"preserve with an overlay",
       {.desktop_overlay = true, .wellness_gate = WellnessGate::Preserve},
       true,
       true,
       true,
       WellnessGate::Preserve,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShowDecision d = decide_should_show(c.suppression, c.enabled, c.ready, c.available);
    EXPECT_EQ(d.reported_gate, c.gate);
    EXPECT_EQ(d.should_show, c.show);
  }
}

TEST(PetStageReachable, NeedsAnOverlapOfOnePixel) {
  // A 292 × 380 window whose stage is the bottom 292 × 292 square.
  const PetWindowLayout layout{292, 380, 0, 88, 292, 292};
  // The work area ends 40 pixels above the screen's bottom. A stage starting at 1079 lies below
  // the work area and still counts as reachable, so the full bounds are what matters.
  const std::vector<platform::Monitor> one = {
      test::monitor("screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040})};
  struct Case {
    const char* name;
    platform::PhysicalPosition position;
    platform::PhysicalSize size;
    bool reachable;
  };
  // Edges that only touch do not overlap: a stage from -292 ends at 0 and misses the screen, one
  // from -291 covers a single column. The scale is the window's size over the layout's, 584 / 292
  // = 2, which moves the stage's top from 88 to 176. In the last row, adding the width to
  // INT32_MAX exceeds 32 bits, so the sums need a wider type or the far corner could wrap round
  // onto the screen.
  const Case cases[] = {
      {"inside", {500, 300}, {292, 380}, true},
      {"one pixel over the right edge", {1919, 300}, {292, 380}, true},
      {"touching the right edge", {1920, 300}, {292, 380}, false},
      {"touching the left edge", {-292, 300}, {292, 380}, false},
      {"one pixel over the left edge", {-291, 300}, {292, 380}, true},
      // Only the window's top, not its stage, reaches the screen's bottom.
      {"window over the bottom edge, stage below", {500, 1000}, {292, 380}, false},
      {"stage one pixel over the bottom edge", {500, 1079 - 88}, {292, 380}, true},
      // At 2 pixels per point the stage starts 176 pixels down and is 584 pixels wide.
      {"scaled, stage below", {500, 1080 - 176}, {584, 760}, false},
      {"scaled, one pixel over the left edge", {-583, 300}, {584, 760}, true},
      {"at the far corner of the coordinate range", {INT32_MAX, INT32_MAX}, {292, 380}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pet_stage_reachable(c.position, c.size, layout, one), c.reachable);
  }
  // Without any monitor the answer is unknown, which must stay distinct from "not reachable".
  EXPECT_EQ(pet_stage_reachable({500, 300}, {292, 380}, layout, {}), std::nullopt);

  const std::vector<platform::Monitor> two = {
      test::monitor("left", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}),
      test::monitor("right", {1920, -500, 1280, 1024}, {1920, -500, 1280, 1024})};
  // One monitor is enough. The stage's top is -400 + 88 = -312, inside the right screen, which
  // spans -500 to 524. At 600 the top is 688, below that screen, and x = 2500 is past the left
  // one, which ends at 1920.
  EXPECT_EQ(pet_stage_reachable({2500, -400}, {292, 380}, layout, two), true);
  EXPECT_EQ(pet_stage_reachable({2500, 600}, {292, 380}, layout, two), false);
}

class PetDisplayStateCommand : public test::PetWindowFixture, public testing::Test {
protected:
  PetDisplayStateCommand() : state_(&manage_with_local_pet()) {}

  // The defaults are the identity that the tests present, so a bare query asks about the pet that
  // is on screen.
  core::Result<PetDisplayState> query(std::string_view pet = "mochi",
                                      std::string_view asset = "aaaaaaaa") {
    return get_pet_display_state(app(), *state_, pet, asset);
  }
  // Sets target, decoded and presented to the same mark, which is the state of a page that has
  // finished drawing this pet.
  void present(std::string_view pet, std::string_view asset, std::uint64_t generation) {
    const PetRendererMark mark{{std::string(pet), std::string(asset)}, generation};
    **state_->pet_renderer_readiness.lock() = {mark, mark, mark};
  }

  app::AppState* state_;
};

TEST_F(PetDisplayStateCommand, APresentedActivePetOnScreenShouldShow) {
  present("mochi", "aaaaaaaa", 2);
  auto shown = query();
  ASSERT_TRUE(shown.ok()) << shown.error();
  // The whole text is compared, so the field names and their order are fixed too. shouldShow is
  // true while windowLogicallyVisible is false: the first is the decision, the second the window's
  // present state, and the two may differ.
  EXPECT_EQ(to_json(*shown),
            R"({"moveInSuppressed":false,"petEnabled":true,"hasAvailablePet":true,)"
            R"("rendererReady":true,"rendererDecoded":true,"rendererHasPresentedFrame":true,)"
            R"("rendererPresentationStage":"presented","displayRecoveryActive":false,)"
            R"("wellnessGate":"allow","shouldShow":true,"windowExists":true,)"
            R"("windowLogicallyVisible":false,"windowDwmCloaked":null,"windowReachable":true,)"
            R"("monitorCount":1})");

  // Another pet's query sees the presented frame but not a render of its own.
  auto other = query("kiki", "aaaaaaaa");
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_TRUE(other->renderer.has_presented_frame);
  EXPECT_FALSE(other->renderer.ready);
  EXPECT_EQ(other->renderer.stage, Stage::None);
  EXPECT_FALSE(other->should_show);
}

TEST_F(PetDisplayStateCommand, TheAskOverlayHidesThePetButLeavesTheGateAtAllow) {
  present("mochi", "aaaaaaaa", 2);
  state_->desktop_overlays.report(app::desktop_overlays::OverlayKind::AskVisible, true);
  auto state = query();
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_FALSE(state->should_show);
  EXPECT_EQ(state->wellness_gate, WellnessGate::Allow);
}

TEST_F(PetDisplayStateCommand, WindowAndMonitorFaultsAreNullsNotFailures) {
  // The fixture has a single monitor and x = 5000 lies beyond it. The answer is a definite false
  // here, unlike the nulls further down.
  desktop_.window("pet").position = {5000, 300};
  auto off_screen = query();
  ASSERT_TRUE(off_screen.ok()) << off_screen.error();
  EXPECT_EQ(off_screen->window_reachable, false);

  desktop_.monitors_error = "no displays";
  auto unlisted = query();
  ASSERT_TRUE(unlisted.ok()) << unlisted.error();
  // Without the monitor list, both the count and the reachability are unknown, but the window
  // itself is still found.
  EXPECT_EQ(unlisted->monitor_count, std::nullopt);
  EXPECT_EQ(unlisted->window_reachable, std::nullopt);
  EXPECT_TRUE(unlisted->window_exists);

  // The list is restored first, so that the nulls below can come only from the missing window; the
  // monitor count is known again.
  desktop_.monitors_error.reset();
  desktop_.remove_window("pet");
  auto windowless = query();
  ASSERT_TRUE(windowless.ok()) << windowless.error();
  EXPECT_FALSE(windowless->window_exists);
  EXPECT_EQ(windowless->window_logically_visible, std::nullopt);
  EXPECT_EQ(windowless->window_reachable, std::nullopt);
  EXPECT_EQ(windowless->monitor_count, 1u);
}

// The asset id is the right length but in upper case, and the pet id is a single space, which
// counts as empty. Both fail the whole query, unlike the window and monitor faults, which only
// leave nulls.
TEST_F(PetDisplayStateCommand, AnInvalidIdentityFailsBeforeAnythingIsRead) {
  EXPECT_EQ(query("mochi", "AAAAAAAA").error(),
            "pet renderer assetStateId must be an 8-character lowercase hex token");
  EXPECT_EQ(query(" ", "aaaaaaaa").error(), "pet renderer petId cannot be empty");
}

// Only the listed raw values have a meaning. A low power value of 2 is unknown rather than "on",
// so a plain conversion to bool would be wrong.
TEST(PlaybackPolicyDiagnostic, ReadsRawSystemValuesWithUnknownsForAnythingElse) {
  EXPECT_EQ(low_power_mode_from(0), false);
  EXPECT_EQ(low_power_mode_from(1), true);
  EXPECT_EQ(low_power_mode_from(-1), std::nullopt);
  EXPECT_EQ(low_power_mode_from(2), std::nullopt);
  // The values just outside 0 to 3 and the smallest integer check that the range is tested on both
  // sides before a name is chosen.
  const std::pair<std::int32_t, std::string_view> thermal[] = {
      {0, "nominal"}, {1, "fair"},     {2, "serious"},        {3, "critical"},
      {4, "unknown"}, {-1, "unknown"}, {INT32_MIN, "unknown"}};
  for (const auto& [raw, name] : thermal) {
    EXPECT_EQ(thermal_state_name(raw), name) << raw;
  }
}

TEST(PlaybackPolicyDiagnostic, TheCommandDescribesTheCallerAndNeverFails) {
  test::PetWindowFixture f;
  f.manage_with_local_pet();
  f.desktop_.window("pet").visible = true;
  // Visible and focused are given different values so that a mix-up of the two in the reply would
  // show.
  f.desktop_.window("pet").focused = false;
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher(f.app(), runtime, app::commands::command_table());
  ASSERT_TRUE(bind_window_commands(dispatcher, f.hooks_).ok());
  // The window name passed here is the caller's identity, and the command describes that window;
  // the request body stays empty.
  const auto call = [&](const char* name, const char* window) {
    std::optional<app::commands::Reply> reply;
    dispatcher.dispatch({name, window, "{}"},
                        [&](app::commands::Reply r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(app::commands::Reply{false, "no reply"});
  };

  // The manual clock makes the timestamp in the replies exact, so they can be compared as whole
  // texts.
  f.clock_.set_wall_ms(1234);
  EXPECT_EQ(call("get_native_playback_policy_diagnostic", "pet"),
            (app::commands::Reply{true, R"({"observed_at_ms":1234,"low_power_mode":null,)"
                                        R"("thermal_state":"unknown","window_visible":true,)"
                                        R"("window_focused":false})"}));
  // A caller the desktop does not know answers nulls rather than failing.
  EXPECT_EQ(call("get_native_playback_policy_diagnostic", "ask"),
            (app::commands::Reply{true, R"({"observed_at_ms":1234,"low_power_mode":null,)"
                                        R"("thermal_state":"unknown","window_visible":null,)"
                                        R"("window_focused":null})"}));

  // The pet window may ask and gets a successful null, while any refusal of another caller is a
  // failed reply.
  EXPECT_EQ(call("get_windows_pet_composition", "pet"), (app::commands::Reply{true, "null"}));
  const auto refused = call("get_windows_pet_composition", "main");
  EXPECT_FALSE(refused.ok);
  // Only the core of the message is searched for, so the text around it may change without
  // breaking the test.
  EXPECT_NE(refused.json.find("composition diagnostics require pet window"), std::string::npos)
      << refused.json;
}

} // namespace
} // namespace zorlan::windows
