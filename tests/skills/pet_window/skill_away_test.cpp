// The timed-away Skill: its claim on the pet window, the return deadline, and a tutorial's
// pre-emption with its commit and rollback.

#include "skills/pet_window/skill_away.h"
#include "windows/pet_window_fixture.h"
#include "windows/state_helpers.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace zorlan::skills {
namespace {

using namespace std::chrono_literals;

// Two different ids in the plain lower-case, hyphenated form, so that one can stand for a
// competing request and compare equal to the text kept in the gate.
const std::string kR = "6f1c2a4e-8b3d-4c5e-9f60-7a8b9c0d1e2f";
const std::string kS = "0d1e2f6f-1c2a-4e8b-8d4c-5e9f607a8b9c";

class SkillAwayTest : public test::PetWindowFixture, public testing::Test {
protected:
  // The pet starts visible, so that a hide can be told from a window that was never shown.
  SkillAwayTest() : state_(manage_with_local_pet()) { desktop_.window("pet").visible = true; }

  // Each begin in a test uses the same deadlines_ object, so timers armed for an earlier claim are
  // still there when a later one starts.
  SkillAwayServices services() { return {app(), state_, hooks_, deadlines_}; }
  core::Status begin(const std::string& id, std::uint64_t seconds = 10) {
    return begin_pet_skill_away(services(), id, seconds);
  }
  core::Status restore(const std::string& id) {
    return restore_pet_after_skill_away(app(), state_, hooks_, id);
  }
  core::Result<std::optional<std::string>> preempt() {
    return cancel_pet_skill_away_for_tutorial(app(), state_, hooks_);
  }
  void rollback(const std::string& id) {
    rollback_pet_skill_away_tutorial_preemption(app(), state_, hooks_, id);
  }
  // Returns a copy, taken while the lock is held. The test with a poisoned gate does not call this
  // and judges the commands by their results instead.
  std::optional<std::string> gate() { return **state_.skill_away_request.lock(); }
  std::optional<std::string> slot() { return **state_.preempted_skill_away.lock(); }
  // After the show the visibility decision queued on the main thread.
  bool pet_visible() {
    desktop_.manual_main_thread().run_pending();
    return desktop_.window("pet").visible;
  }
  std::vector<std::string> return_events() {
    std::vector<std::string> out;
    for (const auto& e : emitter_.events()) {
      if (e.event == kTimedAwayReturnDueEvent) {
        EXPECT_EQ(e.label, ""); // to every window
        out.push_back(e.payload);
      }
    }
    return out;
  }
  static std::string due(const std::string& id, bool restored = true) {
    return R"({"requestId":")" + id + R"(","restored":)" + (restored ? "true" : "false") + "}";
  }
  // Counts the recorded hide operations, since the visible flag cannot show that an already hidden
  // window was hidden once more.
  long hides() {
    const auto changes = desktop_.changes();
    return std::ranges::count(changes, std::string("hide pet"));
  }

