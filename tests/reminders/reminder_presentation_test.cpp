// What the card shows: its reminders, the practice card, and when the desktop pet joins it.

#include "reminder_delivery_fixture.h"
#include "reminders/reminder_presentation.h"
#include "reminders/reminder_window_steps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

using reminders::DeliveryEnvironment;
using reminders::ReminderPetArtwork;
using reminders::TutorialPhase;
using reminders::video_artwork;

// The key comes out as "video:" plus the path. card_runtime stores this same key as the ready one,
// and that match is what lets the pet join the card in the unchanged case.
const ReminderPetArtwork kPetArt = video_artwork("/pets/p1/42-skill-dialog-peek-front-blink.mov");
const ReminderPetArtwork kRunArt = video_artwork("/runs/front.mov");

// The desktop half of the starting point: pet p1 is active, has artwork and may be lent. Its id
// has to match daily_pet_id in card_runtime, or the card loses both artwork and pet.
DeliveryEnvironment lendable() {
  DeliveryEnvironment env;
  env.pet_id = "p1";
  env.pet_artwork = kPetArt;
  env.pet_lendable = true;
  return env;
}

// The runtime half of the starting point, built to agree with lendable() on the pet and its
// artwork key. The epoch is 3 rather than 1 so that a card which fell back to some first epoch
// would be noticed.
reminders::ReminderRuntime card_runtime() {
  reminders::ReminderRuntime r;
  r.active_account = reminders::ActiveAccount{"acct", 3};
  auto account = account_with({reminder("a"), reminder("b", 2)});
  // A member pairs a reminder with the generation it was shown for: b is at 2 and a at 1, as built
  // above. When a case adds one to each generation, the pairs no longer match (2 against 3, 1
  // against 2) and there is no card left to show.
  account.delivery.visible = {{uuid("b"), 2}, {uuid("a"), 1}};
  account.delivery.auto_dismiss_at_ms = 1234;
  r.state.accounts["acct"] = account;
  r.daily_pet_id = "p1";
  r.ready_artwork_key = kPetArt.key;
  return r;
}

