#pragma once

// The one due-time timer: armed for the active account's next due reminder, waking at most a
// second apart until that moment, then handing it to grouped delivery. Every change that can
// move the next due time re-arms it through reschedule_after().

#include "reminders/delivery_gate_hooks.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_routines.h"
#include "reminders/reminder_runtime.h"

#include <chrono>
#include <optional>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::reminders {

class DeliveryWindowRefresh;

// Ask offered, screen unlocked, machine and displays awake. Takes the lifecycle lock, so a
// caller holding the reminders' lock takes them in the agreed order.
bool system_is_active(app::AppState& state);

// Due times are looked for only after this instant, for the account it names.
struct LowerBound {
  ActiveAccount target;
  Instant at;
};

// The first wait of an armed timer: the time to the due moment, at least 1 ms, at most 1 s.
std::chrono::milliseconds first_wait(Instant now, Instant due);

class ReminderScheduler final : public ReminderFollowUps, public DeliveryGateHooks {
public:
  // Both must outlive the scheduler; the timers of `app` must outlive it too.
  ReminderScheduler(app::App& app, DeliveryWindowRefresh& window);
  ~ReminderScheduler() override;
  ReminderScheduler(const ReminderScheduler&) = delete;
  ReminderScheduler& operator=(const ReminderScheduler&) = delete;

  // ReminderFollowUps: posted to the main thread; emitted; re-armed from now.
  void refresh_delivery_window() override;
  void emit_timing_state() override;
  void reschedule_after() override { reschedule_after(std::nullopt); }

  void reschedule_after(const std::optional<LowerBound>& bound);
  // Called by the timer once the due moment has come; public for the delivery tests.
  void deliver_scheduled_group(const ActiveAccount& target, Instant due);

  // DeliveryGateHooks
  void handle_capability_change() override;
  void handle_system_state_change(std::string_view state) override;

private:
  void disarm();
  void on_timer(std::uint64_t token, ActiveAccount target, Instant due);

  app::App& app_;
  DeliveryWindowRefresh& window_;
};

} // namespace zorlan::reminders