  app::AppState& state_;
  std::shared_ptr<AwayDeadlines> deadlines_ = std::make_shared<AwayDeadlines>(desktop_.timers());
};

TEST_F(SkillAwayTest, BeginHidesThePetUntilTheDeadlineGivesItBack) {
  ASSERT_TRUE(begin("  " + kR + "\t", 10).ok());
  EXPECT_EQ(gate(), kR); // the trimmed text
  EXPECT_FALSE(pet_visible());
  // Ten seconds are 10000 ms: at 9999 nothing has been sent, and the one remaining millisecond
  // fires the deadline, which frees the gate, shows the pet and sends the event.
  desktop_.timers().advance(9999ms);
  EXPECT_TRUE(return_events().empty());
  desktop_.timers().advance(1ms);
  EXPECT_EQ(gate(), std::nullopt);
  EXPECT_TRUE(pet_visible());
  EXPECT_EQ(return_events(), std::vector{due(kR)});
}

// The duration bounds are inclusive: 1 and 86400 pass, 0 and 86401 are refused. An id may be upper
// case without hyphens, in braces, behind a urn:uuid: prefix or surrounded by Unicode spaces, but
// one extra digit makes it invalid.
TEST_F(SkillAwayTest, RequestIdsAndDurations) {
  const struct {
    std::string id;
    std::uint64_t seconds;
    const char* error; // none: accepted
  } cases[] = {
      {kR, 1, nullptr},
      {"6F1C2A4E8B3D4C5E9F607A8B9C0D1E2F", 86400, nullptr},
      {"{" + kR + "}", 5, nullptr},
      {"urn:uuid:" + kR, 5, nullptr},
      {"\u00a0" + kR + "\u3000", 5, nullptr},
      {kR, 0, kInvalidAwayDuration},
      {kR, 86401, kInvalidAwayDuration},
      {"", 5, kInvalidSkillRequestId},
      {"   ", 5, kInvalidSkillRequestId},
      {"not-a-uuid", 5, kInvalidSkillRequestId},
      {kR + "0", 5, kInvalidSkillRequestId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + std::to_string(c.seconds));
    auto begun = begin(c.id, c.seconds);
    if (c.error == nullptr) {
      ASSERT_TRUE(begun.ok()) << begun.error();
      ASSERT_TRUE(gate().has_value());
      // Frees the gate for the next row, using the text the gate holds, not the spelling in the
      // row. The clock stands still in this test, so no deadline fires between rows.
      ASSERT_TRUE(restore(*gate()).ok());
    } else {
      ASSERT_FALSE(begun.ok());
      EXPECT_EQ(begun.error(), c.error);
      EXPECT_EQ(gate(), std::nullopt);
    }
  }
}

TEST_F(SkillAwayTest, ASecondBeginReHidesButKeepsTheFirstDeadline) {
  ASSERT_TRUE(begin(kR, 10).ok());
  // The same id may begin again, but its 1000 seconds are not used: the pet is hidden a second
  // time and the one pending timer stays as it was.
  ASSERT_TRUE(begin(kR, 1000).ok());
  EXPECT_EQ(hides(), 2);
  EXPECT_EQ(desktop_.timers().pending(), 1u);
  auto other = begin(kS, 5);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), kAnotherAwayOwnsPet);
  EXPECT_EQ(gate(), kR);
  // Far enough for both the 10 second deadline and a 1000 second one, so the single event proves
  // that no second timer was armed.
  desktop_.timers().advance(1000s);
  EXPECT_EQ(return_events(), std::vector{due(kR)});
}

TEST_F(SkillAwayTest, CancelAndRestoreEndTheClaimAndSilenceItsDeadline) {
  // Nothing owned: both succeed; restore still re-syncs the pet window.
  desktop_.window("pet").visible = false;
  EXPECT_TRUE(cancel_pet_skill_away(state_, kR).ok());
  EXPECT_FALSE(pet_visible());
  EXPECT_TRUE(restore(kR).ok());
  EXPECT_TRUE(pet_visible());

  // Another request owns the window.
  ASSERT_TRUE(begin(kS).ok());
  // Both calls run before the loop body, cancel first, and neither disturbs the claim that kS
  // holds.
  for (auto result : {cancel_pet_skill_away(state_, kR), restore(kR)}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kAwayDoesNotOwnPet);
  }
  EXPECT_EQ(gate(), kS);

  // Cancel drops the claim without showing the pet; restore shows it.
  ASSERT_TRUE(cancel_pet_skill_away(state_, kS).ok());
  EXPECT_EQ(gate(), std::nullopt);
  EXPECT_FALSE(pet_visible());
  ASSERT_TRUE(begin(kR).ok());
  ASSERT_TRUE(restore(kR).ok());
  EXPECT_TRUE(pet_visible());
  // Well past the 10 second deadlines of both claims, the cancelled and the restored one; neither
  // may send an event for a claim that has already ended.
  desktop_.timers().advance(60s);
  EXPECT_TRUE(return_events().empty());
}

// Both claims carry the same id, so comparing ids is not enough to tell them apart. The first
// deadline is due at 10 s and must leave the second claim alone; the second is due at 100 s,
// reached by the further 90.
TEST_F(SkillAwayTest, ADeadlineEndsOnlyTheClaimItWasArmedFor) {
  ASSERT_TRUE(begin(kR, 10).ok());
  ASSERT_TRUE(cancel_pet_skill_away(state_, kR).ok());
  ASSERT_TRUE(begin(kR, 100).ok());
  desktop_.timers().advance(10s); // the first claim's deadline
  EXPECT_EQ(gate(), kR);
  EXPECT_FALSE(pet_visible());
  EXPECT_TRUE(return_events().empty());
  desktop_.timers().advance(90s);
  EXPECT_EQ(gate(), std::nullopt);
  EXPECT_EQ(return_events(), std::vector{due(kR)});
}

