/*
 * Takes one practice reminder through its phases, kept in the ReminderRuntime that the reminders'
 * lock guards. Scheduling accepts PromptOpened and moves it to Scheduled with a timer, or straight
 * to Due for an assistant tutorial run. The timer turns Scheduled into Due, and acknowledging
 * needs Due. A tutorial of the user's own is dropped on Done, while a run's tutorial waits as
 * AcknowledgedInRun until the card's exit or the run's release clears it. Window refreshes and
 * events follow once the lock is released. The hand-off flag of an account is separate: it is
 * saved to disk.
 */
#include "reminders/reminder_tutorial.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/random_uuid.h"
#include "core/timers.h"
#include "core/uuid_text.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_routines.h"
#include "reminders/reminder_state_write.h"

#include <fmt/format.h>
#include <utility>

namespace zorlan::reminders {
namespace {

constexpr const char* kNotUuid = "tutorialId must be a UUID";

// The caller holds the reminders' lock. The slot is emptied as the timer is cancelled, so a second
// call finds nothing to do.
void cancel_tutorial_timer(app::App& app, ReminderRuntime& runtime) {
  if (auto armed = std::exchange(runtime.tutorial_timer, std::nullopt)) {
    app.timers().cancel(armed->id);
  }
}

// A second after a non-owned scheduling: the practice reminder falls due, unless the tutorial
// moved on or was replaced meanwhile.
void practice_falls_due(app::AppState& state, ReminderServices services, std::uint64_t token,
                        const std::string& tutorial_id) {
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return;
    }
    ReminderRuntime& runtime = **guard;
    // Cancelling may come too late for a callback already waiting for the lock, so the slot
    // decides. A callback with token 4 that finds token 5, or an empty slot, leaves without
    // touching the newer timer.
    if (!runtime.tutorial_timer || runtime.tutorial_timer->token != token) {
      return;
    }
    runtime.tutorial_timer.reset();
    auto& tutorial = runtime.tutorial;
    // The timer matched, but the tutorial may have been replaced or have left Scheduled; only the
    // one this timer was armed for may become due.
    if (!tutorial || tutorial->tutorial_id != tutorial_id ||
        tutorial->phase != TutorialPhase::Scheduled) {
      return;
    }
    tutorial->phase = TutorialPhase::Due;
  }
  services.follow_ups.refresh_delivery_window();
  services.follow_ups.emit_timing_state();
}

// Ownership is not stored with the reminder: a run owns the tutorial when both carry the same id.
// False when no run is active.
bool owned_by_run(ReminderServices services, std::string_view tutorial_id) {
  auto run = services.tutorial.running_run();
  return run && run->run_id == tutorial_id;
}

} // namespace

core::Result<std::string> begin_reminder_tutorial(app::AppState& state, ReminderServices services,
                                                  const TutorialWindows& windows) {
  if (services.tutorial.running_run()) {
    return core::err("Assistant Tutorial already active");
  }
  // Runs before the lock is taken and before anything is stored, so a failure here leaves no
  // tutorial behind.
  if (auto shown = windows.show_pet(); !shown) {
    return core::err(shown.error());
  }
  std::string id;
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    ReminderRuntime& runtime = **guard;
    if (!runtime.active_account) {
      return core::err("sign in before starting Reminder Tutorial");
    }
    // An existing tutorial keeps its id and phase. Only a new one forgets the last acknowledged
    // id.
    if (!runtime.tutorial) {
      runtime.tutorial =
          ReminderTutorialState{core::random_uuid(), std::nullopt, TutorialPhase::Begun};
      runtime.acknowledged_tutorial_id.reset();
    }
    // Copied while the lock is held, because the tutorial may be reset by another thread once it
    // is released.
    id = runtime.tutorial->tutorial_id;
  }
  // The tutorial stays begun even when the main window cannot be hidden.
  if (auto hidden = windows.hide_main(); !hidden) {
    return core::err(hidden.error());
  }
  return id;
}

