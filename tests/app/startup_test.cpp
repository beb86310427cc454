/*
 * Checks the start and the end of the application's run without real windows. The setup hook is
 * run against recorded steps, so that their order, their arguments and the effect of a failing one
 * can be compared as plain lists. The same recorder serves the second launch, which may present
 * the main window or do nothing. The quit sequence is driven by hand-moved timers: its first
 * request is held, and a later one or the end of the grace period lets the exit through.
 */
#include "app/app_state.h"
#include "app/startup/launch_arguments.h"
#include "app/startup/quit_sequence.h"
#include "app/startup/setup_hook.h"
#include "core/timers.h"
#include "pet_assets/dir_cache_lock.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zorlan::app {
namespace {

// Records the steps in the order they run; any step can be made to fail.
class RecordingSteps final : public StartupSteps {
public:
  // Names in call order. A step is recorded before it fails, so the failing one is the last entry
  // when the hook stops there.
  std::vector<std::string> ran;
  // Compared with the names given to step(). Only steps that return a Status can fail; naming
  // another, such as "reminders", changes nothing.
  std::string failing;

  void initialize_reminders() override { ran.push_back("reminders"); }
  void initialize_app_heartbeat() override { ran.push_back("heartbeat"); }
  // Both flags go into the recorded name, so a wrong argument shows up as a difference in the
  // list.
  void initialize_launch_at_startup(bool fresh, bool pending) override {
    ran.push_back(std::string("launch-at-login fresh=") + (fresh ? "1" : "0") +
                  " pending=" + (pending ? "1" : "0"));
  }
  void setup_main_window() override { ran.push_back("setup-main"); }
  core::Status present_main_window() override { return step("present-main"); }
  core::Status create_screensaver_window() override { return step("screensaver"); }
  core::Status create_pet_window() override { return step("pet"); }
  void register_assistant_tutorial_runtime() override { ran.push_back("tutorial-runtime"); }
  void register_report_window_state() override { ran.push_back("report-state"); }
  core::Status create_ask_window() override { return step("ask"); }
  void setup_ask_window() override { ran.push_back("setup-ask"); }
  void register_window_events() override { ran.push_back("window-events"); }
  void register_network_events() override { ran.push_back("network-events"); }
  core::Status setup_tray() override { return step("tray"); }

private:
  // Shared by the steps that can fail. The error text is built from the name, so a test can tell
  // which step's error came back.
  core::Status step(const std::string& name) {
    ran.push_back(name);
    if (name == failing) {
      return core::err(name + " failed");
    }
    return {};
  }
};

// The run on a fresh installation not started at login. Other tests derive their lists from it by
// index, so a new step before "screensaver" means adjusting
// LaunchAtLoginLeavesTheMainWindowHidden.
const std::vector<std::string> kFullRun{"reminders",
                                        "heartbeat",
                                        "launch-at-login fresh=1 pending=0",
                                        "setup-main",
                                        "present-main",
                                        "screensaver",
                                        "pet",
                                        "tutorial-runtime",
                                        "report-state",
                                        "ask",
                                        "setup-ask",
                                        "window-events",
                                        "network-events",
                                        "tray"};

TEST(SetupHook, RunsEveryStepInOrderAfterRegisteringTheState) {
  test::AppFixture f;
  RecordingSteps steps;
  ASSERT_TRUE(run_setup_hook(f.app(), steps, false).ok());
  EXPECT_EQ(steps.ran, kFullRun);
  // try_state() answers null until a state is registered, so this tells a missing state from a
  // wrong setting.
  ASSERT_NE(f.app().try_state(), nullptr);
  EXPECT_TRUE((*f.app().state().settings.lock())->pet_enabled);
}

TEST(SetupHook, LaunchAtLoginLeavesTheMainWindowHidden) {
  test::AppFixture f;
  // A settings file from an earlier run makes this start not a fresh one, hence fresh=0 below.
  test::write_text(f.settings_file(), R"({"localeInitialized": true})");
  RecordingSteps steps;
  ASSERT_TRUE(run_setup_hook(f.app(), steps, true).ok());
  std::vector<std::string> expected = kFullRun;
  expected[2] = "launch-at-login fresh=0 pending=1";
  // Entry 4 is "present-main". "setup-main" at 3 stays: the window is prepared but not shown.
  expected.erase(expected.begin() + 4);
  EXPECT_EQ(steps.ran, expected);
}

TEST(SetupHook, OnlyWindowAndTrayFailuresAbort) {
  // A new fixture is needed for each name, because the hook registers the state in the
  // application.
  for (const char* failing : {"screensaver", "pet", "ask", "tray"}) {
    test::AppFixture f;
    RecordingSteps steps;
    steps.failing = failing;
    auto result = run_setup_hook(f.app(), steps, false);
    ASSERT_FALSE(result.ok()) << failing;
    EXPECT_EQ(result.error(), std::string(failing) + " failed");
    EXPECT_EQ(steps.ran.back(), failing) << "later steps do not run";
  }
  test::AppFixture f;
  RecordingSteps steps;
  // A main window that cannot be shown is logged and the run goes on to the tray, unlike the four
  // steps above.
  steps.failing = "present-main";
  test::LogCapture log;
  EXPECT_TRUE(run_setup_hook(f.app(), steps, false).ok());
  EXPECT_EQ(steps.ran, kFullRun);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"[startup] failed to show main window: present-main failed"});
}