TEST_F(SkillAwayTest, TutorialPreemptionCommitAndRollback) {
  // Pre-empted then committed: free, and the deadline finds nothing.
  ASSERT_TRUE(begin(kR, 10).ok());
  // Pre-emption moves the id from the gate to the slot, shows the pet and returns the id, which
  // the caller needs for the later commit or rollback.
  auto taken = preempt();
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_EQ(*taken, kR);
  EXPECT_EQ(gate(), std::nullopt);
  EXPECT_EQ(slot(), kR);
  EXPECT_TRUE(pet_visible());
  commit_pet_skill_away_tutorial_preemption(state_, kR);
  EXPECT_EQ(slot(), std::nullopt);
  desktop_.timers().advance(10s);
  EXPECT_TRUE(return_events().empty());

  // Nothing to take.
  taken = preempt();
  // Having nothing to pre-empt is a success with an empty optional, not an error.
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(*taken, std::nullopt);

  // Rolled back with the gate free: the away Skill holds the pet again, and its own deadline
  // still ends it.
  ASSERT_TRUE(begin(kR, 10).ok());
  ASSERT_TRUE(preempt().ok());
  // Rollback moves the id back from the slot to the gate and hides the pet again. The claim's
  // deadline keeps its original time, and the event list holds one entry because the committed
  // claim above sent none.
  rollback(kR);
  EXPECT_EQ(gate(), kR);
  EXPECT_EQ(slot(), std::nullopt);
  EXPECT_FALSE(pet_visible());
  desktop_.timers().advance(10s);
  EXPECT_EQ(return_events(), std::vector{due(kR)});
}

// The deadline recognises its claim in the slot as well as in the gate, and still sends the return
// event. It empties the slot, so the late rollback finds nothing to put back and cannot hide the
// pet with no timer left to return it.
TEST_F(SkillAwayTest, ADeadlineWhilePreemptedClearsTheSlotAndALaterRollbackRestoresNothing) {
  ASSERT_TRUE(begin(kR, 10).ok());
  ASSERT_TRUE(preempt().ok());
  desktop_.timers().advance(10s);
  EXPECT_EQ(slot(), std::nullopt);
  EXPECT_EQ(return_events(), std::vector{due(kR)});
  rollback(kR);
  EXPECT_EQ(gate(), std::nullopt);
}

// The slot is emptied even though the id cannot go back, so the pre-empted request ends here. The
// new owner's deadline lies at 50 s, and the advance by 10 s reaches only the old one.
TEST_F(SkillAwayTest, ARollbackAfterAnotherAwayTookTheGateRestoresNothing) {
  ASSERT_TRUE(begin(kR, 10).ok());
  ASSERT_TRUE(preempt().ok());
  ASSERT_TRUE(begin(kS, 50).ok());
  rollback(kR);
  EXPECT_EQ(gate(), kS);
  EXPECT_EQ(slot(), std::nullopt);
  desktop_.timers().advance(10s); // R's deadline: R owns nothing now
  EXPECT_EQ(gate(), kS);
  EXPECT_TRUE(return_events().empty());
}

// The claim ends even when there is no window to show, so the gate does not stay taken for good.
TEST_F(SkillAwayTest, WithoutAPetWindowTheDeadlineReleasesTheGateAndSendsNothing) {
  ASSERT_TRUE(begin(kR, 1).ok());
  desktop_.remove_window("pet");
  desktop_.timers().advance(1s);
  EXPECT_EQ(gate(), std::nullopt);
  EXPECT_TRUE(return_events().empty());
}

// The hide error is passed on unchanged, the gate is freed again and no timer is left pending, so
// a later begin starts from a clean state.
TEST_F(SkillAwayTest, AFailedHideReleasesTheClaim) {
  desktop_.window("pet").hide_error = "hide refused";
  auto begun = begin(kR);
  ASSERT_FALSE(begun.ok());
  EXPECT_EQ(begun.error(), "hide refused");
  EXPECT_EQ(gate(), std::nullopt);
  EXPECT_EQ(desktop_.timers().pending(), 0u);
}

TEST_F(SkillAwayTest, APoisonedGateFailsTheCommands) {
  test::poison(state_.skill_away_request);
  for (auto result : {begin(kR), cancel_pet_skill_away(state_, kR), restore(kR)}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), core::kPoisonedLock);
  }
  // Checked apart from the loop because its result type differs from the Status that the three
  // commands share.
  EXPECT_FALSE(preempt().ok());
}

} // namespace
} // namespace zorlan::skills
