/*
 * Answers what the card shows by sampling the desktop, locking the reminder state and returning
 * the computed presentation as JSON text. The refreshing command ends in the plain one, so both
 * share its errors and format.
 */
#include "reminders/reminder_presentation_commands.h"

#include "app/app_state.h"
#include "core/guarded.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_window_steps.h"

namespace zorlan::reminders {

core::Result<std::string> get_reminder_delivery_presentation(app::App& app, app::AppState& state,
                                                             AssistantTutorialAccess& tutorial) {
  // Sampled first: the neighbours' locks are never taken under the reminders' lock.
  const DeliveryEnvironment env = sample_delivery_environment(app, state, tutorial);
  auto guard = state.reminders.lock();
  if (!guard) {
    return core::err(core::kPoisonedLock);
  }
  // Checked before computing, so unusable state is reported as an error and not mistaken for
  // "null", which means no card is due.
  if ((*guard)->unavailable) {
    return core::err("reminder state unavailable: " + *(*guard)->unavailable);
  }
  return presentation_json(delivery_presentation(**guard, env));
}

core::Result<std::string> refresh_reminder_delivery_presentation(app::App& app,
                                                                 app::AppState& state,
                                                                 ReminderServices services) {
  // Runs before the state lock is taken by the call below.
  services.follow_ups.refresh_delivery_window();
  return get_reminder_delivery_presentation(app, state, services.tutorial);
}

} // namespace zorlan::reminders
