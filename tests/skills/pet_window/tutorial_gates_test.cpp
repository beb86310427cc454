// The skill tutorial's argument checks, its active-pet and staleness checks, and the reveal
// gate.

#include "skills/pet_window/tutorial_gates.h"
#include "windows/main_window_presentation.h"
#include "windows/pet_window_fixture.h"
#include "windows/state_helpers.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace zorlan::skills {
namespace {

// Ids are compared exactly, with no trimming and no folding of case. The error repeats the id as
// it was given, spaces included.
TEST(SkillTutorialIds, OnlyTheSixExactIdsPass) {
  for (const char* id : {"sit", "beg", "high-five", "wand-watch", "snack-watch", "walk-off-screen"}) {
    EXPECT_TRUE(validate_skill_tutorial_id(id).ok()) << id;
  }
  for (const char* id : {"Sit", " sit", "sit ", "", "roll-over"}) {
    auto refused = validate_skill_tutorial_id(id);
    ASSERT_FALSE(refused.ok()) << id;
    EXPECT_EQ(refused.error(), std::string("invalid skill tutorial id: ") + id);
  }
}

// The limit is 128 characters and the empty id is refused. Unlike the menu's trace ids, a colon is
// allowed here, while a space, a dot and non-ASCII bytes are refused.
TEST(SkillTutorialCorrelationIds, LengthAndBytes) {
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {std::string(128, 'x'), true}, {"aZ9-:_", true},      {std::string(129, 'x'), false},
      {"", false},                   {"a b", false},        {"a.b", false},
      {"caf\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    auto checked = validate_skill_tutorial_correlation_id(c.id);
    EXPECT_EQ(checked.ok(), c.valid) << c.id;
    if (!c.valid) {
      EXPECT_EQ(checked.error(), kInvalidCorrelationId);
    }
  }
}

// The members are public because the table's lambdas reach them through a TutorialGatesTest
// reference. A test body is in a derived class, and protected access would not be granted through
// a reference to the base.
class TutorialGatesTest : public test::PetWindowFixture, public testing::Test {
public:
  TutorialGatesTest() : state_(manage_with_local_pet()) {
    desktop_.add_window("main").visible = true;
  }
  // Replaces the whole cache, so a second call switches the account or the active pet without
  // leftovers. One default-constructed pet is added, to keep the pet list from being empty.
  void load_account(const std::string& uid, std::optional<std::string> active) {
    pets::UserPetCacheRuntime runtime;
    runtime.account_uid = uid;
    runtime.cache.active_pet_id = std::move(active);
    runtime.cache.user_pets.emplace_back();
    **state_.user_pet_cache.lock() = std::move(runtime);
  }
  // The pet and account ids are fixed, so load_account must have been called with the same two for
  // the context to be current. The presentation id and the sequence are read at the time of the
  // call.
  SkillTutorialPresentationContext current_context() {
    return {"srv-1", "uid-1", windows::main_window_presentation_id(),
            state_.skill_tutorial_presentation_sequence.load()};
  }
  app::AppState& state_;
};

TEST_F(TutorialGatesTest, TheActivePetComesFromTheAccountCacheOnly) {
  // The settings name "mochi", but without an account cache nothing is active.
  auto refused = require_active_skill_tutorial_pet(state_, "mochi");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kTutorialPetNotActive);
  load_account("uid-1", "srv-1");
  EXPECT_TRUE(require_active_skill_tutorial_pet(state_, "srv-1").ok());
  EXPECT_FALSE(require_active_skill_tutorial_pet(state_, "mochi").ok());
  // The account cache alone decides which pet is active, yet the settings lock is taken too, and
  // its failure is reported as a lock error and not as an inactive pet. This comes last because
  // the checks above need the settings readable.
  test::poison(state_.settings);
  auto poisoned = require_active_skill_tutorial_pet(state_, "srv-1");
  ASSERT_FALSE(poisoned.ok());
  EXPECT_EQ(poisoned.error(), core::kPoisonedLock);
}

