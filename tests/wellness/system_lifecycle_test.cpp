// The session's lock and the machine's sleep as the pages and the reminders see them, the
// wellness preferences, and the idle time.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "core/log.h"
#include "support/app_fixture.h"
#include "support/blocked_settings.h"
#include "support/dispatch_reply.h"
#include "support/fake_input_idle.h"
#include "wellness/system_lifecycle.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorlan::wellness {
namespace {

using windows::WellnessLifecycleChange;
constexpr auto kLocked = WellnessLifecycleChange::Locked;
constexpr auto kAsleep = WellnessLifecycleChange::DisplaysAsleep;
constexpr auto kUnlocked = WellnessLifecycleChange::Unlocked;
constexpr auto kAwake = WellnessLifecycleChange::DisplaysAwake;

// Google Test builds the fixture anew for each TEST_F, so a poisoned lifecycle lock or blocked
// settings writes stay with the app of the test that caused them.
class Lifecycle : public ::testing::Test {
protected:
  Lifecycle() {
    f_.manage(app::Settings{});
    // A constructor cannot hold a fatal ASSERT, so a failed binding is only reported here and the
    // test body still runs. idle_ is bound once; a later change to idle_.seconds shows in the next
    // answer.
    EXPECT_TRUE(bind_system_lifecycle_commands(dispatcher_, idle_).ok());
  }
  app::commands::Reply call(std::string name, std::string body = "{}") {
    return test::dispatch_and_run(dispatcher_, runtime_, {std::move(name), "pet", std::move(body)});
  }

  test::AppFixture f_;
  test::FakeInputIdle idle_;
  core::ManualExecutor runtime_;
  app::commands::Dispatcher dispatcher_{f_.app(), runtime_, app::commands::command_table()};
};

// Compared as text with the event name, a space and the payload, so key order and spacing in the
// JSON count.
constexpr const char* kSleepEvent =
    R"(pet://playback-power-event {"displayActive":false,"signal":"sleep"})";
constexpr const char* kWakeEvent =
    R"(pet://playback-power-event {"displayActive":true,"signal":"wake"})";

TEST_F(Lifecycle, OnlyChangesOfTheDerivedStateAreAnnouncedAndSleepWinsOverTheLock) {
  // In the expected lines the playback event appears only where the displays really change between
  // awake and asleep, and it comes before the state event. A lock or unlock alone sends just the
  // state event, and nothing at all while asleep.
  struct Case {
    const char* name;
    std::initializer_list<WellnessLifecycleChange> changes;
    std::vector<std::string> lines;
    const char* final_state;
  };
  const Case cases[] = {
      {"lock then unlock while awake",
       {kLocked, kUnlocked},
       {"wellness://system-state-changed \"locked\"", "follow locked",
        "wellness://system-state-changed \"active\"", "follow active"},
       "active"},
      {"sleep while locked, wake while locked, unlock",
       {kLocked, kAsleep, kAwake, kUnlocked},
       {"wellness://system-state-changed \"locked\"", "follow locked", kSleepEvent,
        "wellness://system-state-changed \"sleeping\"", "follow sleeping", kWakeEvent,
        "wellness://system-state-changed \"locked\"", "follow locked",
        "wellness://system-state-changed \"active\"", "follow active"},
       "active"},
      {"unlock while asleep is silent; the wake announces active",
       {kLocked, kAsleep, kUnlocked, kAwake},
       {"wellness://system-state-changed \"locked\"", "follow locked", kSleepEvent,
        "wellness://system-state-changed \"sleeping\"", "follow sleeping", kWakeEvent,
        "wellness://system-state-changed \"active\"", "follow active"},
       "active"},
      {"a second sleep and a lock while asleep change nothing",
       {kAsleep, kAsleep, kLocked},
       {kSleepEvent, "wellness://system-state-changed \"sleeping\"", "follow sleeping"},
       "sleeping"},
      {"a wake without a sleep changes nothing", {kAwake, kUnlocked}, {}, "active"},
  };
  for (const Case& c : cases) {
    **f_.app().state().wellness_system_state.lock() = app::WellnessSystemLifecycle{};
    // The events each change sent, then what the follower heard: the follower comes last.
    std::vector<std::string> lines;
    for (const WellnessLifecycleChange change : c.changes) {
      // The emitter keeps events from earlier changes and cases, so counting starts at its present
      // size and only this change's events are copied.
      std::size_t seen = f_.emitter_.events().size();
      update_wellness_system_state(f_.app(), change, [&](std::string_view state) {
        const auto events = f_.emitter_.events();
        for (; seen < events.size(); ++seen) {
          lines.push_back(events[seen].event + " " + events[seen].payload);
        }
        lines.push_back("follow " + std::string(state));
      });
      // If nothing was announced, the callback never ran and seen still holds the count from
      // before the change, so equality proves silence. If it ran, equality proves that no event
      // followed it.
      EXPECT_EQ(f_.emitter_.events().size(), seen) << c.name << ": an event without a follow-up";
    }
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(call("get_wellness_system_state"),
              (app::commands::Reply{true, std::string("\"") + c.final_state + "\""}))
        << c.name;
  }
}

TEST_F(Lifecycle, FailedEmitsAreLoggedAndTheFollowerStillHears) {
  std::vector<std::string> logged;
  core::set_log_sink([&](std::string_view line) { logged.emplace_back(line); });
  f_.emitter_.fail_emits_to_all("window gone");
  std::vector<std::string> followed;
  update_wellness_system_state(f_.app(), kAsleep,
                               [&](std::string_view s) { followed.emplace_back(s); });
  // The sink refers to the local vector logged, so it must be taken out before the test returns; a
  // later log line would write to a destroyed vector.
  core::set_log_sink({});
  EXPECT_EQ(followed, std::vector<std::string>{"sleeping"});
  // Both failures are logged, so a power event that cannot be sent does not keep the state event
  // from being tried.
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "[pet-playback] failed to emit power event: window gone",
                        "[wellness] failed to emit system state: window gone"}));
}