// Runs a table of small departures from one starting point. A case edits the runtime, the desktop
// environment or both, and the loop compares the card that delivery_presentation works out from
// the two, so a failing name points at the single condition that was changed.
TEST(ReminderPresentation, TheCardFollowsTheRuntimeAndTheDesktopAroundIt) {
  // The defaults describe a normal card without artwork or pet, so a case written with {} expects
  // the reminders to stay on show when the pet cannot be used.
  struct Expect {
    bool present = true;
    bool tutorial = false;
    std::optional<ReminderPetArtwork> artwork;
    // Kept apart from artwork because the two can differ: while the ready key is stale or Ask is
    // visible, the card still names the pet's artwork but the pet has not joined.
    bool with_pet = false;
  };
  struct Case {
    const char* name;
    std::function<void(reminders::ReminderRuntime&, DeliveryEnvironment&)> change;
    Expect expect;
  };
  const Expect kNoPet{true, false, std::nullopt, false};
  // With present false the loop stops after the presence check, so the other three values are not
  // compared.
  const Expect kNoCard{false, false, std::nullopt, false};
  const std::string run = uuid("run");
  // Builds a change function that puts the runtime into a practice run at the given phase. Cases
  // that need more than the phase call the result with their own r and e, then edit the
  // environment as well.
  const auto practice = [run](TutorialPhase phase) {
    return [run, phase](reminders::ReminderRuntime& r, DeliveryEnvironment&) {
      r.tutorial = reminders::ReminderTutorialState{run, "2023-11-14T22:13:21Z", phase};
    };
  };
  const Case cases[] = {
      {"the normal card with its pet", [](auto&, auto&) {}, {true, false, kPetArt, true}},
      {"artwork not yet reported ready",
       [](auto& r, auto&) { r.ready_artwork_key = "video:/old.mov"; },
       {true, false, kPetArt, false}},
      {"Ask visible keeps the artwork without the pet",
       [](auto&, auto& e) { e.ask_visible = true; },
       {true, false, kPetArt, false}},
      {"another daily pet", [](auto& r, auto&) { r.daily_pet_id = "p2"; }, {}},
      {"no daily pet", [](auto& r, auto&) { r.daily_pet_id.reset(); }, {}},
      {"the pet not lendable (a wellness break or a claim)",
       [](auto&, auto& e) { e.pet_lendable = false; },
       {}},
      {"no active pet in the cache", [](auto&, auto& e) { e.pet_id.reset(); }, {}},
      {"every member edited to a new generation",
       [](auto& r, auto&) {
         for (auto& [id, rem] : r.state.accounts["acct"].reminders) {
           rem.schedule_generation += 1;
         }
       },
       kNoCard},
      {"no active account", [](auto& r, auto&) { r.active_account.reset(); }, kNoCard},
      {"a scheduled practice leaves the normal card",
       practice(TutorialPhase::Scheduled),
       {true, false, kPetArt, true}},
      {"the practice card shows the run's pet",
       [&](auto& r, auto& e) {
         // The environment names the same run as the tutorial state, so the card takes the run's
         // own artwork. It wins over kPetArt, and with_pet stays false although the daily pet and
         // its ready key are still in place.
         practice(TutorialPhase::Due)(r, e);
         e.tutorial_run_id = run;
         e.tutorial_artwork = kRunArt;
       },
       {true, true, kRunArt, false}},
      {"the practice card borrows a pet off the desktop",
       [&](auto& r, auto& e) {
         // An acknowledged run still shows the practice card. Here pet_off_desktop is what brings
         // in kPetArt and the pet; the next case leaves it unset and gets neither.
         practice(TutorialPhase::AcknowledgedInRun)(r, e);
         e.pet_off_desktop = true;
       },
       {true, true, kPetArt, true}},
      {"the practice card without a pet off the desktop",
       practice(TutorialPhase::Due),
       {true, true, std::nullopt, false}},
  };
  for (const Case& c : cases) {
    // Both halves are rebuilt for each case, so an edit made by one case cannot reach the next.
    auto runtime = card_runtime();
    auto env = lendable();
    c.change(runtime, env);
    const auto p = reminders::delivery_presentation(runtime, env);
    // An ASSERT, because a wrong answer here would leave nothing sensible to compare. It ends the
    // whole test, while the EXPECTs below let the remaining fields and cases run.
    ASSERT_EQ(p.has_value(), c.expect.present) << c.name;
    if (!p) {
      continue;
    }
    EXPECT_EQ(p->tutorial, c.expect.tutorial) << c.name;
    EXPECT_EQ(p->pet_artwork, c.expect.artwork) << c.name;
    EXPECT_EQ(p->with_pet, c.expect.with_pet) << c.name;
    // The epoch is that of the active account, for the practice card as much as for the normal
    // one.
    EXPECT_EQ(p->account_epoch, 3U) << c.name;
    // The account still holds a deadline of 1234 during practice, so an empty value here shows
    // that the normal card's timer is not carried over to the practice card.
    if (p->tutorial) {
      EXPECT_EQ(p->auto_dismiss_at_ms, std::nullopt) << c.name;
      EXPECT_EQ(p->tutorial_id, run) << c.name;
    } else {
      // In the group's order, not the map's.
      ASSERT_EQ(p->reminders.size(), 2U) << c.name;
      EXPECT_EQ(p->reminders[0].id, uuid("b")) << c.name;
      EXPECT_EQ(p->auto_dismiss_at_ms, 1234) << c.name;
    }
  }
}

// A candidate counts only if it is an existing file whose name matches to the letter, and among
// those the earliest in the list wins. Each path has its own directory, so upper and first stay
// two files even on a file system that ignores case.
TEST(ReminderPresentation, TheCardArtworkIsTheFirstExistingFileOfTheExactName) {
  TempDir dir;
  const auto make = [&](const std::string& name) {
    const auto path = dir.path() / name;
    std::filesystem::create_directories(path.parent_path());
    write_text(path, "webm");
    return path;
  };
  const auto upper = make("a/42-skill-dialog-peek-front-blink.MOV");
  const auto first = make("b/42-skill-dialog-peek-front-blink.mov");
  const auto second = make("c/42-skill-dialog-peek-front-blink.mov");
  const auto other = make("d/41-idle.mov");
  // This path is never created: the name is right, but there is no file behind it.
  const auto missing = dir.path() / "e/42-skill-dialog-peek-front-blink.mov";
  // A directory bearing the right name, which a check for mere existence would accept.
  std::filesystem::create_directories(dir.path() / "f/42-skill-dialog-peek-front-blink.mov");
  const auto folder = dir.path() / "f/42-skill-dialog-peek-front-blink.mov";

  // Four candidates are passed over: wrong letter case, other name, no file, a directory. Both
  // first and second then qualify, and list order decides for first.
  EXPECT_EQ(reminders::preferred_local_pet_artwork({upper, other, missing, folder, first, second}),
            video_artwork(first.string()));
  EXPECT_EQ(reminders::preferred_local_pet_artwork({upper, other, missing, folder}), std::nullopt);
  EXPECT_EQ(video_artwork(first.string()).key, "video:" + first.string());
}

