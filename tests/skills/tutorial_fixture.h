#pragma once

// An assistant tutorial run machine over the window-event fixture's desktop: the local pet
// "mochi" active, a visible main window and the hidden tutorial window, the desktop's manual
// timers and main thread, and reminders that record what the run asked of them.

#include "core/files.h"
#include "core/json.h"
#include "skills/assistant_tutorial/progress.h"
#include "skills/assistant_tutorial/reminder_hooks.h"
#include "skills/assistant_tutorial/run_machine.h"
#include "windows/window_events_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::test {

namespace tutorial = skills::assistant_tutorial;

class RecordingReminderHooks final : public tutorial::ReminderHooks {
public:
  std::vector<std::string> calls;
  void release_tutorial_run(std::string_view run_id) override {
    calls.push_back("release " + std::string(run_id));
  }
  void refresh_delivery_window() override { calls.emplace_back("refresh"); }
  void emit_timing_state() override { calls.emplace_back("timing"); }
  core::Status schedule_tutorial(std::string_view run_id) override {
    calls.push_back("schedule " + std::string(run_id));
    return scheduled;
  }
  bool practice_available(std::string_view account_id, std::string_view) override {
    asked_for_practice.emplace_back(account_id);
    return practice;
  }
  bool practice = false;
  core::Status scheduled;
  std::vector<std::string> asked_for_practice;
};

class TutorialFixture : public WindowEventsFixture {
public:
  static constexpr const char* kAccount = "account-1";

  TutorialFixture() {
    manage_with_local_pet();
    FakeWindow main;
    main.visible = true;
    desktop_.add_window("main", main);
    desktop_.add_window(tutorial::kTutorialWindow);
  }

  // A run as start leaves it, stored through the runtime.
  tutorial::Snapshot store_run(tutorial::Step step = tutorial::Step::Preparing,
                               std::string run_id = "run-1") {
    tutorial::Snapshot snapshot;
    snapshot.run_epoch = tutorial::next_run_epoch();
    snapshot.run_id = std::move(run_id);
    snapshot.step = step;
    snapshot.target.account_id = kAccount;
    snapshot.target.pet_id = "mochi";
    snapshot.target.pet_name = "Mochi";
    tutorial::Run run;
    run.snapshot = snapshot;
    run.monitor = platform::Monitor{"screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1};
    **runtime_.run.lock() = std::move(run);
    return snapshot;
  }

  core::Result<bool> act(tutorial::Step expected, tutorial::Action action,
                         std::optional<std::uint64_t> revision = std::nullopt) {
    return machine_.advance_impl("run-1", expected, action, revision);
  }

  std::optional<tutorial::Step> step() {
    auto current = machine_.snapshot();
    return current ? std::optional(current->step) : std::nullopt;
  }

  std::uint64_t revision() { return (**runtime_.run.lock())->revision; }

  // Moves the timers on one millisecond at a time, running what they hand to the main thread.
  void wait_ms(int ms) { advance(std::chrono::milliseconds(ms)); }

  // "label:step" for each "assistant-tutorial://state" sent, in order.
  std::vector<std::string> published() const {
    std::vector<std::string> sent;
    for (const EmittedEvent& event : emitter_.events()) {
      if (event.event == tutorial::kStateEvent) {
        auto payload = core::json::parse(event.payload);
        sent.push_back(event.label + ":" + payload->find("step")->as_string());
      }
    }
    return sent;
  }

  std::vector<std::string> analytics() const {
    std::vector<std::string> sent;
    for (const EmittedEvent& event : emitter_.events()) {
      if (event.event == tutorial::kAnalyticsEvent) {
        EXPECT_EQ(event.label, "main");
        sent.push_back(event.payload);
      }
    }
    return sent;
  }

  std::string progress_file() {
    auto path = tutorial::progress_path(app(), kAccount);
    auto text = core::read_file(*path);
    return text ? *text : "(none: " + text.error() + ")";
  }

  tutorial::Runtime runtime_;
  RecordingReminderHooks reminders_;
  tutorial::RunMachine machine_{{app(), runtime_, desktop_.timers(), hooks_, reminders_}};
};

} // namespace zorlan::test