// The id and the trigger time are checked before locking, so a failure in either changes nothing.
// A repeated call for a tutorial past PromptOpened succeeds without arming a second timer.
core::Status schedule_tutorial_impl(app::App& app, app::AppState& state, ReminderServices services,
                                    std::string_view tutorial_id, bool owned) {
  if (!core::parse_uuid(tutorial_id)) {
    return core::err(kNotUuid);
  }
  const std::uint64_t now_ms = app.clock().wall_ms();
  // With the clock at 5000 ms, an owned reminder is stamped 5000 and any other 6000, the moment
  // its timer is meant to fire.
  auto trigger = now_rfc3339(instant_of_ms(owned ? now_ms : now_ms + kPracticeDelay.count()));
  if (!trigger) {
    return core::err(trigger.error());
  }
  std::optional<std::uint64_t> token;
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    ReminderRuntime& runtime = **guard;
    auto& tutorial = runtime.tutorial;
    if (owned && !tutorial) {
      // The run's reminder step is the only way in: the prompt counts as opened.
      tutorial = ReminderTutorialState{std::string(tutorial_id), std::nullopt,
                                       TutorialPhase::PromptOpened};
    }
    // An owned call does not replace a tutorial with another id: it creates one only when there is
    // none, and otherwise fails here.
    if (!tutorial || tutorial->tutorial_id != tutorial_id) {
      return core::err("Reminder Tutorial is no longer active");
    }
    if (tutorial->phase == TutorialPhase::Begun) {
      return core::err("open the Reminder Tutorial prompt first");
    }
    if (tutorial->phase != TutorialPhase::PromptOpened) {
      return {}; // already scheduled
    }
    tutorial->phase = owned ? TutorialPhase::Due : TutorialPhase::Scheduled;
    tutorial->trigger_at = *trigger;
    // A timer still in the slot must go first: overwriting the slot would lose the id needed to
    // cancel it.
    cancel_tutorial_timer(app, runtime);
    if (!owned) {
      // practice_falls_due takes the same lock, so it cannot look at the slot before the new token
      // is stored there.
      token = runtime.next_timer_token++;
      // The id is copied into the callback because the caller's view may be gone a second later.
      // The state is held by reference and must outlive the timer.
      const core::TimerId id = app.timers().schedule(
          kPracticeDelay, [&state, services, token = *token, id = std::string(tutorial_id)] {
            practice_falls_due(state, services, token, id);
          });
      runtime.tutorial_timer = ArmedTimer{id, *token};
    }
  }
  services.follow_ups.emit_timing_state();
  // Only an owned reminder is due already; for the other kind practice_falls_due refreshes the
  // window when the timer fires.
  if (owned) {
    services.follow_ups.refresh_delivery_window();
  }
  return {};
}

core::Status submit_reminder_tutorial_prompt(app::App& app, app::AppState& state,
                                             ReminderServices services,
                                             std::string_view tutorial_id) {
  // Any active run blocks this path, whatever its id, as the call below always schedules a
  // non-owned reminder.
  if (services.tutorial.running_run()) {
    return core::err("Assistant Tutorial owns this reminder");
  }
  return schedule_tutorial_impl(app, state, services, tutorial_id, false);
}

core::Status acknowledge_reminder_tutorial(app::App& app, app::AppState& state,
                                           ReminderServices services, std::string_view tutorial_id,
                                           bool defer_window_refresh) {
  if (!core::parse_uuid(tutorial_id)) {
    return core::err(kNotUuid);
  }
  // The tutorial's lock is taken before the reminders' lock, never inside it.
  const bool owned = owned_by_run(services, tutorial_id);
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    ReminderRuntime& runtime = **guard;
    // Must come before the phase check: after the first Done the tutorial is gone or no longer
    // Due, and a repeat would be reported as an error. Returning here also avoids a second
    // completion event.
    if (runtime.acknowledged_tutorial_id == tutorial_id) {
      return {};
    }
    auto& tutorial = runtime.tutorial;
    if (!tutorial || tutorial->tutorial_id != tutorial_id ||
        tutorial->phase != TutorialPhase::Due) {
      return core::err("Reminder Tutorial delivery is no longer active");
    }
    runtime.acknowledged_tutorial_id = std::string(tutorial_id);
    // A run's tutorial is kept so that finish_assistant_tutorial_reminder_exit can find and clear
    // it when the card closes.
    if (owned) {
      tutorial->phase = TutorialPhase::AcknowledgedInRun;
    } else {
      tutorial.reset();
    }
  }
  if (!defer_window_refresh) {
    services.follow_ups.refresh_delivery_window();
  }
  services.follow_ups.emit_timing_state();
  if (owned) {
    return {};
  }
  // The payload is a JSON string, hence the added quotes. The id has passed parse_uuid, so it
  // needs no escaping.
  return app.events().emit_all("reminder://tutorial-practice-completed",
                               fmt::format("\"{}\"", tutorial_id));
}