// Compares the text literally, so a reordered key fails the test even though the JSON would mean
// the same.
TEST(ReminderPresentation, TheRecordIsWrittenWithItsKeysInOrder) {
  auto runtime = card_runtime();
  // Drops a, the last member, which leaves b as the one reminder in the array.
  runtime.state.accounts["acct"].delivery.visible.pop_back();
  const auto p = reminders::delivery_presentation(runtime, lendable());
  const std::string json = reminders::presentation_json(p);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; a
  // result of 0 means the text begins this way.
  EXPECT_EQ(json.rfind(R"({"accountId":"acct","accountEpoch":3,"reminders":[{)", 0), 0U) << json;
  // The fragment runs to the record's closing brace. Key and source are pasted in without JSON
  // escaping, which works because this path has no quotes or backslashes.
  EXPECT_NE(
      json.find(R"("autoDismissAtMs":1234,"withPet":true,"petArtwork":{"kind":"video","key":")" +
                kPetArt.key + R"(","source":")" + kPetArt.source +
                R"(","isLocal":true},"tutorial":false,"tutorialId":null})"),
      std::string::npos)
      << json;
  EXPECT_EQ(reminders::presentation_json(std::nullopt), "null");
}

// The pet's commands over the fixture: the daily pet, the artwork readiness, the presence.
class PetInCard : public ::testing::Test {
protected:
  // Prepares a desktop where the pet could join but has not been named yet. The artwork file comes
  // first because the cache entry for p1 points at it, and the account with one visible reminder
  // is handed to start last.
  void SetUp() override {
    art = make_artwork();
    auto cache = pets::UserPetCacheRuntime{"acct", {}};
    cache.cache.active_pet_id = "p1";
    cache.cache.user_pet_overrides["p1"].generated_video_paths = {art.source};
    **d.state.user_pet_cache.lock() = cache;
    d.f.desktop_.add_window("pet").visible = true;
    (*d.state.pet_renderer_readiness.lock())->presented = app::PetRendererMark{};
    auto account = account_with({reminder("a")});
    account.delivery.visible = {{uuid("a"), 1}};
    d.start(account);
  }
  // Writes a real file, since a path is accepted as artwork only when the file exists under this
  // exact name.
  ReminderPetArtwork make_artwork() {
    const auto path = dir.path() / "42-skill-dialog-peek-front-blink.mov";
    write_text(path, "webm");
    return video_artwork(path.string());
  }
  // Sampling the desktop ends with the tutorial's lock; neither it nor any window call may
  // come while the reminders' lock is held.
  void TearDown() override {
    EXPECT_TRUE(d.tutorial.lock_was_free);
    EXPECT_TRUE(d.locked_window_calls.empty());
  }
  reminders::DeliveryServices services() { return {d.pet_hooks, d.tutorial, d.scheduler}; }
  // Works the card out anew from the current state, so a test sees the effect of a command at
  // once. Callers dereference it unchecked, which relies on SetUp leaving reminder a visible and
  // due.
  std::optional<reminders::ReminderDeliveryPresentation> card() {
    return reminders::current_delivery_presentation(d.f.app(), d.state, d.tutorial);
  }

  // Declared before the fixture and so destroyed after it: the artwork file outlasts the objects
  // that refer to it.
  TempDir dir;
  DeliveryFixture d;
  ReminderPetArtwork art;
};

// Walks the pet through its two conditions in order. Naming the daily pet brings the artwork,
// reporting that artwork ready brings the pet, and ending the daily state takes the artwork away
// again.
TEST_F(PetInCard, ThePetJoinsOnceItIsTheDailyPetAndItsArtworkIsReady) {
  EXPECT_EQ(card()->pet_artwork, std::nullopt);
  // The last argument names the calling window. The same request is refused from the reminder
  // window and accepted from the pet window just below.
  EXPECT_EQ(d.call("set_reminder_daily_pet", R"({"petId":"p1","daily":true})", "reminder").json,
            R"("Daily pet state requires pet window")");
  ASSERT_TRUE(d.call("set_reminder_daily_pet", R"({"petId":"p1","daily":true})", "pet").ok);
  EXPECT_EQ(card()->pet_artwork, art);
  EXPECT_FALSE(card()->with_pet);
  // A stale key is ignored; the current one is stored and refreshes the card.
  d.run_main();
  // The run_main before this clears work left by naming the daily pet, so the 0 after the stale
  // key and the 1 after the current key come from the readiness calls alone. The stale call still
  // reports ok.
  ASSERT_TRUE(d.call("mark_reminder_pet_artwork_ready", R"({"artworkKey":"video:/old.mov"})").ok);
  EXPECT_EQ(d.run_main(), 0);
  EXPECT_FALSE(card()->with_pet);
  ASSERT_TRUE(
      d.call("mark_reminder_pet_artwork_ready", R"({"artworkKey":")" + art.key + R"("})").ok);
  EXPECT_EQ(d.run_main(), 1);
  EXPECT_TRUE(card()->with_pet);
  // Another pet's end of its daily state leaves this one.
  ASSERT_TRUE(d.call("set_reminder_daily_pet", R"({"petId":"p2","daily":false})", "pet").ok);
  EXPECT_TRUE(card()->with_pet);
  ASSERT_TRUE(d.call("set_reminder_daily_pet", R"({"petId":"p1","daily":false})", "pet").ok);
  EXPECT_EQ(card()->pet_artwork, std::nullopt);
}

