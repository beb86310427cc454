/*
 * Checks what a tutorial start refuses, what it sets up and how the run then ends or goes on. The
 * refusal table runs against a new Bench for each attempt; the other start tests use
 * TutorialStartTest, which adds window events. Outcomes are read from the machine's step, the
 * events sent, the fake window and the progress file. The last test leaves the machine out and
 * calls the blur function on its own.
 */
#include "core/json.h"
#include "support/log_capture.h"
#include "tutorial_start_fixture.h"
#include "windows/state_helpers.h"

#include <functional>
#include <gtest/gtest.h>

namespace zorlan::test {
namespace {

using tutorial::Action;
using tutorial::Step;

namespace fs = std::filesystem;

class TutorialStartTest : public TutorialStartFixture, public ::testing::Test {
protected:
  // Delivered on the main thread, as the desktop does.
  void send(platform::WindowEvent event) {
    desktop_.send_event(std::move(event));
    desktop_.manual_main_thread().run_pending();
  }
};

// One bench per attempt: each refusal case starts from a state where the start would pass.
struct Bench : TutorialStartFixture {
  std::string caller = "main";
};

struct Refusal {
  const char* name;
  std::function<void(Bench&)> spoil;
  std::string text;
};

// The rows stand in the order the start makes its checks, since the test below spoils a row
// together with those after it and expects this row's text. Neighbours with the same text, such as
// the four media rows, can change places unnoticed. A later row must not undo an earlier one, so
// each media row spoils a field of its own.
std::vector<Refusal> refusals() {
  return {
      {"another window", [](Bench& b) { b.caller = "ask"; }, tutorial::kStartsFromMainOnly},
      {"a run exists", [](Bench& b) { b.store_run(Step::Summon); }, tutorial::kAlreadyActive},
      {"Ask unavailable", [](Bench& b) { b.app().state().ask_shortcut_available.store(false); },
       tutorial::kAssistantUnavailable},
      {"blank pet name", [](Bench& b) { b.target_.pet_name = " \t "; },
       tutorial::kAssistantUnavailable},
      {"blank account", [](Bench& b) { b.target_.account_id = "  "; },
       tutorial::kAssistantUnavailable},
      {"another pet", [](Bench& b) { b.target_.pet_id = "biscuit"; }, tutorial::kPetChanged},
      {"Ask open", [](Bench& b) { b.desktop_.add_window("ask").visible = true; },
       tutorial::kDesktopBusy},
      {"pet not drawn",
       [](Bench& b) { (*b.app().state().pet_renderer_readiness.lock())->presented.reset(); },
       tutorial::kDesktopBusy},
      {"a folder", [](Bench& b) { b.target_.front_image = b.media_dir().string(); },
       tutorial::kMediaUnavailable},
      {"a missing file",
       [](Bench& b) { b.target_.sitting_video = (b.media_dir() / "gone.mov").string(); },
       tutorial::kMediaUnavailable},
      {"a file outside the scope",
       [](Bench& b) {
         // The file exists, so only its place can be the reason for the refusal.
         write_text(b.outside_ / "elsewhere.png", "x");
         b.target_.lower_left_image = (b.outside_ / "elsewhere.png").string();
       },
       tutorial::kMediaUnavailable},
      {"a link leading outside",
       [](Bench& b) {
         write_text(b.outside_ / "secret.mov", "x");
         // The link itself sits in the media folder and its target exists, so the refusal has to
         // come from where the link leads.
         fs::create_symlink(b.outside_ / "secret.mov", b.media_dir() / "link.mov");
         b.target_.front_video = (b.media_dir() / "link.mov").string();
       },
       tutorial::kMediaUnavailable},
      {"no screen",
       [](Bench& b) {
         b.desktop_.window("main").position = {9000, 9000};
       },
       tutorial::kScreenUnavailable},
  };
}

TEST(TutorialStartRefusals, EachCheckRefusesAloneAndTheFirstFailingOneIsNamed) {
  const auto cases = refusals();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    {
      SCOPED_TRACE(std::string("alone: ") + cases[i].name);
      Bench b;
      cases[i].spoil(b);
      // Taken after the spoiling: true only for the row that stores a run. The refusal must leave
      // that run in place and start none in the other rows.
      const bool had_run = b.machine_.active();
      auto refused = b.start(b.caller);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error(), cases[i].text);
      EXPECT_TRUE(b.built.empty());
      EXPECT_EQ(b.machine_.active(), had_run);
      // store_run writes to the runtime directly and sends nothing, so this holds for the row with
      // a run as well.
      EXPECT_TRUE(b.published().empty());
    }
    {
      // This check and every later one fail at once: this one answers.
      SCOPED_TRACE(std::string("with the later ones: ") + cases[i].name);
      Bench b;
      for (std::size_t j = i; j < cases.size(); ++j) {
        cases[j].spoil(b);
      }
      auto refused = b.start(b.caller);
      ASSERT_FALSE(refused.ok());
      EXPECT_EQ(refused.error(), cases[i].text);
    }
  }
}

