// What the pet page reports (renderer readiness, input readiness, hint regions) and what the
// main window presents (the move-in target).

#include "core/json.h"
#include "core/json_read.h"
#include "pet_window_fixture.h"
#include "state_helpers.h"
#include "windows/pet_input.h"
#include "windows/pet_move_in.h"
#include "windows/pet_renderer_readiness.h"

#include <gtest/gtest.h>
#include <limits>

namespace zorlan::windows {
namespace {

using app::PetHintInputRect;
using app::PetRendererMark;
using Outcome = PetRendererReportOutcome;
using Stage = PetRendererReportStage;

// The fixture for the reports that go through the app and its fake desktop. The active pet is
// "mochi", so reports that are meant to be accepted use that id.
class PetReports : public test::PetWindowFixture, public testing::Test {
protected:
  PetReports() : state_(&manage_with_local_pet()) {}
  app::AppState& state() { return *state_; }

  // Sends one readiness report, by default from the pet window, and returns its outcome. With no
  // stage given, the ready flag decides what the report means.
  core::Result<Outcome> report(std::string_view pet, std::string_view asset, std::uint64_t g,
                               std::optional<Stage> stage, bool preserve = false,
                               bool ready = false, std::string_view window = "pet") {
    auto outcome = set_pet_renderer_ready(app(), state(), hooks_, window, pet, asset, g, ready,
                                          stage, preserve);
    // The window's visibility and pointer handling are brought up to date by work queued for the
    // main thread. Without this the checks that follow would still see the old window.
    desktop_.manual_main_thread().run_pending();
    return outcome;
  }
  // Returns a copy taken under the lock, so a value kept from before a call can be compared with
  // the state after it.
  app::PetRendererReadiness readiness() { return **state().pet_renderer_readiness.lock(); }

