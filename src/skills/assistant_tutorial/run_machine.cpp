/*
 * Moves the tutorial run from step to step and carries out what each step needs. advance_impl
 * checks an action against the stored run and changes the step under the lock, then releases it
 * and calls enter, which publishes, arms a timer, takes over the desktop or ends the run. Timers
 * return through advance_impl with the revision they were armed at, so late ones are ignored. A
 * failure on the way into a step before the end interrupts the run, which passes through
 * advance_impl again and reaches end_run. The lock must therefore be free before any of these
 * effects start.
 */
#include "skills/assistant_tutorial/run_machine.h"

#include "app/active_pet_selection.h"
#include "app/app.h"
#include "app/app_state.h"
#include "core/executor.h"
#include "core/log.h"
#include "platform/window_system.h"
#include "skills/assistant_tutorial/progress.h"
#include "skills/assistant_tutorial/reminder_hooks.h"
#include "windows/main_window_presentation.h"
#include "windows/pet_visibility.h"

#include <fmt/format.h>
#include <string>
#include <utility>

namespace zorlan::skills::assistant_tutorial {
namespace {

// The step a step action leads to; none where the table has no row.
std::optional<Step> step_after(Step current, Action action) {
  struct Row {
    Step from;
    Action action;
    Step to;
  };
  // Each pair of step and action occurs once, so the order of the rows does not matter. A pair
  // that is not listed leaves the run where it is.
  static constexpr Row kRows[] = {
      {Step::Preparing, Action::Ready, Step::Summon},
      {Step::Summon, Action::Summon, Step::AskTyping},
      {Step::AskTyping, Action::Typed, Step::AskInput},
      {Step::AskInput, Action::Enter, Step::Thinking},
      {Step::Thinking, Action::Timer, Step::Answer},
      {Step::Answer, Action::Timer, Step::Next},
      {Step::Next, Action::Next, Step::Guide},
      {Step::Guide, Action::Next, Step::Complete}, // without a practice reminder
      {Step::ReminderTyping, Action::Typed, Step::ReminderInput},
      {Step::ReminderInput, Action::Enter, Step::Reminder},
      {Step::Reminder, Action::ReminderExited, Step::Complete},
      {Step::Returning, Action::Timer, Step::Complete},
      {Step::Complete, Action::GotIt, Step::Completed},
  };
  for (const Row& row : kRows) {
    if (row.from == current && row.action == action) {
      return row.to;
    }
  }
  return std::nullopt;
}

// The next step of a run, or none when the action changes nothing. With a practice reminder
// the guide leads into the reminder chapter instead of straight to the end.
std::optional<Step> next_step(Step current, Action action, bool practice) {
  // A run can stay stored in a terminal step when end_run fails, for example when a skip cannot
  // hide the tutorial window. Keeping the step lets a later action try the ending again.
  if (is_terminal(current)) {
    return current; // its terminal handling runs again
  }
  if (is_cancel(action)) {
    // The completion message stays up for Escape and Skip; only an interruption ends it.
    if (current == Step::Complete && action != Action::Interrupted) {
      return std::nullopt;
    }
    return Step::Skipped;
  }
  // This must come before the table lookup, whose row for Guide and Next leads to Complete. With
  // practice true the same action gives ReminderTyping.
  if (practice && current == Step::Guide && action == Action::Next) {
    return Step::ReminderTyping;
  }
  return step_after(current, action);
}

} // namespace

app::AppState& RunMachine::state() {
  return s_.app.state();
}

// The expected step is compared for step actions only. A cancel sent by a page that still shows
// Answer also ends a run that has already reached Next. Only timers pass a revision.
core::Result<bool> RunMachine::advance_impl(std::string_view run_id, Step expected, Action action,
                                            std::optional<std::uint64_t> revision) {
  const bool cancel = is_cancel(action);
  bool practice = false;
  if (!cancel) {
    // The fields are copied out so that the lock is free for the calls below. The run may change
    // in between, so its id and step are checked again under the second lock, which also reports a
    // poisoned one.
    std::optional<std::string> run_pet;
    std::optional<std::string> guided_account;
    if (auto run = s_.runtime.run.lock(); run && **run && (**run)->snapshot.run_id == run_id) {
      run_pet = (**run)->snapshot.target.pet_id;
      if ((**run)->snapshot.step == Step::Guide && action == Action::Next) {
        guided_account = (**run)->snapshot.target.account_id;
      }
    }
    // Asked with the run's lock released: the reminders take their own.
    practice = guided_account && s_.reminders.practice_available(*guided_account, run_id);
    // A run belongs to the pet it started with. If another pet is active now, a step action ends
    // the run and returns false, as the requested transition did not happen. Cancel actions skip
    // this check, so the interrupt() here cannot come back to it.
    if (run_pet) {
      auto active_pet = app::effective_active_pet_id(state());
      if (!active_pet) {
        return core::err(active_pet.error());
      }
      if (*active_pet != *run_pet) {
        interrupt();
        return false;
      }
    }
  }

  Snapshot next;
  std::optional<core::TimerId> stopped_timer;
  {
    auto guard = s_.runtime.run.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    std::optional<Run>& slot = **guard;
    if (!slot || (revision && *revision != slot->revision) || slot->snapshot.run_id != run_id ||
        (!cancel && expected != slot->snapshot.step)) {
      return false;
    }
    // next_step accepts any action on a terminal step, so without this check either of these could
    // start the ending again on a run left there.
    if (action == Action::ReminderReady ||
        (action == Action::Ready && slot->snapshot.step != Step::Preparing)) {
      return false;
    }
    const std::optional<Step> step = next_step(slot->snapshot.step, action, practice);
    if (!step) {
      return false;
    }
    // The new revision already makes the old timer's callback void, so the timer can be cancelled
    // after the lock is released.
    ++slot->revision;
    stopped_timer = std::exchange(slot->timer, std::nullopt);
    slot->snapshot.step = *step;
    next = slot->snapshot;
  }
  if (stopped_timer) {
    s_.timers.cancel(*stopped_timer);
  }
  return enter(next);
}

// The stored step has already changed when this runs. A failed effect therefore interrupts the run
// instead of leaving it on a step that a page may never have received.
core::Result<bool> RunMachine::enter(const Snapshot& next) {
  switch (next.step) {
  case Step::Summon:
    return take_over_desktop(next);
  case Step::Thinking:
  case Step::Answer:
  case Step::Returning: {
    // The timer is armed only once the step is published; after a failure the run has been
    // interrupted and there is nothing to time. From Thinking, 2000 ms lead to Answer and another
    // 1000 ms to Next.
    auto published = publish_or_cancel(next);
    if (published && *published) {
      schedule(next,
               next.step == Step::Thinking ? kThinkingDelay
               : next.step == Step::Answer ? kAnswerDelay
                                           : kReturningDelay,
               Action::Timer);
    }
    return published;
  }
  case Step::Reminder: {
    auto published = publish_or_cancel(next);
    if (!published) {
      return published;
    }
    // No step timer is armed here: the run leaves this step through ReminderExited or a cancel.
    if (auto scheduled = s_.reminders.schedule_tutorial(next.run_id); !scheduled) {
      return cancel_with(scheduled.error());
    }
    return true;
  }
  case Step::Completed:
  case Step::Skipped:
    return end_run(next);
  default:
    return publish_or_cancel(next);
  }
}

// Calls back into advance_impl, so the lock must be free. The caller gets the error that caused
// the cancel, whatever the interruption itself returns.
core::Result<bool> RunMachine::cancel_with(std::string error) {
  interrupt();
  return core::err(std::move(error));
}

core::Result<bool> RunMachine::publish_or_cancel(const Snapshot& next) {
  if (auto published = publish(next); !published) {
    return cancel_with(published.error());
  }
  return true;
}

// The flag is raised first so that, if a later call fails, end_run finds it set and brings the
// main window back. Publishing comes last, when the tutorial window is already shown and focused.
core::Result<bool> RunMachine::take_over_desktop(const Snapshot& next) {
  state().assistant_tutorial_active.exchange(true);
  if (auto pet = windows::sync_pet_window_visibility(s_.app, state(), s_.pet_hooks); !pet) {
    return cancel_with(pet.error());
  }
  if (auto hidden = windows::hide_main_window(s_.app); !hidden) {
    return cancel_with(hidden.error());
  }
  platform::WindowSystem& windows = s_.app.window_system();
  if (!windows.has_window(kTutorialWindow)) {
    return cancel_with(kTutorialWindowMissing);
  }
  if (auto shown = windows.show(kTutorialWindow); !shown) {
    return cancel_with(shown.error());
  }
  if (auto focused = windows.set_focus(kTutorialWindow); !focused) {
    return cancel_with(focused.error());
  }
  return publish_or_cancel(next);
}

// The two endings treat failure differently. A completion that cannot hide the tutorial window,
// show the main one or take the lock returns to Complete, so the user can confirm again. A skip
// stops only when the hide or the lock fails.
core::Result<bool> RunMachine::end_run(const Snapshot& next) {
  const bool completed = next.step == Step::Completed;
  platform::WindowSystem& windows = s_.app.window_system();
  if (windows.has_window(kTutorialWindow)) {
    if (auto hidden = windows.hide(kTutorialWindow); !hidden) {
      return completed ? restore_complete(next, hidden.error())
                       : core::Result<bool>(core::err(hidden.error()));
    }
  }
  // Done before the reminders are released, so a completion that fails here still holds its
  // reminder state.
  if (completed) {
    if (auto presented = windows::present_main_window_impl(s_.app, state()); !presented) {
      return restore_complete(next, presented.error());
    }
  }
  s_.reminders.release_tutorial_run(next.run_id);
  s_.reminders.refresh_delivery_window();
  s_.reminders.emit_timing_state();
  // Reads and clears the flag in one step. A run skipped during Preparing never took the desktop,
  // so its main window is left alone.
  const bool had_desktop = state().assistant_tutorial_active.exchange(false);
  // A run that took the desktop hid the main window: a skip gives it back as a completion does,
  // though a failure to show it no longer holds the run open.
  if (!completed && had_desktop) {
    if (auto presented = windows::present_main_window_impl(s_.app, state()); !presented) {
      core::log_error("assistant-tutorial", "main window restore failed", presented.error());
    }
  }

  // The snapshot passed in is a separate copy, so the final step can still be published and
  // written after the slot is emptied.
  std::optional<core::TimerId> stopped_timer;
  {
    auto guard = s_.runtime.run.lock();
    if (!guard) {
      if (completed) {
        return restore_complete(next, core::kPoisonedLock);
      }
      return core::err(core::kPoisonedLock);
    }
    std::optional<Run>& slot = **guard;
    if (slot && slot->snapshot.run_id == next.run_id) {
      stopped_timer = slot->timer;
      slot.reset();
    }
  }
  if (stopped_timer) {
    s_.timers.cancel(*stopped_timer);
  }
  (void)publish(next);
  write_ended_progress(next);
  // Runs after the flag is cleared. A failure is only logged, because the run is gone and no
  // action could retry it.
  if (auto pet = windows::sync_pet_window_visibility(s_.app, state(), s_.pet_hooks); !pet) {
    core::log_error("assistant-tutorial", "pet visibility restore failed", pet.error());
  }
  if (completed) {
    emit_analytics("superpower_tutorial_completed", "{}");
  }
  return true;
}

// The page still sends Complete as its expected step, which would not match a stored Completed and
// would be ignored, so the step is put back. The flag is raised again because end_run may have
// cleared it before meeting a poisoned lock.
core::Result<bool> RunMachine::restore_complete(const Snapshot& next, std::string error) {
  if (auto guard = s_.runtime.run.lock()) {
    std::optional<Run>& slot = **guard;
    if (slot && slot->snapshot.run_id == next.run_id) {
      slot->snapshot.step = Step::Complete;
    }
  }
  state().assistant_tutorial_active.exchange(true);
  platform::WindowSystem& windows = s_.app.window_system();
  (void)windows.show(kTutorialWindow);
  (void)windows.set_focus(kTutorialWindow);
  // Nothing is published: the page still shows the completion and can send "got-it" again.
  return core::err(std::move(error));
}

// The task owns copies of the account and the JSON value, since the snapshot may be gone when the
// pool runs it. The app is held by reference and must outlast the task.
void RunMachine::write_ended_progress(const Snapshot& ended) {
  // A file write: off the main thread.
  s_.app.blocking_pool().post([&app = s_.app, account = ended.target.account_id,
                               progress = ended_progress(ended.run_id, step_name(ended.step))] {
    if (auto written = write_progress(app, account, progress); !written) {
      core::log_error("assistant-tutorial", "progress persistence failed", written.error());
    }
  });
}

// Both arguments are inserted without escaping: the event must be plain text and the properties a
// complete JSON value. An event "x" with "{}" gives {"event":"x","properties":{}}.
void RunMachine::emit_analytics(std::string_view event, std::string_view properties_json) {
  (void)s_.app.events().emit_to(
      "main", kAnalyticsEvent,
      fmt::format(R"({{"event":"{}","properties":{}}})", event, properties_json));
}

std::optional<Snapshot> RunMachine::snapshot() {
  auto guard = s_.runtime.run.lock();
  if (!guard || !**guard) {
    return std::nullopt;
  }
  return (**guard)->snapshot;
}

bool RunMachine::active() {
  auto guard = s_.runtime.run.lock();
  return !guard || (**guard).has_value();
}

std::optional<platform::Monitor> RunMachine::monitor() {
  auto guard = s_.runtime.run.lock();
  if (!guard || !**guard) {
    return std::nullopt;
  }
  return (**guard)->monitor;
}

void RunMachine::interrupt() {
  if (auto current = snapshot()) {
    (void)advance_impl(current->run_id, current->step, Action::Interrupted);
  }
}

bool RunMachine::shortcut() {
  const auto current = snapshot();
  if (!current) {
    return active(); // a poisoned runtime still swallows the press
  }
  if (current->step == Step::Summon) {
    auto advanced = advance_impl(current->run_id, Step::Summon, Action::Summon);
    // The event is sent only if the step really changed. The press is swallowed either way.
    if (advanced && *advanced) {
      emit_analytics("superpower_tutorial_intro", R"({"method":"double_shift"})");
    }
  }
  return true;
}

// Sending stops at the first failure, so a failed emit to "main" leaves "reminder" without this
// state.
core::Status RunMachine::publish(const Snapshot& snapshot) {
  const std::string payload = to_json(snapshot);
  for (const char* label : {kTutorialWindow, "main", "reminder"}) {
    if (auto emitted = s_.app.events().emit_to(label, kStateEvent, payload); !emitted) {
      return emitted;
    }
  }
  return {};
}

// Works in three stages: claim a revision under the lock, arm the timer without it, then store the
// id under the lock if the run has not moved on.
void RunMachine::schedule(const Snapshot& snapshot, std::chrono::milliseconds delay,
                          Action action) {
  std::uint64_t armed = 0;
  std::optional<core::TimerId> previous;
  {
    auto guard = s_.runtime.run.lock();
    if (!guard) {
      return;
    }
    std::optional<Run>& slot = **guard;
    if (!slot || slot->snapshot.run_id != snapshot.run_id || slot->snapshot.step != snapshot.step) {
      return;
    }
    // If the transition raised the revision to 5, this makes it 6 and the timer carries 6. Any
    // later transition makes it 7, and the timer's action is then dropped.
    armed = ++slot->revision;
    previous = std::exchange(slot->timer, std::nullopt);
  }
  if (previous) {
    s_.timers.cancel(*previous);
  }
  const core::TimerId id = s_.timers.schedule(
      delay, [this, run_id = snapshot.run_id, step = snapshot.step, action, armed] {
        s_.app.window_system().main_thread().post([this, run_id, step, action, armed] {
          (void)advance_impl(run_id, step, action, armed);
        });
      });
  // The run may have changed while the lock was free. An id that is not stored could not be
  // cancelled later, so it is cancelled at once.
  bool kept = false;
  if (auto guard = s_.runtime.run.lock()) {
    std::optional<Run>& slot = **guard;
    if (slot && slot->snapshot.run_id == snapshot.run_id && slot->revision == armed) {
      slot->timer = id;
      kept = true;
    }
  }
  if (!kept) {
    s_.timers.cancel(id);
  }
}

} // namespace zorlan::skills::assistant_tutorial
