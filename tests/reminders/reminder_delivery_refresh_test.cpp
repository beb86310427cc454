// The card window kept in step with the presentation: the event first, then show, hide or
// close by the run's step and the system's state, the overlay clear, and the presentation
// commands of the card's page.

#include "reminder_delivery_fixture.h"
#include "reminders/reminder_delivery_refresh.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

using app::desktop_overlays::OverlayKind;
using reminders::CardOutcome;

// The card window as a list of calls; each call notes whether the pages had already heard
// the presentation.
class FakeCardWindow final : public reminders::DeliveryCardWindow {
public:
  explicit FakeCardWindow(RecordingEmitter& emitter) : emitter_(emitter) {}
  // A window counts as existing from `create` until `close`. Hiding leaves it in existence, so a
  // later refresh would find it and not create another.
  bool exists() override { return open; }
  core::Status create() override {
    note("create");
    open = true;
    return {};
  }
  core::Status place(bool) override {
    note("place");
    return {};
  }
  core::Status show() override {
    note("show");
    return {};
  }
  core::Status hide() override {
    note("hide");
    // The call is noted before the failure is returned, so a refused hide still appears in
    // `calls`.
    return hide_fails ? core::Status(core::err("hide refused")) : core::Status();
  }
  core::Status close() override {
    note("close");
    open = false;
    return {};
  }
  bool open = false;
  bool hide_fails = false;
  std::vector<std::string> calls;

private:
  // Searches everything the emitter has recorded so far for the delivery event. If there is none,
  // the call gets a suffix, so `show` becomes `show before the event` and an exact comparison of
  // `calls` checks the order against the event as well.
  void note(const char* what) {
    bool heard = false;
    for (const auto& e : emitter_.events()) {
      heard = heard || e.event == reminders::kDeliveryChangedEvent;
    }
    calls.emplace_back(heard ? what : std::string(what) + " before the event");
  }
  RecordingEmitter& emitter_;
};

// Adds a fake card and a single reminder "a" to the delivery fixture. With `due` the reminder is
// on display at generation 1; without it the account is active but has nothing to present. The
// card can take the emitter by reference because the base class, which owns it, is built first.
struct RefreshFixture : DeliveryFixture {
  explicit RefreshFixture(bool due) {
    auto account = account_with({reminder("a")});
    if (due) {
      account.delivery.visible = {{uuid("a"), 1}};
    }
    start(account);
  }
  // Puts a running tutorial for the active account in place and sets its step; without this call
  // the fixture has no run.
  void run_step(const char* step) {
    tutorial.run = run_target("acct", "run-1");
    tutorial.run->step = step;
  }
  void lock_screen() {
    (*state.wellness_system_state.lock())->locked = true;
  }
  // Runs one refresh and answers whether it cleared the reminder overlays (kind 3).
  bool refresh() {
    // The overlay is reported as present first, so finding it absent afterwards proves that this
    // refresh cleared it.
    state.desktop_overlays.report(OverlayKind::ReminderPetPresence, true);
    reminders::refresh_delivery_window_on_main_thread(f.app(), state,
                                                      {pet_hooks, tutorial, scheduler}, card);
    return !state.desktop_overlays.snapshot().reminder_pet_presence;
  }
  std::vector<std::string> payloads() {
    std::vector<std::string> out;
    for (const auto& e : f.emitter_.events()) {
      if (e.event == reminders::kDeliveryChangedEvent) {
        EXPECT_EQ(e.label, "") << "sent to every window";
        out.push_back(e.payload);
      }
    }
    return out;
  }
  FakeCardWindow card{f.emitter_};
};