TEST_F(TutorialStartTest, TheScreenQueryAndThePetLookupAnswerTheirOwnErrors) {
  desktop_.current_monitor_error = "monitor query failed";
  EXPECT_EQ(start().error(), "monitor query failed");
  // Cleared so that the second start gets past the screen query and fails at the poisoned settings
  // lock instead.
  desktop_.current_monitor_error.reset();
  poison(app().state().settings);
  EXPECT_EQ(start().error(), core::kPoisonedLock);
  EXPECT_FALSE(machine_.active());
}

TEST_F(TutorialStartTest, TheFirstStartBuildsTheWindowOverTheWholeScreenAndPublishes) {
  auto started = start();
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(started->step, Step::Preparing);
  EXPECT_EQ(started->target.pet_name, "Mochi");
  EXPECT_EQ(started->run_id.size(), 36U);

  ASSERT_EQ(built.size(), 1U);
  EXPECT_EQ(built[0].label, "assistant-tutorial");
  EXPECT_EQ(built[0].page_query, "assistant-tutorial");
  EXPECT_EQ(built[0].title, "Assistant Tutorial");
  const FakeWindow& window = desktop_.window("assistant-tutorial");
  EXPECT_FALSE(window.visible);
  EXPECT_TRUE(window.close_refused);
  ASSERT_TRUE(window.background.has_value());
  EXPECT_EQ(*window.background, (platform::Color{0, 0, 0, 0}));
  // The monitor's bounds, not its work area (1040 high).
  EXPECT_EQ(window.position, (platform::PhysicalPosition{0, 0}));
  EXPECT_EQ(window.size.width, 1920);
  EXPECT_EQ(window.size.height, 1080);
  EXPECT_EQ(blur_.calls, std::vector<std::string>{"on"});

  EXPECT_EQ(published(), (std::vector<std::string>{"assistant-tutorial:preparing", "main:preparing",
                                                   "reminder:preparing"}));
  EXPECT_EQ(machine_.snapshot()->run_id, started->run_id);
  EXPECT_EQ(machine_.monitor()->bounds, (platform::PhysicalRect{0, 0, 1920, 1080}));
}

TEST_F(TutorialStartTest, ALaterStartReusesTheWindowAndCoversTheNewScreen) {
  auto first = start();
  ASSERT_TRUE(first.ok());
  // Ends the first run, or the second start would be refused as already active. The window
  // outlives the run, so built stays at one.
  machine_.interrupt();
  desktop_.set_monitors({monitor("wide", {0, 0, 2560, 1440}, {0, 30, 2560, 1410})});
  auto second = start();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(built.size(), 1U);
  EXPECT_GT(second->run_epoch, first->run_epoch);
  EXPECT_NE(second->run_id, first->run_id);
  EXPECT_EQ(desktop_.window("assistant-tutorial").size.width, 2560);
  EXPECT_EQ(desktop_.window("assistant-tutorial").size.height, 1440);
  // The blur is asked for at each start; the interrupt between them sends no "off".
  EXPECT_EQ(blur_.calls, (std::vector<std::string>{"on", "on"}));
}

// The new run already exists when the window is built, so unlike a refusal a failed build has a
// run to end, and the account's progress file records it.
TEST_F(TutorialStartTest, AFailedBuildEndsTheNewRunAsSkippedAndAnswersItsText) {
  build_error = "no display";
  auto failed = start();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "no display");
  EXPECT_FALSE(machine_.active());
  EXPECT_NE(progress_file().find(R"("status":"skipped")"), std::string::npos);
}

TEST_F(TutorialStartTest, WithoutACompositorBlurTheStartGoesOnAndSaysSo) {
  blur_.offered = false;
  LogCapture log;
  ASSERT_TRUE(start().ok());
  EXPECT_EQ(
      log.lines(),
      std::vector<std::string>{
          "[assistant-tutorial] native blur could not be confirmed; keeping the dim overlay"});
  EXPECT_TRUE(blur_.calls.empty());
}