  app::AppState* state_;
};

// The id is trimmed but the token is not: " 0123abc" has eight characters and is refused for its
// space. The last case has both a blank id and a bad token, and the id's error is the one
// reported.
TEST(PetRendererIdentity, ChecksThePetIdFirstAndTheTokenExactly) {
  struct Case {
    const char* pet;
    const char* asset;
    const char* error; // null: accepted
  };
  const Case cases[] = {
      {"  mochi \t", "0123abcd", nullptr},
      {"mochi", "0123ABCD", "pet renderer assetStateId must be an 8-character lowercase hex token"},
      {"mochi", "0123abc", "pet renderer assetStateId must be an 8-character lowercase hex token"},
      {"mochi", "0123abcde",
       "pet renderer assetStateId must be an 8-character lowercase hex token"},
      {"mochi", " 0123abc", "pet renderer assetStateId must be an 8-character lowercase hex token"},
      {"mochi", "0123abcg", "pet renderer assetStateId must be an 8-character lowercase hex token"},
      {"   ", "bad", "pet renderer petId cannot be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pet) + "/" + c.asset);
    auto identity = pet_renderer_identity(c.pet, c.asset);
    if (c.error == nullptr) {
      ASSERT_TRUE(identity.ok()) << identity.error();
      EXPECT_EQ(identity->pet_id, "mochi");
    } else {
      ASSERT_FALSE(identity.ok());
      EXPECT_EQ(identity.error(), c.error);
    }
  }
}

// Runs the transition rules on a bare readiness value, with no window or lock. The steps share
// that value, so each row's generations are what the rows before it have left, and a row can't be
// moved or removed on its own.
TEST(PetRendererReport, MovesOnlyForwardAndOnlyForItsTarget) {
  const app::PetRendererIdentity a{"mochi", "aaaaaaaa"};
  const app::PetRendererIdentity b{"mochi", "bbbbbbbb"};
  struct Step {
    PetRendererReport report;
    Outcome outcome;
    // A mark that is empty here must be empty after the step. The target names the render now
    // expected; the other two tell how far it, or a kept older frame, has come.
    std::optional<std::uint64_t> target, decoded, presented; // generations after the step
  };
  // Presented at generation 2 also fills in decoded, though no decoded report was accepted before
  // it. A new target clears decoded, and it clears presented too unless the report asks to
  // preserve it: at generation 3 the frame of generation 2 stays, at generation 4 it goes.
  const Step steps[] = {
      {{a, 1, Stage::Decoded, false}, Outcome::MissingTarget, {}, {}, {}},
      {{a, 1, Stage::Presented, false}, Outcome::MissingTarget, {}, {}, {}},
      {{a, 2, Stage::Target, false}, Outcome::Applied, 2, {}, {}},
      {{a, 3, Stage::Decoded, false}, Outcome::TargetMismatch, 2, {}, {}},
      {{b, 2, Stage::Decoded, false}, Outcome::TargetMismatch, 2, {}, {}},
      {{a, 2, Stage::Presented, false}, Outcome::Applied, 2, 2, 2},
      // The same announcement again keeps what happened since.
      {{a, 2, Stage::Target, false}, Outcome::Applied, 2, 2, 2},
      {{b, 2, Stage::Target, false}, Outcome::ConflictingIdentity, 2, 2, 2},
      {{a, 1, Stage::Target, false}, Outcome::StaleGeneration, 2, 2, 2},
      // A newer render that keeps the old frame on screen while it loads.
      {{b, 3, Stage::Target, true}, Outcome::Applied, 3, {}, 2},
      {{b, 3, Stage::Decoded, false}, Outcome::Applied, 3, 3, 2},
      {{a, 4, Stage::Target, false}, Outcome::Applied, 4, {}, {}},
      {{{"other", "aaaaaaaa"}, 9, Stage::Target, false}, Outcome::ActivePetMismatch, 4, {}, {}},
  };
  app::PetRendererReadiness readiness;
  // Reduces a mark to its generation, so the table compares numbers; the identity is tested
  // through the outcomes.
  const auto generation = [](const std::optional<PetRendererMark>& mark) {
    return mark ? std::optional(mark->generation) : std::nullopt;
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    // The last argument is the active pet. The final row is refused because its pet differs,
    // although its generation 9 is newer than the target's 4.
    EXPECT_EQ(apply_renderer_report(readiness, step.report, "mochi"), step.outcome);
    EXPECT_EQ(generation(readiness.target), step.target);
    EXPECT_EQ(generation(readiness.decoded), step.decoded);
    EXPECT_EQ(generation(readiness.presented), step.presented);
  }
}

TEST_F(PetReports, APresentedFrameMakesTheShownPetClickable) {
  // Input readiness is one of two conditions for taking the pointer; the other is a presented
  // frame. This meets the first alone, so the pet is visible but clicks still pass through it.
  ASSERT_TRUE(set_pet_input_ready(app(), state(), hooks_, "pet", true).ok());
  desktop_.manual_main_thread().run_pending();
  EXPECT_TRUE(desktop_.window("pet").visible);
  EXPECT_TRUE(desktop_.window("pet").ignores_cursor) << "input ready alone";

  EXPECT_EQ(*report("mochi", "0123abcd", 1, Stage::Target), Outcome::Applied);
  EXPECT_EQ(*report("mochi", "0123abcd", 1, Stage::Decoded), Outcome::Applied);
  // A decoded frame is not on screen yet, so it does not make the pet clickable.
  EXPECT_TRUE(desktop_.window("pet").ignores_cursor);
  // Without a stage, ready means presented.
  EXPECT_EQ(*report(" mochi ", "0123abcd", 1, std::nullopt, false, /*ready=*/true),
            Outcome::Applied);
  EXPECT_FALSE(desktop_.window("pet").ignores_cursor);
  // The padded id from the report is stored trimmed, so it matches the target announced as
  // "mochi".
  EXPECT_EQ(readiness().presented, (PetRendererMark{{"mochi", "0123abcd"}, 1}));

  // Not ready without a stage is a new announcement.
  EXPECT_EQ(*report("mochi", "0123abcd", 2, std::nullopt), Outcome::Applied);
  // The new target was announced without preserve, so the old frame no longer counts and the pet
  // lets the pointer through again until generation 2 is presented.
  EXPECT_FALSE(readiness().presented.has_value());
  EXPECT_TRUE(desktop_.window("pet").ignores_cursor);
}

TEST_F(PetReports, RefusalsChangeNothing) {
  ASSERT_EQ(*report("mochi", "0123abcd", 1, Stage::Target), Outcome::Applied);
  // Taken after an accepted target, so that the comparison below is with a state that has
  // something to lose.
  const auto before = readiness();
  struct Case {
    const char* name;
    std::function<core::Result<Outcome>()> call;
    const char* error;
  };
  // The cases show the order of the checks. The second has both generation 0 and a bad token, and
  // the generation's error is reported.
  const Case cases[] = {
      {"main window",
       [&] { return report("mochi", "0123abcd", 5, Stage::Target, false, false, "main"); },
       "pet renderer readiness can only be reported by the pet window"},
      {"generation 0 before the token", [&] { return report("mochi", "BAD", 0, Stage::Target); },
       "pet renderer generation must be positive"},
      {"bad token", [&] { return report("mochi", "BAD", 5, Stage::Target); },
       "pet renderer assetStateId must be an 8-character lowercase hex token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = c.call();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), c.error);
  }
  EXPECT_EQ(readiness(), before);
  // Poisoning comes last, because the comparison above has to read through this same lock.
  test::poison(state().pet_renderer_readiness);
  auto poisoned = report("mochi", "0123abcd", 5, Stage::Target);
  ASSERT_FALSE(poisoned.ok());
  EXPECT_EQ(poisoned.error(), core::kPoisonedLock);
}

TEST_F(PetReports, InputReadinessIsThePetsOwnToReport) {
  auto refused = set_pet_input_ready(app(), state(), hooks_, "main", true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "pet input readiness can only be reported by the pet window");
  // The refused call asked for true, so a flag that is still false shows that the window label is
  // checked before the state is written.
  EXPECT_FALSE(state().pet_input_ready);
}

// Follows a list to both places it must reach, the stored state and the window. The main thread is
// not run here: the window has the new hints as soon as the call returns.
TEST_F(PetReports, HintRegionsKeepToTheirLimits) {
  const auto stored = [&] { return **state().pet_hint_input_regions.lock(); };
  // What the pet window takes the pointer over besides its drawing.
  const auto window_hints = [&] { return desktop_.window("pet").drawn_pointer_hints; };
  // This rectangle sits on the limits themselves: -16384 and 16384 are allowed as coordinates, and
  // 16384 as a width.
  const PetHintInputRect ok{-16384, 16384, 16384, 1};
  ASSERT_TRUE(set_pet_hint_input_regions(app(), state(), "pet", std::vector{ok}).ok());
  EXPECT_EQ(stored(), std::vector{ok});
  EXPECT_EQ(window_hints(), (std::vector<platform::LogicalRect>{{-16384, 16384, 16384, 1}}));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each list breaks one rule: more than 32 regions, a zero width, a negative height, a coordinate
  // or width just over 16384, and NaN. NaN needs care in the check, since a comparison such as
  // value > limit is false for it and would let it through.
  const std::vector<std::vector<PetHintInputRect>> refused = {
      std::vector<PetHintInputRect>(33, ok),
      {{0, 0, 0, 10}},
      {{0, 0, 10, -1}},
      {{16384.5, 0, 10, 10}},
      {{0, 0, 16385, 10}},
      {{nan, 0, 10, 10}},
  };
  for (const auto& regions : refused) {
    SCOPED_TRACE(regions.size());
    auto answer = set_pet_hint_input_regions(app(), state(), "pet", regions);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "invalid hint input regions");
    // A list is taken whole or not at all, so the earlier rectangle is still the stored one.
    EXPECT_EQ(stored(), std::vector{ok});
    EXPECT_EQ(window_hints()->size(), 1U) << "a refused list leaves the window as it was";
  }
  EXPECT_TRUE(
      set_pet_hint_input_regions(app(), state(), "pet", std::vector<PetHintInputRect>(32, ok))
          .ok());
  EXPECT_EQ(window_hints()->size(), 32U);
  EXPECT_TRUE(set_pet_hint_input_regions(app(), state(), "pet", std::nullopt).ok());
  // No list is kept as absent in the state, but the window is given an empty list and not an unset
  // one.
  EXPECT_FALSE(stored().has_value());
  EXPECT_EQ(window_hints(), std::vector<platform::LogicalRect>{}) << "no list: no hints";
  EXPECT_EQ(set_pet_hint_input_regions(app(), state(), "main", std::nullopt).error(),
            "hint input regions require the pet window");
}

TEST(PetHintRegionReader, TakesObjectsWithExactlyTheirKeysOrFourNumbers) {
  // The texts below are well-formed JSON, so the parse can be dereferenced and a failure comes
  // from the region reader.
  const auto read = [](const char* text) {
    return core::json::read_value<std::vector<PetHintInputRect>>(*core::json::parse(text),
                                                                 read_hint_input_regions);
  };
  auto both = read(R"([{"height":4,"width":3,"y":2,"x":1},[5,6,7,8.5]])");
  ASSERT_TRUE(both.ok()) << both.error();
  // Keys are matched by name, whatever their order; the array form goes by position as x, y,
  // width, height.
  EXPECT_EQ(*both, (std::vector<PetHintInputRect>{{1, 2, 3, 4}, {5, 6, 7, 8.5}}));
  for (const char* bad :
       {R"([{"x":1,"y":2,"width":3}])", R"([{"x":1,"y":2,"width":3,"height":4,"z":0}])",
        R"([[1,2,3]])", R"([[1,2,3,4,5]])", R"([{"x":"1","y":2,"width":3,"height":4}])",
        R"({"x":1})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read(bad).ok());
  }
}

// Two rules decide a request: a new pet needs an id greater than the stored one, while a clear
// needs exactly the stored id. A late clear for an older presentation therefore can't end a newer
// one.
TEST_F(PetReports, MoveInTargetsAreOrderedByRequestId) {
  const auto set = [&](std::optional<std::string> pet, std::uint64_t id) {
    auto changed = set_pet_move_in_target(app(), state(), hooks_, "main", pet, id);
    desktop_.manual_main_thread().run_pending();
    EXPECT_TRUE(changed.ok()) << changed.error();
    // True means that the target changed. A losing request is still a successful call, so the two
    // are checked apart.
    return changed.ok() && *changed;
  };
  const auto target = [&] { return *get_pet_move_in_target("pet", state()); };
  // Collects the payloads of the move-in events in the order they were sent, and checks that each
  // went to the pet window.
  const auto events = [&] {
    std::vector<std::string> payloads;
    for (const auto& e : emitter_.events()) {
      if (e.event == kMoveInEvent) {
        EXPECT_EQ(e.label, "pet");
        payloads.push_back(e.payload);
      }
    }
    return payloads;
  };

  EXPECT_TRUE(set("  p  ", 10));
  EXPECT_EQ(target(), (app::PetMoveInPresentationTarget{"p", 10}));
  EXPECT_FALSE(set("q", 10)) << "an equal request id loses";
  EXPECT_TRUE(set("q", 11));
  EXPECT_FALSE(set(std::nullopt, 10)) << "a clear of an older presentation";
  EXPECT_FALSE(set("   ", 12)) << "a blank id clears, and 12 is not the stored request";
  EXPECT_TRUE(set(std::nullopt, 11));
  EXPECT_EQ(target(), std::nullopt);
  // Six requests give three events, since the losing ones send nothing. The clear is sent as the
  // JSON value null.
  EXPECT_EQ(events(), (std::vector<std::string>{R"({"petId":"p","requestId":10})",
                                                R"({"petId":"q","requestId":11})", "null"}));

  struct Refusal {
    std::string_view window;
    std::uint64_t id;
    const char* error;
  };
  for (const Refusal& r :
       {Refusal{"pet", 20, "move-in presentation state can only be set by the main window"},
        Refusal{"main", 0, "move-in presentation requestId must be positive"}}) {
    auto refused = set_pet_move_in_target(app(), state(), hooks_, r.window, "p", r.id);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), r.error);
  }
  EXPECT_EQ(get_pet_move_in_target("ask", state()).error(),
            "move-in presentation state can only be read by the main or pet window");
}

TEST_F(PetReports, MovingTheActivePetInHidesItUntilItPresentsAgain) {
  (*state().pet_renderer_readiness.lock())->presented = PetRendererMark{{"mochi", "0123abcd"}, 1};
  // The target is stored, but it names a pet other than the active one, so neither the frame nor
  // the visibility rule is affected.
  ASSERT_TRUE(*set_pet_move_in_target(app(), state(), hooks_, "main", "other", 1));
  EXPECT_TRUE(readiness().presented.has_value()) << "another pet leaves the frame alone";
  EXPECT_FALSE(*pet_move_in_suppresses_active_pet(state()));

  // The id must be above the 1 used before, or this request would lose and nothing below would
  // change.
  ASSERT_TRUE(*set_pet_move_in_target(app(), state(), hooks_, "main", "mochi", 2));
  desktop_.manual_main_thread().run_pending();
  // Dropping the presented mark means that the pet needs a new presented report before it can take
  // the pointer again.
  EXPECT_FALSE(readiness().presented.has_value());
  EXPECT_TRUE(*pet_move_in_suppresses_active_pet(state()));
  EXPECT_FALSE(desktop_.window("pet").visible);

  // Another active pet is not the one moving in.
  (*state().settings.lock())->active_pet_id = "other-pet";
  // The target still names "mochi"; the answer changes because it is worked out from the active
  // pet at the time of asking.
  EXPECT_FALSE(*pet_move_in_suppresses_active_pet(state()));
}

TEST_F(PetReports, AMainPageReloadEndsItsPresentation) {
  // This sets up the reaction to page loads, so it has to run before the events below are sent.
  clear_pet_move_in_target_on_main_reload(app(), state(), hooks_);
  ASSERT_TRUE(*set_pet_move_in_target(app(), state(), hooks_, "main", "mochi", 7));
  desktop_.manual_main_thread().run_pending();
  EXPECT_FALSE(desktop_.window("pet").visible);

  desktop_.send_event({"pet", platform::WindowPageLoadStarted{}}); // not the main page
  // The queue is run even though no change is expected; otherwise a wrongly queued clear would go
  // unnoticed.
  desktop_.manual_main_thread().run_pending();
  EXPECT_TRUE(get_pet_move_in_target("main", state())->has_value());

  desktop_.send_event({"main", platform::WindowPageLoadStarted{}});
  desktop_.manual_main_thread().run_pending();
  // A reload of the main page ends the presentation without a request id, since the page that knew
  // the id is gone. The pet is shown again and is told through a null event.
  EXPECT_FALSE(get_pet_move_in_target("main", state())->has_value());
  EXPECT_TRUE(desktop_.window("pet").visible);
  EXPECT_EQ(emitter_.events().back().payload, "null");
}

} // namespace
} // namespace zorlan::windows
