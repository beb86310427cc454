// Presenting and hiding the main window, and the commands of its presentations.

#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "main_window_fixture.h"
#include "support/log_capture.h"
#include "windows/main_window_commands.h"
#include "windows/main_window_hooks.h"
#include "windows/main_window_presentation.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <thread>

namespace zorlan::windows {
namespace {
using namespace std::chrono_literals;
using app::commands::Reply;

// Picks the presentation announcements out of what was emitted, in order, so that tests can ignore
// the reminder dismissals sent between them.
std::vector<test::EmittedEvent> presented(const test::MainWindowFixture& f) {
  std::vector<test::EmittedEvent> out;
  for (const test::EmittedEvent& e : f.emitter_.events()) {
    if (e.event == "app://main-window-presented") {
      out.push_back(e);
    }
  }
  return out;
}

// A presentation emits two events, the announcement to all windows and then the dismissal to the
// pet window, and both carry the same id.
TEST(MainWindowPresentation, EachPresentationHasTheNextIdAndIsAnnounced) {
  test::MainWindowFixture f;
  test::FakeWindow& main = f.desktop_.window("main");
  main.minimized = true;
  // The id belongs to the process and not to the fixture, so tests that ran earlier have already
  // raised it. Comparisons must be relative to this value.
  const std::uint64_t before = main_window_presentation_id();

  ASSERT_TRUE(present_main_window(f.app(), f.state_, f.hooks_).ok());
  ASSERT_TRUE(present_main_window(f.app(), f.state_, f.hooks_).ok());
  EXPECT_EQ(main_window_presentation_id(), before + 2);

  const auto events = f.emitter_.events();
  ASSERT_EQ(events.size(), 4U);
  for (std::uint64_t n = 1; n <= 2; ++n) {
    // Presentation n has its announcement at index 2(n - 1) and its dismissal right after it: 0
    // and 1 for the first, 2 and 3 for the second.
    const test::EmittedEvent& announced = events[2 * (n - 1)];
    EXPECT_EQ(announced.label, "") << "to every window";
    EXPECT_EQ(announced.event, "app://main-window-presented");
    // Doubled braces are fmt's escape for a single one. With no target asked for, both target
    // fields are still present, as null.
    EXPECT_EQ(announced.payload, fmt::format(R"({{"presentationId":{},"skillDetailTarget":null,)"
                                             R"("skillLearningTarget":null}})",
                                             before + n));
    const test::EmittedEvent& dismissed = events[2 * (n - 1) + 1];
    EXPECT_EQ(dismissed.label, "pet");
    EXPECT_EQ(dismissed.event, "skills://ready-reminder-dismissed");
    EXPECT_EQ(dismissed.payload, std::to_string(before + n));
  }
  EXPECT_FALSE(main.minimized);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.focused);
  EXPECT_EQ(f.tray_.calls, 2);
  // The order of the window requests, and the tray relabelled before the focus.
  const auto calls = f.desktop_.changes();
  // Only the first three changes are compared, because the second presentation adds its own. The
  // window is restored and shown before it asks for the focus.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
            (std::vector<std::string>{"unminimize main", "show main", "set_focus main"}));

  // Presenting schedules a save of the window's place.
  f.advance(250ms);
  // The window was not moved here, so this place can only come from the save that presenting
  // scheduled.
  EXPECT_EQ(f.stored_position(), (app::MainWindowPosition{100, 80}));
}

// The id is taken before the window is looked up, so a failed presentation leaves a gap in the
// numbers. Ids rise, but the announced ones need not be consecutive.
TEST(MainWindowPresentation, WithoutTheWindowItFailsAfterTheIdWasTaken) {
  test::MainWindowFixture f;
  f.desktop_.remove_window("main");
  const std::uint64_t before = main_window_presentation_id();
  auto failed = present_main_window(f.app(), f.state_, f.hooks_);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "main window not found");
  EXPECT_EQ(main_window_presentation_id(), before + 1);
  EXPECT_TRUE(f.emitter_.events().empty());
  EXPECT_EQ(f.tray_.calls, 0);
}

