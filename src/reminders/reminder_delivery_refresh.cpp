/*
 * Brings the card window in line with the reminders each time it is asked to. Demand is reported
 * first, then the presentation is worked out and sent to the pages, and from it, the system's
 * activity and the tutorial run's step one outcome is chosen. Failures are logged rather than
 * returned, so a failed step leaves the correction to a later refresh.
 */
#include "reminders/reminder_delivery_refresh.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/owner_records.h"
#include "core/log.h"
#include "core/main_thread.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_scheduler.h"
#include "windows/desktop_overlays.h"

#include <functional>

namespace zorlan::reminders {
namespace {

constexpr std::string_view kArea = "reminders";

// Runs at once on the main thread, else queues there in the order handed over.
void on_main_thread(app::App& app, std::function<void()> task) {
  core::MainThread& main = app.window_system().main_thread();
  if (main.is_current()) {
    task();
  } else {
    main.post(std::move(task));
  }
}

void clear_reminder_overlays(app::App& app, app::AppState& state, DeliveryServices services) {
  // Its errors are the coordinator's to retry; the refresh goes on either way.
  (void)windows::report_desktop_overlay(app, state, services.pet_hooks,
                                        app::desktop_overlays::OverlayKind::ClearReminder, true);
}

// The creation task reads its inputs again: the card may no longer be due by the time it runs.
void create_and_present(app::App& app, app::AppState& state, DeliveryServices services,
                        DeliveryCardWindow& window) {
  // Both conditions for showing are checked again, so a card that was settled in the meantime does
  // not get a window.
  if (!current_delivery_presentation(app, state, services.tutorial) ||
      !system_is_active(state)) {
    return;
  }
  if (auto created = window.create(); !created) {
    core::log_error(kArea, "failed to create delivery window", created.error());
    return;
  }
  present_reminder_window(app, state, services, window);
}

} // namespace

// A presentation while the system is inactive is treated like none: a run at an unfinished step
// then gives Hide, while a run at "completed" or "skipped", or no run, gives Close.
CardOutcome choose_card_outcome(bool presentation, bool system_active,
                                const std::optional<std::string_view>& run_step) {
  if (presentation && system_active) {
    return CardOutcome::Show;
  }
  if (run_step && *run_step != "completed" && *run_step != "skipped") {
    return CardOutcome::Hide;
  }
  return CardOutcome::Close;
}

void refresh_delivery_window_on_main_thread(app::App& app, app::AppState& state,
                                            DeliveryServices services,
                                            DeliveryCardWindow& window) {
  // Comes before the presentation is worked out, because sampling the environment reads the
  // reminder demand when it decides whether the pet can be lent.
  report_reminder_demand(app, state, services);
  const auto presentation = current_delivery_presentation(app, state, services.tutorial);
  // Every page hears the presentation before the window is touched, even if that then fails.
  if (auto sent = app.events().emit_all(kDeliveryChangedEvent, presentation_json(presentation));
      !sent) {
    core::log_error(kArea, "failed to emit delivery state", sent.error());
  }
  const bool active = system_is_active(state);
  // Keeps its own copy of the step, since run ends with the if below and the choice only views the
  // text.
  std::optional<std::string> step;
  if (auto run = services.tutorial.running_run()) {
    step = run->step;
  }
  switch (choose_card_outcome(presentation.has_value(), active, step)) {
  case CardOutcome::Show:
    if (window.exists()) {
      present_reminder_window(app, state, services, window);
    } else {
      // The services are captured by value because they are a parameter of this function; a queued
      // task would outlive a reference to them. The app, state and window must outlive the task.
      on_main_thread(app, [&app, &state, services, &window] {
        create_and_present(app, state, services, window);
      });
    }
    return;
  case CardOutcome::Hide:
    if (!window.exists()) {
      clear_reminder_overlays(app, state, services);
    } else if (auto hidden = window.hide(); !hidden) {
      core::log_error(kArea, "failed to hide delivery window", hidden.error());
    } else {
      clear_reminder_overlays(app, state, services);
    }
    return;
  case CardOutcome::Close:
    if (!window.exists()) {
      clear_reminder_overlays(app, state, services);
    } else if (auto closed = window.close(); !closed) {
      core::log_error(kArea, "failed to close delivery window", closed.error());
    }
    return;
  }
}

void MainThreadDeliveryRefresh::refresh_on_main_thread() {
  // Until attach has been called a refresh does nothing, so one that comes too early is dropped
  // and not kept for later.
  if (services_) {
    refresh_delivery_window_on_main_thread(app_, app_.state(), *services_, window_);
  }
}

} // namespace zorlan::reminders