TEST_F(Lifecycle, APoisonedLockDropsTheChangeAndRefusesTheQuery) {
  try {
    // The exception unwinds the scope while the guard is held, which is what marks the lock as
    // poisoned; the catch lets the test go on with it in that state.
    auto guard = f_.app().state().wellness_system_state.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  std::vector<std::string> logged;
  core::set_log_sink([&](std::string_view line) { logged.emplace_back(line); });
  bool followed = false;
  update_wellness_system_state(f_.app(), kLocked, [&](std::string_view) { followed = true; });
  core::set_log_sink({});
  EXPECT_FALSE(followed);
  EXPECT_TRUE(f_.emitter_.events().empty());
  EXPECT_EQ(logged, std::vector<std::string>{"[wellness] system lifecycle lock poisoned"});
  EXPECT_EQ(call("get_wellness_system_state"),
            app::commands::reject("poisoned lock: another task failed inside"));
}

TEST_F(Lifecycle, PreferencesAreValidatedStoredAndAnnounced) {
  // "often" is not refused: it is stored as "balanced", while the valid part, enabled false, is
  // taken as sent. The second call below shows that "more" is kept unchanged.
  const auto answer = call("set_wellness_preferences", R"({"enabled":false,"frequency":"often"})");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_NE(answer.json.find(R"("wellnessEnabled":false)"), std::string::npos) << answer.json;
  EXPECT_NE(answer.json.find(R"("wellnessFrequency":"balanced")"), std::string::npos)
      << answer.json;
  const app::Settings stored = **f_.app().state().settings.lock();
  EXPECT_FALSE(stored.wellness_enabled);
  EXPECT_EQ(stored.wellness_frequency, "balanced");
  const auto written = app::parse_settings(test::read_text(f_.settings_file()));
  ASSERT_TRUE(written.ok());
  EXPECT_FALSE(written->wellness_enabled);
  EXPECT_EQ(written->wellness_frequency, "balanced");
  EXPECT_EQ(f_.tray_.calls, 1);
  ASSERT_FALSE(f_.emitter_.events().empty());
  EXPECT_EQ(f_.emitter_.events().back().event, "settings://changed");

  EXPECT_TRUE(call("set_wellness_preferences", R"({"enabled":true,"frequency":"more"})").ok);
  EXPECT_EQ((*f_.app().state().settings.lock())->wellness_frequency, "more");
}

TEST_F(Lifecycle, AFailedWriteKeepsThePreferences) {
  test::block_settings_writes(f_);
  const auto answer = call("set_wellness_preferences", R"({"enabled":false,"frequency":"less"})");
  EXPECT_FALSE(answer.ok);
  // The request asked for false and "less", so finding the defaults shows that a failed write
  // leaves the settings in memory alone; no settings event goes out either.
  const app::Settings stored = **f_.app().state().settings.lock();
  EXPECT_TRUE(stored.wellness_enabled);
  EXPECT_EQ(stored.wellness_frequency, "balanced");
  EXPECT_TRUE(f_.emitter_.events().empty());
}

TEST_F(Lifecycle, IdleSecondsBecomeWholeMillisecondsOrUnavailable) {
  struct Case {
    double seconds;
    const char* json;
  };
  // Seconds times 1000 are cut, not rounded: 1.2345 gives 1234.5 and so 1234, 0.0009 gives 0.9 and
  // so 0. A finite value that is too large, 1e30, stops at the largest 64-bit number, while
  // negative, NaN and infinite values count as unavailable.
  const Case cases[] = {
      {0.0, R"({"available":true,"idleMs":0})"},
      {1.2345, R"({"available":true,"idleMs":1234})"},
      {0.0009, R"({"available":true,"idleMs":0})"},
      {1e30, R"({"available":true,"idleMs":18446744073709551615})"},
      {-0.5, R"({"available":false,"idleMs":null})"},
      {std::numeric_limits<double>::quiet_NaN(), R"({"available":false,"idleMs":null})"},
      {std::numeric_limits<double>::infinity(), R"({"available":false,"idleMs":null})"},
  };
  for (const Case& c : cases) {
    idle_.seconds = c.seconds;
    EXPECT_EQ(call("get_recent_input_activity"), (app::commands::Reply{true, c.json}))
        << c.seconds;
  }
}

} // namespace
} // namespace zorlan::wellness