TEST_F(TutorialStartTest, APageThatNeverGetsReadyIsSkippedAfterFifteenSeconds) {
  ASSERT_TRUE(start().ok());
  // One millisecond short of the limit, then the last one: 14999 + 1 = 15000.
  wait_ms(14999);
  EXPECT_EQ(step(), Step::Preparing);
  wait_ms(1);
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_NE(progress_file().find(R"("status":"skipped")"), std::string::npos);
}

TEST_F(TutorialStartTest, ReadyInTimeDisarmsTheWatchdog) {
  auto started = start();
  ASSERT_TRUE(started.ok());
  // act() would name run-1, but a started run has an id of its own, so the action is sent with
  // that id.
  ASSERT_TRUE(machine_.advance_impl(started->run_id, Step::Preparing, Action::Ready).value());
  // The full limit passes; had Ready left the timer armed, the run would be gone as in the test
  // above.
  wait_ms(15000);
  EXPECT_EQ(step(), Step::Summon);
}

TEST_F(TutorialStartTest, ACloseRequestIsEscapeAndTheWindowStays) {
  auto started = start();
  ASSERT_TRUE(started.ok());
  // Complete ignores Escape; the window stays either way.
  (**machine_.runtime().run.lock())->snapshot.step = Step::Complete;
  // The step is written straight into the stored run. The lock lasts only for that statement, so
  // handling the event can take it again.
  send({"assistant-tutorial", platform::WindowCloseRequested{}});
  EXPECT_EQ(step(), Step::Complete);
  EXPECT_TRUE(desktop_.has_window("assistant-tutorial"));

  (**machine_.runtime().run.lock())->snapshot.step = Step::AskInput;
  send({"assistant-tutorial", platform::WindowCloseRequested{}});
  // At AskInput the same request ends the run, yet the window stays and goes on refusing to close.
  EXPECT_EQ(step(), std::nullopt);
  EXPECT_TRUE(desktop_.has_window("assistant-tutorial"));
  EXPECT_TRUE(desktop_.window("assistant-tutorial").close_refused);
  EXPECT_NE(progress_file().find(R"("status":"skipped")"), std::string::npos);
}

TEST_F(TutorialStartTest, AReloadAfterPreparingInterruptsTheRunAndOneDuringItDoesNot) {
  auto started = start();
  ASSERT_TRUE(started.ok());
  send({"assistant-tutorial", platform::WindowPageLoadStarted{}});
  send({"main", platform::WindowPageLoadStarted{}});
  EXPECT_EQ(step(), Step::Preparing);
  ASSERT_TRUE(machine_.advance_impl(started->run_id, Step::Preparing, Action::Ready).value());
  // Sent after Ready to show that the step alone does not decide: the window that reloads must be
  // the tutorial one.
  send({"main", platform::WindowPageLoadStarted{}});
  EXPECT_EQ(step(), Step::Summon);
  send({"assistant-tutorial", platform::WindowPageLoadStarted{}});
  EXPECT_EQ(step(), std::nullopt);
}

TEST(TutorialBlur, TheRadiusIsCheckedBeforeTheWindowIsTouched) {
  struct Case {
    std::int32_t radius;
    bool offered;
    bool refuse;
    int answer;
    std::vector<std::string> calls;
  };
  // Radii from 0 to 32 are accepted, and the answer is 1 only if the surface took the change. 33
  // and -1 give 0 with no call, 0 turns the blur off and 8 turns it on. In the last case the
  // surface refuses "on", so "off" follows and the answer is 0.
  const Case cases[] = {
      {33, true, false, 0, {}},          {-1, true, false, 0, {}},     {0, true, false, 1, {"off"}},
      {8, true, false, 1, {"on"}},       {32, true, false, 1, {"on"}}, {8, false, false, 0, {}},
      {8, true, true, 0, {"on", "off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    FakeBlurSurface surface;
    surface.offered = c.offered;
    surface.refuse = c.refuse;
    EXPECT_EQ(tutorial::set_tutorial_blur_radius(surface, "assistant-tutorial", c.radius),
              c.answer);
    EXPECT_EQ(surface.calls, c.calls);
  }
}

} // namespace
} // namespace zorlan::test
