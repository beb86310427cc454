#pragma once

// The due-time timer, the card's delivery and the tutorial over the manual clock and timers,
// the fake desktop's manual main thread, a recording card window and a tutorial the test
// controls. The active account "acct" (epoch 1) has its pet cache loaded and Ask is offered.

#include "reminder_builders.h"
#include "reminder_fixture.h"
#include "reminders/delivery_window_refresh.h"
#include "reminders/reminder_delivery_binding.h"
#include "reminders/reminder_scheduler.h"
#include "reminders/reminder_timing.h"
#include "windows/main_window_hooks.h"
#include "windows/pet_window_hooks.h"

#include <string>
#include <vector>

namespace zorlan::test {

// Counts the main-thread refreshes, and whether the reminders' lock was free for each.
class RecordingDeliveryWindow final : public reminders::DeliveryWindowRefresh {
public:
  explicit RecordingDeliveryWindow(app::AppState& state) : state_(state) {}
  void refresh_on_main_thread() override {
    ++refreshes;
    lock_was_free = lock_was_free && state_.reminders.try_lock().has_value();
  }
  int refreshes = 0;
  bool lock_was_free = true;

private:
  app::AppState& state_;
};

class DeliveryFixture {
public:
  DeliveryFixture()
      : state(f.manage(app::Settings{})), window(state), scheduler(f.app(), window),
        tutorial(state), pet_hooks(&f.app()),
        dispatcher(f.app(), runtime, app::commands::command_table()) {
    EXPECT_TRUE(reminders::bind_reminder_commands(dispatcher, {scheduler, tutorial}).ok());
    EXPECT_TRUE(reminders::bind_reminder_delivery_commands(
                    dispatcher, {{scheduler, tutorial}, pet_hooks, main_hooks})
                    .ok());
    state.ask_shortcut_available = true;
    **state.user_pet_cache.lock() = pets::UserPetCacheRuntime{"acct", {}};
    // Every window call must come with the reminders' lock free.
    f.desktop_.on_call = [this](std::string_view call) {
      if (!state.reminders.try_lock()) {
        locked_window_calls.emplace_back(call);
      }
    };
  }
  ~DeliveryFixture() { f.desktop_.on_call = nullptr; }

  // The account with these reminders, activated and the timer armed.
  void start(reminders::ReminderAccountState account) {
    {
      auto guard = state.reminders.lock();
      (*guard)->state.accounts["acct"] = std::move(account);
      (*guard)->active_account = reminders::ActiveAccount{"acct", 1};
    }
    scheduler.reschedule_after();
  }

  std::filesystem::path file() const { return f.folders().data / "reminders-state.json"; }
  bool file_exists() const { return std::filesystem::exists(file()); }
  reminders::ReminderAccountState account() {
    return (*state.reminders.lock())->state.accounts["acct"];
  }
  bool armed() { return (*state.reminders.lock())->timer.has_value(); }
  reminders::ReminderTimingState timing() {
    return reminders::timing_state(**state.reminders.lock(),
                                   reminders::instant_of_ms(f.clock_.wall_ms()));
  }
  // The clock text `ms` after the start.
  static std::string at(std::int64_t ms) {
    return *reminders::now_rfc3339(reminders::instant_of_ms(
        static_cast<std::uint64_t>(static_cast<std::int64_t>(kStartMs) + ms)));
  }
  void advance(std::int64_t ms) { f.timers_.advance(std::chrono::milliseconds(ms)); }
  // Runs what was posted to the main thread; answers how many card refreshes ran.
  int run_main() {
    const int before = window.refreshes;
    f.desktop_.manual_main_thread().run_pending();
    return window.refreshes - before;
  }
  std::vector<std::string> timing_events() {
    std::vector<std::string> out;
    for (const auto& e : f.emitter_.events()) {
      if (e.event == "reminder://timing-changed") {
        out.push_back(e.payload);
      }
    }
    return out;
  }
  app::commands::Reply call(const char* name, const std::string& body,
                            const char* window_label = "reminder") {
    return dispatch_and_run(dispatcher, runtime, {name, window_label, body});
  }

  AppFixture f;
  app::AppState& state;
  RecordingDeliveryWindow window;
  reminders::ReminderScheduler scheduler;
  FakeTutorial tutorial;
  windows::UnbuiltPetWindowHooks pet_hooks;
  windows::UnbuiltMainWindowHooks main_hooks;
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher;
  std::vector<std::string> locked_window_calls;
};

inline reminders::Reminder due_at(const std::string& name, const std::string& trigger_at,
                                  std::uint64_t generation = 1,
                                  std::optional<std::uint64_t> acknowledged = std::nullopt) {
  return reminder(name, generation, acknowledged, trigger_at);
}

} // namespace zorlan::test