// At the completed step the request is diverted: the tutorial's window comes forward, the main
// window stays untouched, and no id is used. The call still answers success, so a caller cannot
// tell from the result that nothing was presented.
TEST(MainWindowPresentation, AFinishedAssistantTutorialKeepsTheForeground) {
  test::MainWindowFixture f;
  f.desktop_.add_window("assistant-tutorial");
  f.hooks_.step = kAssistantTutorialComplete;
  const std::uint64_t before = main_window_presentation_id();
  ASSERT_TRUE(present_main_window(f.app(), f.state_, f.hooks_).ok());
  EXPECT_EQ(f.desktop_.changes(),
            (std::vector<std::string>{"show assistant-tutorial", "set_focus assistant-tutorial"}));
  EXPECT_EQ(main_window_presentation_id(), before);
  EXPECT_TRUE(f.emitter_.events().empty());
  EXPECT_EQ(f.hooks_.interrupts, 0);

  // Without its window there is nothing to bring forward, and still no presentation.
  f.desktop_.remove_window("assistant-tutorial");
  ASSERT_TRUE(present_main_window(f.app(), f.state_, f.hooks_).ok());
  EXPECT_EQ(main_window_presentation_id(), before);
  EXPECT_FALSE(f.desktop_.window("main").visible);
}

// The recording hook clears its step when interrupted, so the tutorial counts as gone from then on
// and the presentation goes ahead as usual.
TEST(MainWindowPresentation, ATutorialAtAnyOtherStepIsInterruptedFirst) {
  test::MainWindowFixture f;
  f.hooks_.step = 3;
  ASSERT_TRUE(present_main_window(f.app(), f.state_, f.hooks_).ok());
  EXPECT_EQ(f.hooks_.interrupts, 1);
  EXPECT_TRUE(f.desktop_.window("main").visible);
  EXPECT_EQ(presented(f).size(), 1U);
}

// The tray's label depends on whether the window is visible, so it is renewed after a successful
// hide. A failed one changes nothing, and the count stays at 1.
TEST(MainWindowPresentation, HidingRelabelsTheTrayOnlyWhenItHid) {
  test::MainWindowFixture f;
  f.desktop_.window("main").visible = true;
  EXPECT_TRUE(is_main_window_visible(f.app()));
  ASSERT_TRUE(hide_main_window(f.app()).ok());
  EXPECT_FALSE(f.desktop_.window("main").visible);
  EXPECT_FALSE(is_main_window_visible(f.app()));
  EXPECT_EQ(f.tray_.calls, 1);

  f.desktop_.remove_window("main");
  auto failed = hide_main_window(f.app());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "main window not found");
  EXPECT_EQ(f.tray_.calls, 1);
  // A missing window is reported as not visible and not as an error.
  EXPECT_FALSE(is_main_window_visible(f.app()));
}

// Window calls belong on the main thread, so a request from another thread is only posted there.
// The fake main thread runs posted work when told to, which makes the moment before it observable.
TEST(MainWindowPresentation, AQueuedPresentationRunsLaterOnTheMainThread) {
  test::MainWindowFixture f;
  const std::uint64_t before = main_window_presentation_id();
  // As a sign-in's waiting thread asks for it: the call returns before anything is shown.
  std::thread waiting([&] { queue_main_window_presentation(f.app(), f.hooks_); });
  // After the join the caller's part is over, so the untouched desktop below shows that nothing
  // ran on that thread.
  waiting.join();
  EXPECT_TRUE(f.desktop_.changes().empty());
  EXPECT_EQ(main_window_presentation_id(), before);

  f.deliver();
  EXPECT_EQ(main_window_presentation_id(), before + 1);
  EXPECT_TRUE(f.desktop_.window("main").visible);
  EXPECT_TRUE(f.desktop_.window("main").focused);
  EXPECT_EQ(presented(f).size(), 1U);

  // Without the window the failure is logged; nobody waits for an answer.
  test::LogCapture log;
  f.desktop_.remove_window("main");
  queue_main_window_presentation(f.app(), f.hooks_);
  f.deliver();
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "[main-window] failed to bring the main window forward: main window not found"}));
}

