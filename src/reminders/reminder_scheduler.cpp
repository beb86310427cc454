#include "reminders/reminder_scheduler.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/log.h"
#include "core/main_thread.h"
#include "core/timers.h"
#include "reminders/delivery_window_refresh.h"
#include "reminders/reminder_grouping.h"
#include "reminders/reminder_state_write.h"
#include "reminders/reminder_timing.h"

#include <algorithm>
#include <utility>

namespace zorlan::reminders {
namespace {

constexpr std::string_view kArea = "reminders";

Instant now_of(app::App& app) {
  return instant_of_ms(app.clock().wall_ms());
}

// Takes the armed timer out and cancels it; the caller holds the lock. A callback already
// running finds its token gone and does nothing.
void cancel_timer(app::App& app, ReminderRuntime& runtime) {
  if (auto armed = std::exchange(runtime.timer, std::nullopt)) {
    app.timers().cancel(armed->id);
  }
}

} // namespace

bool system_is_active(app::AppState& state) {
  if (!state.ask_shortcut_available.load()) {
    return false;
  }
  auto lifecycle = state.wellness_system_state.lock();
  return lifecycle && (*lifecycle)->state() == app::SystemState::Active;
}

std::chrono::milliseconds first_wait(Instant now, Instant due) {
  using std::chrono::milliseconds;
  constexpr milliseconds kLongest{1000};
  // Compared before subtracting: a due time at the edge of the clock's range must not overflow.
  if (due <= now) {
    return milliseconds(1);
  }
  if (now <= Instant::max() - kLongest && due >= now + kLongest) {
    return kLongest;
  }
  return std::max(std::chrono::duration_cast<milliseconds>(due - now), milliseconds(1));
}

ReminderScheduler::ReminderScheduler(app::App& app, DeliveryWindowRefresh& window)
    : app_(app), window_(window) {}

ReminderScheduler::~ReminderScheduler() {
  if (auto* state = app_.try_state()) {
    if (auto guard = state->reminders.lock()) {
      cancel_timer(app_, **guard);
    }
  }
}

void ReminderScheduler::refresh_delivery_window() {
  // Always posted, also from the main thread: the refresh takes locks a caller may hold.
  app_.window_system().main_thread().post([this] { window_.refresh_on_main_thread(); });
}

void ReminderScheduler::emit_timing_state() {
  ReminderTimingState timing;
  {
    auto guard = app_.state().reminders.lock();
    if (guard) {
      timing = timing_state(**guard, now_of(app_));
    }
  }
  if (auto sent = app_.events().emit_all("reminder://timing-changed", timing_state_json(timing));
      !sent) {
    core::log_error(kArea, "failed to emit timing state", sent.error());
  }
}

void ReminderScheduler::reschedule_after(const std::optional<LowerBound>& bound) {
  const Instant now = now_of(app_);
  app::AppState& state = app_.state();
  auto guard = state.reminders.lock();
  if (!guard) {
    core::log_line(kArea, "state lock poisoned while scheduling");
    return;
  }
  ReminderRuntime& runtime = **guard;
  cancel_timer(app_, runtime);
  // The lifecycle lock is taken under the reminders' lock, never the other way round.
  if (runtime.unavailable || !runtime.active_account || !system_is_active(state)) {
    return;
  }
  const ActiveAccount target = *runtime.active_account;
  const Instant from = bound && bound->target == target ? bound->at : now;
  auto due = next_future_trigger(runtime, from);
  if (!due) {
    return;
  }
  const std::uint64_t token = runtime.next_timer_token++;
  const Instant at = due->at;
  const core::TimerId id = app_.timers().schedule(first_wait(now, at), [this, token, target, at] {
    // Delivery writes the state file: off the timer's thread, onto the blocking pool.
    app_.blocking_pool().post([this, token, target, at] { on_timer(token, target, at); });
  });
  runtime.timer = ArmedTimer{id, token};
}

void ReminderScheduler::on_timer(std::uint64_t token, ActiveAccount target, Instant due) {
  {
    auto guard = app_.state().reminders.lock();
    if (!guard || !(*guard)->timer || (*guard)->timer->token != token) {
      return; // cancelled while it fired
    }
  }
  if (now_of(app_) < due) {
    reschedule_after(std::nullopt);
  } else {
    deliver_scheduled_group(target, due);
  }
}

void ReminderScheduler::deliver_scheduled_group(const ActiveAccount& target, Instant due) {
  app::AppState& state = app_.state();
  // Every early return leaves the timer armed for what falls due after `due`, so a refused
  // delivery does not stop later reminders; `due` itself is not delivered late.
  const LowerBound after_due{target, due};
  if (!system_is_active(state)) {
    reschedule_after(after_due);
    return;
  }
  {
    auto cache = state.user_pet_cache.lock();
    if (!cache || !**cache || (**cache)->account_uid != target.account_id) {
      cache.reset();
      reschedule_after(after_due);
      return;
    }
  }
  auto path = state_path(app_.folders());
  if (!path) {
    core::log_error(kArea, "failed to resolve state path at delivery", path.error());
    reschedule_after(after_due);
    return;
  }
  bool changed = false;
  Instant delivered;
  {
    auto serial = state.reminders_commit.lock();
    if (!serial) {
      core::log_line(kArea, "state lock poisoned at delivery");
      return;
    }
    auto guard = state.reminders.lock();
    if (!guard) {
      core::log_line(kArea, "state lock poisoned at delivery");
      return; // nothing can be armed without the lock either
    }
    ReminderRuntime& runtime = **guard;
    if (runtime.active_account != target) {
      // Another account or epoch: its own activation armed its own timer.
      return;
    }
    runtime.timer.reset(); // this is the armed timer, running now
    auto account = runtime.state.accounts.find(target.account_id);
    if (account == runtime.state.accounts.end()) {
      guard.reset();
      reschedule_after(after_due);
      return;
    }
    delivered = now_of(app_);
    ReminderAccountState next = account->second;
    changed = present_scheduled_group(next, due, delivered);
    if (changed) {
      if (auto written = write_state_with_lock_released(app_, state, guard, *path, runtime.state,
                                                        target.account_id, &next);
          !written) {
        core::log_error(kArea, "failed to persist due delivery", written.error());
        guard.reset();
        reschedule_after(after_due);
        return;
      }
      account->second = std::move(next);
    }
  }
  if (changed) {
    refresh_delivery_window();
  }
  emit_timing_state();
  reschedule_after(LowerBound{target, delivered});
}

void ReminderScheduler::disarm() {
  if (auto guard = app_.state().reminders.lock()) {
    cancel_timer(app_, **guard);
  }
}

void ReminderScheduler::handle_capability_change() {
  disarm();
  refresh_delivery_window();
  if (system_is_active(app_.state())) {
    reschedule_after(std::nullopt);
  }
}

void ReminderScheduler::handle_system_state_change(std::string_view state) {
  disarm();
  refresh_delivery_window();
  if (state == "active") {
    reschedule_after(std::nullopt);
  }
}

} // namespace zorlan::reminders