// The rows follow one order of choice. A presentation while active shows the card whatever the
// step. Otherwise a run keeps the window hidden, unless its step is "completed" or "skipped", and
// without a run the window closes. "complete" is not "completed": the first still hides, the
// second closes.
TEST(ReminderDeliveryRefresh, ShowWinsOverHideAndHideOverClose) {
  const struct Row {
    bool presentation;
    bool active;
    std::optional<std::string_view> step;
    CardOutcome outcome;
  } rows[] = {
      {true, true, std::nullopt, CardOutcome::Show},
      {true, true, "guide", CardOutcome::Show},
      {true, false, std::nullopt, CardOutcome::Close},
      {true, false, "guide", CardOutcome::Hide},
      {true, false, "preparing", CardOutcome::Hide},
      {false, true, "complete", CardOutcome::Hide},
      {false, true, "completed", CardOutcome::Close},
      {false, true, "skipped", CardOutcome::Close},
      {false, false, "reminder", CardOutcome::Hide},
      {false, true, std::nullopt, CardOutcome::Close},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.step.value_or("no run")));
    EXPECT_EQ(reminders::choose_card_outcome(r.presentation, r.active, r.step), r.outcome);
  }
}

// In these rows the overlays are cleared after a hide that succeeded, or when the card is not to
// be shown and no window exists. Showing, closing and a failed hide leave them reported. So
// "nothing due, run in guide" with no window makes no call at all and still clears.
TEST(ReminderDeliveryRefresh, DrivesTheWindowAfterTheEventAndClearsTheOverlaysOnlyWhenItMay) {
  const struct Row {
    const char* name;
    bool due;
    bool locked;
    const char* step; // nullptr: no run
    bool window_open;
    bool hide_fails;
    std::vector<std::string> calls;
    bool cleared;
  } rows[] = {
      {"due, open: presented", true, false, nullptr, true, false, {"place", "show"}, false},
      {"due, missing: created and presented at once", true, false, nullptr, false, false,
       {"create", "place", "show"}, false},
      {"due but locked, no run: closed", true, true, nullptr, true, false, {"close"}, false},
      {"due but locked, run in guide: hidden", true, true, "guide", true, false, {"hide"}, true},
      {"a failed hide reports nothing", true, true, "guide", true, true, {"hide"}, false},
      {"nothing due, run in complete: hidden", false, false, "complete", true, false, {"hide"},
       true},
      {"nothing due, run completed: closed", false, false, "completed", true, false, {"close"},
       false},
      {"nothing due, run skipped, missing: cleared", false, false, "skipped", false, false, {},
       true},
      {"nothing due, run in guide, missing: cleared", false, false, "guide", false, false, {},
       true},
      {"nothing due, no run, missing: cleared", false, false, nullptr, false, false, {}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row gets a fixture of its own, because the calls and events are collected over its
    // whole life and are compared in full.
    RefreshFixture d(r.due);
    if (r.locked) {
      d.lock_screen();
    }
    if (r.step != nullptr) {
      d.run_step(r.step);
    }
    d.card.open = r.window_open;
    d.card.hide_fails = r.hide_fails;
    EXPECT_EQ(d.refresh(), r.cleared);
    EXPECT_EQ(d.card.calls, r.calls);
    const auto payloads = d.payloads();
    ASSERT_EQ(payloads.size(), 1U);
    // The payload follows what is due and not whether the card may be shown: the locked rows still
    // send a presentation, though their window is hidden or closed.
    EXPECT_EQ(payloads[0] == "null", !r.due);
    EXPECT_TRUE(d.locked_window_calls.empty());
  }
}

// The window is missing and the reminder is due at first, so without a second look the refresh
// would go on to create the card. The hook empties the card once the event has gone out, and no
// window call may follow.
TEST(ReminderDeliveryRefresh, TheCreationReadsThePresentationAgain) {
  RefreshFixture d(true);
  // The card stops being due between the event and the creation.
  d.f.emitter_.after_emit_all = [&](std::string_view) {
    (*d.state.reminders.lock())->state.accounts["acct"].delivery.visible.clear();
  };
  d.refresh();
  // The hook is taken away once the refresh under test is over, so no later event runs it.
  d.f.emitter_.after_emit_all = nullptr;
  EXPECT_TRUE(d.card.calls.empty());
  EXPECT_NE(d.payloads().at(0), "null") << "the event still told the due card";
}

TEST(ReminderDeliveryRefresh, WritesItsFaultsAndGoesOn) {
  {
    RefreshFixture d(true);
    d.f.emitter_.fail_emits_to_all("no pages");
    // The capture starts after the fixture is set up, so the exact comparison covers the lines
    // logged by the refresh and none from the preparation.
    LogCapture log;
    d.refresh();
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[reminders] failed to emit delivery state: no pages"});
    // No page heard it, and the card is shown all the same.
    EXPECT_EQ(d.card.calls,
              (std::vector<std::string>{"create before the event", "place before the event",
                                        "show before the event"}));
  }
  {
    // A locked screen, a run in "guide" and an open window lead to a hide, which is then refused.
    // The refusal must reach the log once and must not stop the refresh from returning.
    RefreshFixture d(true);
    d.lock_screen();
    d.run_step("guide");
    d.card.open = true;
    d.card.hide_fails = true;
    LogCapture log;
    d.refresh();
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[reminders] failed to hide delivery window: hide refused"});
  }
}

// Goes through the object that production code would post to, not the free function. `attach`
// comes before the refresh, since it hands over the hooks, tutorial and scheduler that
// `RefreshFixture::refresh` passes directly. The local card starts closed, hence `create` first.
TEST(ReminderDeliveryRefresh, ThePostedRefreshDrivesTheCardWindow) {
  RefreshFixture d(true);
  FakeCardWindow card(d.f.emitter_);
  reminders::MainThreadDeliveryRefresh refresh(d.f.app(), card);
  refresh.attach({d.pet_hooks, d.tutorial, d.scheduler});
  refresh.refresh_on_main_thread();
  EXPECT_EQ(card.calls, (std::vector<std::string>{"create", "place", "show"}));
}

TEST(ReminderPresentationCommands, AnswerThePresentationToTheirWindows) {
  RefreshFixture d(true);
  const auto from_main = d.call("get_reminder_delivery_presentation", "{}", "main");
  ASSERT_TRUE(from_main.ok) << from_main.json;
  EXPECT_TRUE(from_main.json.starts_with(R"({"accountId":"acct","accountEpoch":1,)"))
      << from_main.json;
  // Whole replies are compared, so both windows, and both commands when sent from the card, must
  // give the same answer.
  EXPECT_EQ(d.call("get_reminder_delivery_presentation", "{}", "reminder"), from_main);
  EXPECT_EQ(d.call("refresh_reminder_delivery_presentation", "{}", "reminder"), from_main);

  EXPECT_EQ(d.call("get_reminder_delivery_presentation", "{}", "pet"),
            app::commands::reject("reminder delivery requires main or reminder window"));
  EXPECT_EQ(d.call("refresh_reminder_delivery_presentation", "{}", "main"),
            app::commands::reject("reminder presentation refresh requires reminder window"));

  // The card's own batch is read before its body as well.
  EXPECT_EQ(d.call("commit_reminder_delivery_action",
                   R"({"accountId":"acct","accountEpoch":1,"operations":null,)"
                   R"("deferWindowRefresh":false})"),
            app::commands::reject("invalid args `operations` for command "
                                  "`commit_reminder_delivery_action`: invalid type: null, "
                                  "expected a sequence"));

  // With nothing on display the command still succeeds and answers `null`, so a page can tell an
  // empty card from a failure.
  RefreshFixture idle(false);
  EXPECT_EQ(idle.call("get_reminder_delivery_presentation", "{}", "main"),
            app::commands::resolve("null"));
}

TEST(ReminderPresentationCommands, AnUnavailableStoreFailsBothButTheRefreshIsStillAskedFor) {
  RefreshFixture d(true);
  // Drains the refresh left over from `start`; otherwise the counts below would include it.
  d.run_main();
  (*d.state.reminders.lock())->unavailable = "the file is unreadable";
  const auto unavailable =
      app::commands::reject("reminder state unavailable: the file is unreadable");
  EXPECT_EQ(d.call("get_reminder_delivery_presentation", "{}", "main"), unavailable);
  // Reading the presentation posts no refresh, while the refresh command posts one even though its
  // reply is a rejection, as the 1 below shows.
  EXPECT_EQ(d.run_main(), 0);
  EXPECT_EQ(d.call("refresh_reminder_delivery_presentation", "{}", "reminder"), unavailable);
  EXPECT_EQ(d.run_main(), 1);
}

} // namespace
} // namespace zorlan::test
