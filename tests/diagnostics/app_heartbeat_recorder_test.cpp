// The recorder's cuts: when a sample is added, saved and announced, as the producers and the
// identity command make them under the manual clock.

#include "diagnostics/heartbeat_commands.h"
#include "diagnostics/heartbeat_interval_cuts.h"
#include "heartbeat_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zorlan::diagnostics {
namespace {

using std::chrono::milliseconds;
using Reason = AppHeartbeatSampleReason;

// Restoring in the constructor starts the count, so a test's first cut measures from that moment.
class RecorderCuts : public test::HeartbeatFixture {
protected:
  RecorderCuts() { restore(); }
};

// The time line is 2 ms awake, 300,000 ms awake, 60,000 ms asleep and 1,500 ms awake. Three cuts
// come of it, because waking sets a new mark without adding a sample.
TEST_F(RecorderCuts, EachProducerCountsTheTimeSinceThePreviousCut) {
  // Kept to show further down that neither sleep nor quit gives the samples another session.
  const std::string first_session = recorder().usage_session_id;
  advance(milliseconds(2));
  record_app_heartbeat_interval(app());
  advance(milliseconds(300'000));
  // True reports that the system is going to sleep, false that it woke.
  record_app_heartbeat_power_boundary(app(), true);
  advance(milliseconds(60'000)); // asleep: not counted
  record_app_heartbeat_power_boundary(app(), false);
  advance(milliseconds(1'500));
  settle_app_heartbeat_for_quit(app());

  const auto samples = recorder().pending_samples;
  ASSERT_EQ(samples.size(), 3U);
  EXPECT_EQ(samples[0].duration_ms, 2U);
  EXPECT_EQ(samples[0].duration_seconds, 0.002);
  EXPECT_EQ(samples[0].reason, Reason::Interval);
  EXPECT_EQ(samples[1].duration_ms, 300'000U);
  EXPECT_EQ(samples[1].duration_seconds, 300.0);
  EXPECT_EQ(samples[1].reason, Reason::SystemSleep);
  EXPECT_EQ(samples[2].duration_ms, 1'500U);
  EXPECT_EQ(samples[2].reason, Reason::Quit);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].sequence, i + 1) << "a new installation starts at 1";
    EXPECT_EQ(samples[i].usage_session_id, first_session);
    // Counted back from the end of the time line: the first cut lies 300,000 + 60,000 + 1,500 =
    // 361,500 ms ago, the second 61,500 ms, and the quit cut is now. Sleep is missing from the
    // durations but not from these times.
    EXPECT_EQ(samples[i].captured_at_ms, f_.clock_.wall_ms() - (i == 0   ? 361'500U
                                                                : i == 1 ? 61'500U
                                                                         : 0U));
  }
  // The file must hold the same samples as memory, so no cut waits for a later save.
  EXPECT_EQ(saved().pending_samples, samples);
  // One announcement per added sample, with the number of samples pending at that time.
  EXPECT_EQ(ready_payloads(),
            (std::vector<std::string>{R"({"pendingCount":1})", R"({"pendingCount":2})",
                                      R"({"pendingCount":3})"}));
}

// A cut of zero length adds no sample, uses no sequence number and announces nothing. Whether the
// file is written still differs: interval and sleep skip the save, while quit, an identity change
// and a settling read save regardless.
TEST_F(RecorderCuts, ASecondCutInTheSameMillisecondAddsNothing) {
  struct Case {
    const char* name;
    std::function<void(app::App&)> cut;
    bool saves;
  } cases[] = {
      {"interval", record_app_heartbeat_interval, false},
      {"will sleep", [](app::App& a) { record_app_heartbeat_power_boundary(a, true); }, false},
      {"quit", settle_app_heartbeat_for_quit, true},
      {"identity", [](app::App& a) { (void)set_app_heartbeat_user_id(a, "u-1"); }, true},
      {"settling read", [](app::App& a) { (void)read_app_heartbeat_samples(a, true); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the file gone, file_exists() below tells whether this case's cut wrote it; restoring
    // sets the mark to the present, so no time has passed at the cut.
    std::filesystem::remove(file());
    restore();
    advance(milliseconds(0));
    // Announcements add up over the loop, so the count before the cut is the one to compare with.
    const std::size_t announced = ready_payloads().size();
    c.cut(app());
    EXPECT_TRUE(recorder().pending_samples.empty());
    EXPECT_EQ(recorder().next_sequence, 1U);
    EXPECT_EQ(file_exists(), c.saves);
    EXPECT_EQ(ready_payloads().size(), announced) << "nothing new to announce";
  }
}

// Only a change of state acts. The first sample covers the 2,000 ms before sleep, the next 2,000
// ms belong to no sample, and the second sample covers the 700 ms after waking.
TEST_F(RecorderCuts, SleepAndWakeReportsOnlyMoveTheMarkAsTheyShould) {
  advance(milliseconds(1'000));
  record_app_heartbeat_power_boundary(app(), false); // awake while counting: nothing changes
  advance(milliseconds(1'000));
  record_app_heartbeat_power_boundary(app(), true);
  advance(milliseconds(1'000));
  record_app_heartbeat_power_boundary(app(), true); // the second report adds nothing
  // An empty mark is how the recorder shows that it is not counting.
  EXPECT_FALSE(recorder().mark.has_value());
  advance(milliseconds(1'000));
  record_app_heartbeat_interval(app()); // not counting: nothing
  // This report sets the mark anew; without it the interval cut below would find nothing to
  // measure from.
  record_app_heartbeat_power_boundary(app(), false);
  advance(milliseconds(700));
  record_app_heartbeat_interval(app());

  const auto samples = recorder().pending_samples;
  ASSERT_EQ(samples.size(), 2U);
  EXPECT_EQ(samples[0].duration_ms, 2'000U);
  EXPECT_EQ(samples[1].duration_ms, 700U);
}

TEST_F(RecorderCuts, AfterTheQuitCutOnlyIdentityChangesStillSave) {
  advance(milliseconds(5'000));
  settle_app_heartbeat_for_quit(app());
  const std::string quit_session = recorder().usage_session_id;
  // Five seconds pass so that an interval cut would have something to record if the recorder were
  // still counting.
  advance(milliseconds(5'000));
  record_app_heartbeat_interval(app());
  ASSERT_TRUE(set_app_heartbeat_user_id(app(), "u-2").ok());

  // The identity change still opens a new session and saves the new user, but it adds no sample
  // for the time after quit.
  const auto after = recorder();
  EXPECT_EQ(after.pending_samples.size(), 1U) << "only the quit sample";
  EXPECT_NE(after.usage_session_id, quit_session);
  EXPECT_EQ(after.user_id, "u-2");
  EXPECT_EQ(saved().last_user_id, "u-2");
  EXPECT_EQ(ready_payloads().size(), 1U);
}

// The cut comes before the change: elapsed time is recorded with the user and session it was spent
// under, and only then do the new ones take over. The samples therefore belong to nobody, u-1 and
// nobody again, with three different sessions.
TEST_F(RecorderCuts, IdentityChangesCloseTheOldSessionUnderTheOldUser) {
  advance(milliseconds(1'000));
  ASSERT_TRUE(set_app_heartbeat_user_id(app(), std::string("  u-1 ")).ok());
  // Taken between the two changes, as the session of u-1 is replaced by the next one.
  const auto first = recorder();
  advance(milliseconds(1'000));
  ASSERT_TRUE(set_app_heartbeat_user_id(app(), std::nullopt).ok());
  advance(milliseconds(1'000));
  record_app_heartbeat_interval(app());

  const auto samples = recorder().pending_samples;
  ASSERT_EQ(samples.size(), 3U);
  EXPECT_EQ(samples[0].reason, Reason::IdentityChange);
  EXPECT_EQ(samples[0].user_id, std::nullopt);
  EXPECT_EQ(samples[1].reason, Reason::IdentityChange);
  EXPECT_EQ(samples[1].user_id, "u-1") << "trimmed";
  EXPECT_EQ(samples[1].usage_session_id, first.usage_session_id);
  EXPECT_NE(samples[0].usage_session_id, samples[1].usage_session_id);
  EXPECT_EQ(samples[2].user_id, std::nullopt);
  EXPECT_NE(samples[2].usage_session_id, samples[1].usage_session_id);
  EXPECT_EQ(samples[2].sequence, 3U);
}

// The given id is trimmed before it is compared, and one that is blank or empty counts as none. So
// " \t\n" equals null, and " u-1" followed by a no-break space equals u-1.
TEST_F(RecorderCuts, AnUnchangedIdentityKeepsTheSessionButSaves) {
  struct Case {
    std::optional<std::string> current;
    std::optional<std::string> given;
  } cases[] = {
      {std::nullopt, std::nullopt}, {std::nullopt, " \t\n"}, {std::nullopt, ""}, {"u-1", "u-1"},
      {"u-1", " u-1\u00a0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.value_or("null"));
    (*app().state().heartbeat_recorder.lock())->user_id = c.current;
    std::filesystem::remove(file());
    const std::string session = recorder().usage_session_id;
    // A second passes, so a cut would leave a sample behind; the empty list below shows that none
    // was made.
    advance(milliseconds(1'000));
    ASSERT_TRUE(set_app_heartbeat_user_id(app(), c.given).ok());
    EXPECT_EQ(recorder().usage_session_id, session);
    EXPECT_TRUE(recorder().pending_samples.empty());
    // The save happens even without a change, which lets a repeated command write out what an
    // earlier failed save left in memory.
    EXPECT_TRUE(file_exists());
  }
}

// A failed save undoes nothing: the sample stays pending, counting goes on from the cut, and the
// announcement is still sent. The three samples come from the interval, sleep and quit cuts;
// waking adds none, nor does the identity change after quit.
TEST_F(RecorderCuts, FailedSavesKeepTheCutsInMemory) {
  block_saves();
  test::LogCapture log;
  advance(milliseconds(1'000));
  record_app_heartbeat_interval(app());
  advance(milliseconds(1'000));
  record_app_heartbeat_power_boundary(app(), true);
  record_app_heartbeat_power_boundary(app(), false);
  advance(milliseconds(1'000));
  settle_app_heartbeat_for_quit(app());
  auto changed = set_app_heartbeat_user_id(app(), "u-1");

  EXPECT_FALSE(changed.ok());
  EXPECT_EQ(recorder().user_id, "u-1") << "the change stays for the next save";
  EXPECT_EQ(recorder().pending_samples.size(), 3U);
  const auto lines = log.lines();
  // Three lines for three failed cuts. The identity command's failure is not among them, since it
  // goes back to its caller as an error.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_TRUE(lines[0].starts_with("[app-heartbeat] failed to persist interval sample: "));
  EXPECT_TRUE(lines[1].starts_with("[app-heartbeat] failed to persist power-boundary sample: "));
  EXPECT_TRUE(lines[2].starts_with("[app-heartbeat] failed to persist quit sample: "));
  EXPECT_EQ(ready_payloads().size(), 3U) << "announced after the failed save";

  unblock_saves();
  // The same user again is enough: the recorder already holds u-1, and the save that follows
  // brings all three samples to the file.
  ASSERT_TRUE(set_app_heartbeat_user_id(app(), "u-1").ok());
  EXPECT_EQ(saved().pending_samples.size(), 3U);
}

TEST_F(RecorderCuts, APoisonedLockStopsEveryProducer) {
  try {
    // The guard has to be alive when the exception is thrown, because it is its release during
    // unwinding that poisons the lock.
    auto held = app().state().heartbeat_recorder.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  test::LogCapture log;
  record_app_heartbeat_interval(app());
  settle_app_heartbeat_for_quit(app());
  record_app_heartbeat_power_boundary(app(), true);
  record_app_heartbeat_power_boundary(app(), false);
  EXPECT_FALSE(restore_app_heartbeat(app()));
  // This command has a caller to tell, so it returns the error and logs nothing; the five calls
  // before it account for the five lines below.
  EXPECT_EQ(set_app_heartbeat_user_id(app(), "u").error(),
            "poisoned lock: another task failed inside");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "[app-heartbeat] recorder lock poisoned during interval",
                             "[app-heartbeat] recorder lock poisoned during quit",
                             "[app-heartbeat] recorder lock poisoned during power transition",
                             "[app-heartbeat] recorder lock poisoned during power transition",
                             "[app-heartbeat] recorder lock poisoned during initialization",
                         }));
  EXPECT_FALSE(file_exists());
}

TEST_F(RecorderCuts, IntervalCutsComeEveryFiveMinutesUntilCancelled) {
  // Built on the fixture's clock, so advancing the timers also moves the time that the cuts
  // measure.
  core::ManualTimers timers(f_.clock_);
  auto cuts = initialize_app_heartbeat(app(), timers);
  ASSERT_NE(cuts, nullptr);
  EXPECT_FALSE(file_exists()) << "start-up writes nothing";
  // One millisecond short of the 300,000 ms period, so no cut is due; the next millisecond makes
  // the first.
  timers.advance(milliseconds(299'999));
  EXPECT_TRUE(recorder().pending_samples.empty());
  timers.advance(milliseconds(1));
  timers.advance(milliseconds(300'000));
  const auto samples = recorder().pending_samples;
  ASSERT_EQ(samples.size(), 2U);
  EXPECT_EQ(samples[0].duration_ms, 300'000U);
  EXPECT_EQ(samples[1].duration_ms, 300'000U);
  // The returned object owns the timer: destroying it cancels the cuts. It must therefore be kept
  // for as long as they are wanted.
  cuts.reset();
  EXPECT_EQ(timers.pending(), 0U);
}

} // namespace
} // namespace zorlan::diagnostics