// What a killed download left is swept off the thread that runs start-up, before any folder
// lock (and so any download) is handed out.
TEST(SetupHook, SweepsTheAssetFoldersOnTheBlockingPool) {
  test::AppFixture f;
  // The hidden name with ".download-" and a random ending is the temporary of a download of "sit",
  // here left unfinished.
  const std::filesystem::path partial =
      f.folders().data / "pets" / "pet-1" / "generated-images" / ".sit.download-AbC123";
  std::filesystem::create_directories(partial.parent_path());
  test::write_text(partial, "half an image");
  // While the pool is held the sweep cannot run, so whatever the hook finishes now it finished
  // without waiting for it.
  f.blocking_.hold();
  RecordingSteps steps;
  test::LogCapture log;
  ASSERT_TRUE(run_setup_hook(f.app(), steps, false).ok());
  EXPECT_EQ(steps.ran, kFullRun) << "start-up does not wait for the sweep";
  EXPECT_TRUE(std::filesystem::exists(partial));

  // Must come before the lock is asked for below: folder locks are handed out after the sweep, and
  // on this single thread nothing else would run it.
  f.blocking_.release();
  EXPECT_FALSE(std::filesystem::exists(partial));
  EXPECT_TRUE(
      pet_assets::dir_cache_lock(f.app().state().asset_folder_locks, "pet-1", "pose_image").ok());
  // "half an image" is 13 bytes long, which is the size reported.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[startup] start-up sweep removed 1 leftover files, 13 bytes freed"});
}

TEST(LaunchArguments, OnlyTheExactArgumentCounts) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(has_autostart_arg(Args{"/usr/bin/corvelle", "--autostart"}));
  EXPECT_TRUE(has_autostart_arg(Args{"--autostart"})) << "the program path is scanned too";
  // Each differs from the real argument in one way: a value, a capital, missing dashes, a trailing
  // space or an extra dash. None may be accepted by trimming, prefix or case folding.
  for (const char* near_miss : {"--autostart=1", "--Autostart", "autostart", "-autostart",
                                "--autostart ", "--auto-start"}) {
    EXPECT_FALSE(has_autostart_arg(Args{"/usr/bin/corvelle", near_miss})) << near_miss;
  }
}

TEST(SecondLaunch, PresentsTheMainWindowUnlessStartedAtLogin) {
  RecordingSteps steps;
  // A second start made by the login session must not bring the window up in front of the user.
  handle_second_launch(steps, std::vector<std::string>{"corvelle", "--autostart"});
  EXPECT_TRUE(steps.ran.empty());
  handle_second_launch(steps, std::vector<std::string>{"corvelle"});
  EXPECT_EQ(steps.ran, std::vector<std::string>{"present-main"});

  // There is no caller to give an error to, so a failure ends in the log. The recorder still holds
  // the earlier "present-main", and the log alone is compared here.
  steps.failing = "present-main";
  test::LogCapture log;
  handle_second_launch(steps, std::vector<std::string>{"corvelle"});
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[single-instance] failed to focus main window: present-main failed"});
}

TEST(QuitSequence, HoldsTheFirstRequestTellsEveryWindowOnceAndExitsAfterTwoSeconds) {
  test::AppFixture f;
  f.manage(Settings{});
  // The timers share the fixture's clock, so time passes only when the test advances it and the
  // two-second limit can be tested to the millisecond.
  core::ManualTimers timers(f.clock_);
  std::vector<std::string> calls;
  // The callbacks are given in the order heartbeat, ask, exit, stop long work, which is not the
  // order they are called in.
  QuitSequence quit(f.app(), timers,
                    {[&] { calls.push_back("heartbeat"); }, [&] { calls.push_back("ask"); },
                     [&](int code) { calls.push_back("exit " + std::to_string(code)); },
                     [&] { calls.push_back("stop long work"); }});

  EXPECT_TRUE(quit.on_exit_requested()) << "the first request is held";
  // Transfers and keying stop at once, so the grace period is theirs to wind down in.
  EXPECT_EQ(calls, (std::vector<std::string>{"stop long work", "heartbeat", "ask"}));
  // One event is emitted, with no payload, however many windows listen.
  ASSERT_EQ(f.emitter_.events().size(), 1U);
  EXPECT_EQ(f.emitter_.events()[0].event, "app://quit-requested");
  EXPECT_EQ(f.emitter_.events()[0].payload, "null");

  // At 1999 ms there are still the three calls made at the request; one millisecond more completes
  // the 2000 and adds the exit.
  timers.advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(calls.size(), 3U);
  timers.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(calls.back(), "exit 0");
  // Exiting raises another exit request. Were it held like the first, the application would never
  // end; it must not tell the windows again either.
  EXPECT_FALSE(quit.on_exit_requested()) << "the timer's own request goes through";
  EXPECT_EQ(f.emitter_.events().size(), 1U);
}

TEST(QuitSequence, ASecondRequestInsideTheGracePeriodEndsAtOnce) {
  test::AppFixture f;
  f.manage(Settings{});
  core::ManualTimers timers(f.clock_);
  // The first two callbacks are null and the fourth is left out, so the sequence has to work
  // without them.
  QuitSequence quit(f.app(), timers, {nullptr, nullptr, [](int) {}});
  EXPECT_TRUE(quit.on_exit_requested());
  // 500 ms is well inside the 2000 ms of grace, so it is the second request, not the timer, that
  // ends the wait.
  timers.advance(std::chrono::milliseconds(500));
  EXPECT_FALSE(quit.on_exit_requested());
  EXPECT_EQ(f.emitter_.events().size(), 1U) << "exactly one quit event";
}

} // namespace
} // namespace zorlan::app