bool practice_reminder_available(app::AppState& state, std::string_view account_id,
                                 std::string_view run_id) {
  auto guard = state.reminders.lock();
  if (!guard) {
    return false;
  }
  const ReminderRuntime& runtime = **guard;
  // A tutorial carrying the run's own id does not count against it, so the answer stays true after
  // the run's reminder is scheduled.
  return !runtime.unavailable && runtime.active_account &&
         runtime.active_account->account_id == account_id &&
         (!runtime.tutorial || runtime.tutorial->tutorial_id == run_id);
}

void release_assistant_tutorial_run(app::App& app, app::AppState& state, std::string_view run_id) {
  auto guard = state.reminders.lock();
  if (!guard) {
    return;
  }
  ReminderRuntime& runtime = **guard;
  if (runtime.tutorial && runtime.tutorial->tutorial_id == run_id) {
    cancel_tutorial_timer(app, runtime);
    runtime.tutorial.reset();
  }
  // Checked apart from the tutorial, since the remembered id can outlive it once the card has
  // exited.
  if (runtime.acknowledged_tutorial_id == run_id) {
    runtime.acknowledged_tutorial_id.reset();
  }
}

core::Result<bool> finish_assistant_tutorial_reminder_exit(app::AppState& state,
                                                           ReminderServices services,
                                                           std::string_view tutorial_id) {
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    // With nothing acknowledged the optional is empty and differs from every id, so that case
    // returns false too.
    if ((*guard)->acknowledged_tutorial_id != tutorial_id) {
      return false;
    }
  }
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    // The remembered id stays: a repeated exit is answered by the run, which has moved on.
    auto& tutorial = (*guard)->tutorial;
    // The lock was released since the first check, so the id and phase are tested again before
    // anything is dropped.
    if (tutorial && tutorial->tutorial_id == tutorial_id &&
        tutorial->phase == TutorialPhase::AcknowledgedInRun) {
      tutorial.reset();
    }
  }
  services.follow_ups.refresh_delivery_window();
  // Called with the reminders' lock released, which keeps the lock order that
  // acknowledge_reminder_tutorial follows.
  return services.tutorial.reminder_exited(tutorial_id);
}

core::Status mark_reminder_tutorial_opened(app::App& app, app::AppState& state,
                                           const std::string& account_id,
                                           const std::string& run_id) {
  // Taken before the reminders' lock and held to the end, so other holders of the commit lock
  // cannot interleave while the write gives up the inner lock.
  auto serial = state.reminders_commit.lock();
  if (!serial) {
    return core::err(core::kPoisonedLock);
  }
  auto guard = state.reminders.lock();
  if (!guard) {
    return core::err(core::kPoisonedLock);
  }
  ReminderRuntime& runtime = **guard;
  if (!runtime.active_account || runtime.active_account->account_id != account_id) {
    return core::err("Reminder account changed");
  }
  auto account = runtime.state.accounts.find(account_id);
  if (account == runtime.state.accounts.end()) {
    return {};
  }
  const auto& handoff = account->second.tutorial_handoff;
  // No hand-off, another run's hand-off or one already opened counts as success, and the file is
  // not written.
  if (!handoff || handoff->run_id != run_id || handoff->opened) {
    return {};
  }
  // The change is made on a copy that replaces the account's state only after the write succeeds;
  // a failed write leaves the hand-off unopened in memory.
  ReminderAccountState next = account->second;
  next.tutorial_handoff->opened = true;
  auto path = state_path(app.folders());
  if (!path) {
    return core::err(path.error());
  }
  if (auto written = write_state_with_lock_released(app, state, guard, *path, runtime.state,
                                                    account_id, &next);
      !written) {
    return core::err(written.error());
  }
  account->second = std::move(next);
  return {};
}

} // namespace zorlan::reminders
