/*
 * Drives reminder commands through a real dispatcher and keeps their side effects where a test can
 * read them. A call goes from the fixture's helpers as JSON text to the dispatcher, which runs the
 * bound command against the shared application state; the command's follow-ups and tutorial calls
 * end in the two recorders. Both recorders probe the reminders' lock whenever they are called, so
 * a command that calls out while holding it is caught. Tests run `start` first, then activate an
 * account, then commit or sync.
 */
#pragma once

// The reminder commands over a temporary data folder and the manual clock, with recorders for
// what a change sets off and a tutorial the test controls.

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_commands.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_routines.h"
#include "reminders/reminder_store.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::test {

// Records each follow-up, and whether the reminders' lock was free when it came.
class RecordingFollowUps final : public reminders::ReminderFollowUps {
public:
  explicit RecordingFollowUps(app::AppState& state) : state_(state) {}
  void refresh_delivery_window() override { note("refresh"); }
  void emit_timing_state() override { note("emit"); }
  void reschedule_after() override { note("reschedule"); }
  std::vector<std::string> calls;

private:
  void note(const char* what) {
    // If the lock is taken, the follow-up's name is replaced by "under the lock", so a test that
    // compares `calls` with the expected names fails. The probe's guard is a temporary and is
    // released at the end of this statement.
    calls.emplace_back(state_.reminders.try_lock() ? what : "under the lock");
  }
  app::AppState& state_;
};

// Answers from fields that the test sets and records what it is asked to do. `lock_was_free`
// starts true and, once a call finds the lock taken, stays false, so one check at the end covers
// the calls before it.
class FakeTutorial final : public reminders::AssistantTutorialAccess {
public:
  explicit FakeTutorial(app::AppState& state) : state_(state) {}
  std::optional<reminders::TutorialRunTarget> running_run() override {
    lock_was_free = lock_was_free && state_.reminders.try_lock().has_value();
    return run;
  }
  void interrupt() override {
    lock_was_free = lock_was_free && state_.reminders.try_lock().has_value();
    ++interrupts;
    // An interrupted run is gone, so the next `running_run` answers none until the test sets
    // another.
    run.reset();
  }
  core::Result<bool> reminder_exited(std::string_view run_id) override {
    lock_was_free = lock_was_free && state_.reminders.try_lock().has_value();
    exited.emplace_back(run_id);
    return exit_answer;
  }
  std::optional<reminders::TutorialRunTarget> run;
  int interrupts = 0;
  std::vector<std::string> exited;
  core::Result<bool> exit_answer = true;
  bool lock_was_free = true;

private:
  app::AppState& state_;
};

// A running assistant tutorial for `account_id` under `run_id`.
inline reminders::TutorialRunTarget run_target(std::optional<std::string> account_id,
                                               std::string run_id = {}) {
  reminders::TutorialRunTarget run;
  run.account_id = std::move(account_id);
  run.run_id = std::move(run_id);
  return run;
}

class ReminderFixture {
public:
  ReminderFixture()
      : state(f.manage(app::Settings{})), follow_ups(state), tutorial(state),
        dispatcher(f.app(), runtime, app::commands::command_table()) {
    // A failed binding is reported with EXPECT because ASSERT returns from the function and cannot
    // be used in a constructor.
    EXPECT_TRUE(reminders::bind_reminder_commands(dispatcher, {follow_ups, tutorial}).ok());
  }

  std::filesystem::path file() const { return f.folders().data / "reminders-state.json"; }
  bool file_exists() const { return std::filesystem::exists(file()); }
  std::string file_text() const { return read_text(file()); }

  // Start-up over `text` as the state file (none when nullopt).
  void start(const std::optional<std::string>& text) {
    // With nullopt nothing is written, but a file that is already there is not removed either: a
    // second `start(std::nullopt)` reads what earlier commands saved, as a restart would.
    if (text) {
      write_text(file(), *text);
    }
    reminders::initialize(f.app().folders(), f.clock_.wall_ms(), state.reminders);
  }

  app::commands::Reply call(const char* name, const std::string& body,
                            const char* window = "main") {
    return dispatch_and_run(dispatcher, runtime, {name, window, body});
  }
  // `id_json` is inserted as raw JSON, so a string id must bring its own quotes, as in
  // `R"("acct")"`.
  app::commands::Reply activate(const std::string& id_json, std::uint64_t epoch = 1) {
    return call("activate_reminder_account",
                R"({"accountId":)" + id_json + R"(,"accountEpoch":)" + std::to_string(epoch) + "}");
  }
  // The body names "acct" at epoch 1, which matches the default epoch of `activate`.
  app::commands::Reply commit(const std::string& operation, const char* window = "main") {
    return call("commit_reminder_operation",
                R"({"accountId":"acct","accountEpoch":1,"operation":)" + operation + "}", window);
  }
  app::commands::Reply sync(const std::string& result, const std::string& snapshot) {
    return call("apply_reminder_sync_response",
                R"({"accountId":"acct","accountEpoch":1,"result":)" + result + R"(,"snapshot":)" +
                    snapshot + "}");
  }
  // Returns a copy made while the lock is held, so a test can keep it and compare it after further
  // commands.
  reminders::ReminderAccountState account(const std::string& id = "acct") {
    return (*state.reminders.lock())->state.accounts[id];
  }

  // Members are built in this order and destroyed in reverse: the state comes from `f`, the
  // recorders refer to the state, and the dispatcher uses `f` and `runtime`, so it comes last.
  AppFixture f;
  app::AppState& state;
  RecordingFollowUps follow_ups;
  FakeTutorial tutorial;
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher;
};

} // namespace zorlan::test