TEST_F(PetInCard, AWellnessBreakKeepsThePetOnTheDesktop) {
  d.call("set_reminder_daily_pet", R"({"petId":"p1","daily":true})", "pet");
  {
    // The inner block gives the screensaver lock back before the environment is sampled.
    auto screensaver = d.state.screensaver.lock();
    (*screensaver)->mode = "wellness";
    (*screensaver)->is_showing = true;
  }
  const auto env = reminders::sample_delivery_environment(d.f.app(), d.state, d.tutorial);
  // The pet was named as daily above, which is otherwise enough for the artwork to appear. With
  // the break showing, the pet is neither lendable nor counted as off the desktop, and the card
  // goes without it.
  EXPECT_FALSE(env.pet_lendable);
  EXPECT_FALSE(env.pet_off_desktop);
  EXPECT_EQ(card()->pet_artwork, std::nullopt);
}

TEST_F(PetInCard, ShowingTheCardReportsDemandThenPresenceAndAnOldEpochReportsNothing) {
  // Stands in for the real window: place only notes its argument, while show goes to the fake
  // desktop so that the on_call hook can observe the overlay flags at that moment.
  class ShownWindow final : public reminders::ReminderWindow {
  public:
    explicit ShownWindow(FakeDesktop& desktop) : desktop_(desktop) {}
    core::Status place(bool follow_user) override {
      placed_following = follow_user;
      return {};
    }
    core::Status show() override { return desktop_.show("reminder"); }
    // Empty until place is called, which tells a window never placed from one placed without
    // following the user.
    std::optional<bool> placed_following;

  private:
    FakeDesktop& desktop_;
  };
  d.f.desktop_.add_window("reminder");
  d.call("set_reminder_daily_pet", R"({"petId":"p1","daily":true})", "pet");
  d.call("mark_reminder_pet_artwork_ready", R"({"artworkKey":")" + art.key + R"("})");
  std::vector<std::string> order;
  // The hook looks at the state during desktop calls. If try_lock fails, the reminders' lock is
  // held across a window call, and the noted name makes the check below and the one in TearDown
  // fail.
  d.f.desktop_.on_call = [&](std::string_view call) {
    if (!d.state.reminders.try_lock()) {
      d.locked_window_calls.emplace_back(call);
    }
    const auto flags = d.state.desktop_overlays.snapshot();
    const std::string now = std::string(flags.reminder_demand ? "demand" : "") +
                            (flags.reminder_pet_presence ? "+presence" : "");
    // Keeps changes only, skipping repeats and the time before any flag is up. A first entry of
    // "demand" therefore proves that demand was seen on its own; raised together, the flags would
    // have read "demand+presence".
    if (!now.empty() && (order.empty() || order.back() != now)) {
      order.push_back(now);
    }
  };
  ShownWindow window(d.f.desktop_);
  reminders::present_reminder_window(d.f.app(), d.state, services(), window);
  EXPECT_EQ(window.placed_following, true); // it was hidden
  EXPECT_TRUE(d.f.desktop_.window("reminder").visible);
  auto flags = d.state.desktop_overlays.snapshot();
  EXPECT_TRUE(flags.reminder_demand);
  EXPECT_TRUE(flags.reminder_pet_presence);
  EXPECT_EQ(order.front(), "demand");
  EXPECT_TRUE(d.locked_window_calls.empty());

  const auto presence = [](std::uint64_t epoch, bool visible) {
    return R"({"accountId":"acct","accountEpoch":)" + std::to_string(epoch) + R"(,"visible":)" +
           (visible ? "true" : "false") + "}";
  };
  // Epoch 7 is not the account's current one: the call succeeds yet presence stays up. The same
  // request with epoch 1 takes it down.
  EXPECT_TRUE(d.call("set_reminder_pet_presence", presence(7, false)).ok);
  EXPECT_TRUE(d.state.desktop_overlays.snapshot().reminder_pet_presence);
  EXPECT_TRUE(d.call("set_reminder_pet_presence", presence(1, false)).ok);
  EXPECT_FALSE(d.state.desktop_overlays.snapshot().reminder_pet_presence);
  EXPECT_EQ(d.call("set_reminder_pet_presence", presence(1, true), "pet").json,
            R"("reminder pet presence requires reminder window")");
  EXPECT_TRUE(d.call("set_reminder_pet_presence", presence(1, true)).ok);
  EXPECT_TRUE(d.state.desktop_overlays.snapshot().reminder_pet_presence);
}

} // namespace
} // namespace zorlan::test