// Sends commands through the real dispatcher and command table, so that names, argument parsing
// and the JSON of the replies are tested along with the handlers.
class MainWindowCommands : public testing::Test {
protected:
  // An ASSERT macro returns from its function and cannot be used in a constructor, hence EXPECT.
  // The members are fully built by the time this body binds the handlers.
  MainWindowCommands() { EXPECT_TRUE(bind_main_window_commands(dispatcher_, f_.hooks_).ok()); }

  // The callback fills a local variable, so this helper suits only commands that answer before the
  // dispatch returns. Without an answer the test fails here, and the caller still gets a reply it
  // can inspect.
  Reply call(const char* name, const char* window, const char* body = "{}") {
    std::optional<Reply> reply;
    dispatcher_.dispatch({name, window, body}, [&](Reply r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value()) << name;
    return reply.value_or(Reply{false, "no reply"});
  }

  // The dispatcher is built from the app and the executor, and members are initialised in the
  // order of their declaration, so these two must stay above it.
  test::MainWindowFixture f_;
  core::ManualExecutor runtime_;
  app::commands::Dispatcher dispatcher_{f_.app(), runtime_, app::commands::command_table()};
};

TEST_F(MainWindowCommands, OnlyTheMainWindowMayAskForTheCurrentPresentation) {
  const Reply refused = call("get_main_window_presentation_id", "pet");
  EXPECT_FALSE(refused.ok);
  // Errors travel as JSON too, so the expected text includes the quotes of a JSON string.
  EXPECT_EQ(refused.json, R"("main presentation can only be queried by the main window")");

  ASSERT_TRUE(present_main_window(f_.app(), f_.state_, f_.hooks_).ok());
  const Reply current = call("get_main_window_presentation_id", "main");
  EXPECT_TRUE(current.ok);
  EXPECT_EQ(current.json, std::to_string(main_window_presentation_id()));
}

// The lesson command fills the learning target and passes on the operation id, while the panel
// command fills the detail target. In both, the other target is null.
TEST_F(MainWindowCommands, TheSkillCommandsPresentTheWindowOnTheirScreen) {
  // The call comes from the reminder's window and succeeds, so this command is not limited to the
  // main window as the id query is.
  const Reply lesson = call("open_skill_lesson_from_reminder", "reminder",
                            R"({"petId":"mochi","skillId":"sit","startOperationId":"op-7"})");
  EXPECT_TRUE(lesson.ok) << lesson.json;
  EXPECT_EQ(lesson.json, "null");
  const Reply panel =
      call("open_skill_learning_panel", "main", R"({"skillId":"roll \"over\"","petId":"mochi"})");
  EXPECT_TRUE(panel.ok) << panel.json;

  const auto events = presented(f_);
  ASSERT_EQ(events.size(), 2U);
  // The query gives the latest id, which is the second command's. The first command had the one
  // before it.
  const std::uint64_t last = main_window_presentation_id();
  EXPECT_EQ(events[0].payload,
            fmt::format(R"({{"presentationId":{},"skillDetailTarget":null,"skillLearningTarget":)"
                        R"({{"petId":"mochi","skillId":"sit","startOperationId":"op-7"}}}})",
                        last - 1));
  EXPECT_EQ(events[1].payload,
            fmt::format(R"({{"presentationId":{},"skillDetailTarget":{{"petId":"mochi",)"
                        R"("skillId":"roll \"over\""}},"skillLearningTarget":null}})",
                        last));
}

// The error of the presentation becomes the command's reply. An answer of success would leave the
// asking window believing that the panel had opened.
TEST_F(MainWindowCommands, APresentationThatFailsAnswersItsError) {
  f_.desktop_.remove_window("main");
  const Reply failed = call("open_skill_learning_panel", "main", R"({"petId":"a","skillId":"b"})");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, R"("main window not found")");
}

} // namespace
} // namespace zorlan::windows