TEST_F(TutorialGatesTest, APresentationGoesStaleWhenAnyOfItsInputsChanges) {
  const struct {
    const char* name;
    // Takes the context as well as the fixture: the main window's presentation id comes from a
    // free function, so that row makes the context differ instead of the state.
    std::function<void(TutorialGatesTest&, SkillTutorialPresentationContext&)> change;
  } cases[] = {
      {"a newer presentation",
       [](TutorialGatesTest& t, auto&) { ++t.state_.skill_tutorial_presentation_sequence; }},
      {"the main window presented again",
       [](TutorialGatesTest&, auto& c) { ++c.main_window_presentation_id; }},
      {"the main window hidden",
       [](TutorialGatesTest& t, auto&) { t.desktop_.window("main").visible = false; }},
      {"another account", [](TutorialGatesTest& t, auto&) { t.load_account("uid-2", "srv-1"); }},
      {"signed out", [](TutorialGatesTest& t, auto&) { t.state_.user_pet_cache.lock().value()->reset(); }},
      {"another active pet",
       [](TutorialGatesTest& t, auto&) { t.load_account("uid-1", "srv-2"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous row changed in the account and the window. The raised sequence
    // needs no undoing, because current_context reads it anew.
    load_account("uid-1", "srv-1");
    desktop_.window("main").visible = true;
    SkillTutorialPresentationContext context = current_context();
    // Must pass before the change is made, so that the refusal after it can come from that one
    // change.
    ASSERT_TRUE(require_current_skill_tutorial_presentation(app(), state_, context).ok());
    c.change(*this, context);
    auto stale = require_current_skill_tutorial_presentation(app(), state_, context);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error(), kPresentationNotCurrent);
  }
  // Without any account both sides are absent and the presentation is current.
  state_.user_pet_cache.lock().value()->reset();
  // An empty pet id and an absent uid stand for the signed-out side. The sequence is read again
  // because the first row has raised it.
  SkillTutorialPresentationContext signed_out{"", std::nullopt,
                                              windows::main_window_presentation_id(),
                                              state_.skill_tutorial_presentation_sequence.load()};
  EXPECT_TRUE(require_current_skill_tutorial_presentation(app(), state_, signed_out).ok());
}

// A freshly managed pet passes the gate, so each row's refusal comes from the one condition it
// sets. The rows get the same error, which means a caller learns that the pet is suppressed but
// not why.
TEST_F(TutorialGatesTest, TheRevealGateRefusesWhileAnythingOwnsOrHidesThePet) {
  ASSERT_TRUE(require_clear_skill_tutorial_reveal_gate(state_).ok());
  const struct {
    const char* name;
    std::function<void(app::AppState&)> arrange;
  } cases[] = {
      {"Ask visible",
       [](app::AppState& s) {
         s.desktop_overlays.report(app::desktop_overlays::OverlayKind::AskVisible, true);
       }},
      {"reminder demand",
       [](app::AppState& s) {
         s.desktop_overlays.report(app::desktop_overlays::OverlayKind::ReminderDemand, true);
       }},
      {"reminder pet presence",
       [](app::AppState& s) {
         s.desktop_overlays.report(app::desktop_overlays::OverlayKind::ReminderPetPresence, true);
       }},
      {"assistant tutorial hold", [](app::AppState& s) { s.assistant_tutorial_active = true; }},
      {"timed-away owner", [](app::AppState& s) { **s.skill_away_request.lock() = "away-1"; }},
      {"pet switched off", [](app::AppState& s) { s.settings.lock().value()->pet_enabled = false; }},
      // A wellness hand-off preserves the pet; only its owner passes the hand-off flag.
      {"wellness presented",
       [](app::AppState& s) {
         // The guard covers both writes and is released when the lambda returns, before the gate
         // check runs on the same state.
         auto saver = s.screensaver.lock();
         (*saver)->mode = "wellness";
         (*saver)->wellness_presented = true;
       }},
      {"no pets", [](app::AppState& s) { s.settings.lock().value()->pets.clear(); }},
      {"moving in",
       [](app::AppState& s) {
         **s.pet_move_in_target.lock() = app::PetMoveInPresentationTarget{"mochi", 1};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each row from an unsuppressed pet; with a shared state, the first condition would go
    // on refusing the later rows.
    test::PetWindowFixture f;
    app::AppState& s = f.manage_with_local_pet();
    c.arrange(s);
    auto refused = require_clear_skill_tutorial_reveal_gate(s);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), kPetWindowSuppressed);
  }
}

// A lock failure has to stay distinct from a suppressed pet, so the gate returns the lock error
// itself. It also shows that the gate reads the renderer readiness.
TEST_F(TutorialGatesTest, TheRevealGateFailsOnAPoisonedRendererReadinessLock) {
  test::poison(state_.pet_renderer_readiness);
  auto poisoned = require_clear_skill_tutorial_reveal_gate(state_);
  ASSERT_FALSE(poisoned.ok());
  EXPECT_EQ(poisoned.error(), core::kPoisonedLock);
}

} // namespace
} // namespace zorlan::skills
