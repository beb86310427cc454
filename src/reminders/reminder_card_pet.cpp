// The pet's way into the reminder card: the daily pet the pet window reports, the artwork the
// card loaded, the presence the card confirms, and the show step around the card window.

#include "app/app.h"
#include "app/app_state.h"
#include "core/log.h"
#include "reminders/reminder_follow_ups.h"
#include "reminders/reminder_scheduler.h"
#include "reminders/reminder_window_steps.h"
#include "windows/desktop_overlays.h"

namespace zorlan::reminders {
namespace {

using app::desktop_overlays::OverlayKind;

constexpr std::string_view kArea = "reminders";

// A missing window and a failed query both count as not visible.
bool reminder_window_visible(app::App& app) {
  auto& windows = app.window_system();
  if (!windows.has_window(kReminderWindowLabel)) {
    return false;
  }
  auto visible = windows.is_visible(kReminderWindowLabel);
  return visible && *visible;
}

// A tutorial card never counts, even when its presentation has `with_pet` set.
bool shows_pet(const std::optional<ReminderDeliveryPresentation>& p) {
  return p && p->with_pet && !p->tutorial;
}

} // namespace

// Works out whether the visible card needs the pet and reports the answer either way. A hidden
// window, an inactive system or a failed lock reports false, which withdraws an earlier demand.
void report_reminder_demand(app::App& app, app::AppState& state, DeliveryServices services) {
  bool demand = false;
  if (reminder_window_visible(app) && system_is_active(state)) {
    // Sampled before the reminders' lock because it is given the tutorial, whose own lock must not
    // be taken under that one.
    const DeliveryEnvironment env = sample_delivery_environment(app, state, services.tutorial);
    if (auto guard = state.reminders.lock()) {
      const ReminderRuntime& runtime = **guard;
      auto p = delivery_presentation(runtime, env);
      // The loaded artwork must be the one now presented: with "a" ready and "b" presented there
      // is no demand until mark_reminder_pet_artwork_ready stores "b".
      demand = p && !p->tutorial && p->pet_artwork && runtime.ready_artwork_key &&
               *runtime.ready_artwork_key == p->pet_artwork->key;
    }
  }
  (void)windows::report_desktop_overlay(app, state, services.pet_hooks, OverlayKind::ReminderDemand,
                                        demand);
}

// Places the window, shows it, then reports the overlays. A refused placement is only logged, as a
// card in the wrong spot is better than none; a failed show ends the step before anything is
// reported.
void present_reminder_window(app::App& app, app::AppState& state, DeliveryServices services,
                             ReminderWindow& window) {
  auto& windows = app.window_system();
  (void)windows.set_always_on_top(kReminderWindowLabel, true);
  (void)windows.set_visible_on_all_workspaces(kReminderWindowLabel, true);
  auto visible = windows.is_visible(kReminderWindowLabel);
  // An unreadable visibility counts as hidden. Only a hidden card is placed by where the user is,
  // so one already on screen does not jump after them.
  const bool hidden = !visible || !*visible;
  if (auto placed = window.place(hidden); !placed) {
    core::log_error(kArea, "failed to place delivery window", placed.error());
  }
  if (auto shown = window.show(); !shown) {
    core::log_error(kArea, "failed to show delivery window", shown.error());
    return;
  }
  // Has to follow show(), because the report tests whether the window is visible.
  report_reminder_demand(app, state, services);
  // Reports presence only when there is a pet; this step never reports that it is gone.
  if (shows_pet(current_delivery_presentation(app, state, services.tutorial))) {
    (void)windows::report_desktop_overlay(app, state, services.pet_hooks,
                                          OverlayKind::ReminderPetPresence, true);
  }
}

core::Status set_reminder_daily_pet(app::AppState& state, DeliveryServices services,
                                    const std::string& pet_id, bool daily) {
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    // With "cat" stored, a report that "dog" is no longer daily changes nothing, while "dog" as
    // daily replaces "cat".
    auto& stored = (*guard)->daily_pet_id;
    if (daily) {
      stored = pet_id;
    } else if (stored == pet_id) {
      stored.reset(); // another pet's report leaves the stored one alone
    }
  }
  // Runs after the block has released the lock, and also when the report changed nothing.
  services.follow_ups.refresh_delivery_window();
  return {};
}

// Records that the card has loaded its pet artwork, which report_reminder_demand waits for. The
// key is compared with the current presentation under the lock, so a late report cannot mark the
// wrong artwork.
core::Status mark_reminder_pet_artwork_ready(app::App& app, app::AppState& state,
                                             DeliveryServices services,
                                             const std::string& artwork_key) {
  const DeliveryEnvironment env = sample_delivery_environment(app, state, services.tutorial);
  bool stored = false;
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    ReminderRuntime& runtime = **guard;
    // A key of an artwork the card no longer shows is ignored.
    auto p = delivery_presentation(runtime, env);
    if (p && p->pet_artwork && p->pet_artwork->key == artwork_key) {
      runtime.ready_artwork_key = artwork_key;
      stored = true;
    }
  }
  // An ignored key causes no refresh and still answers success.
  if (stored) {
    services.follow_ups.refresh_delivery_window();
  }
  return {};
}

// Passes on the card page's word that its pet appeared or went. Claims of presence are checked
// against the window, the system and the presentation before they are reported.
core::Status set_reminder_pet_presence(app::App& app, app::AppState& state,
                                       DeliveryServices services, const std::string& account_id,
                                       std::uint64_t account_epoch, bool visible) {
  // Queried only for a claim of presence; a withdrawal does not depend on the window.
  bool window_hidden = true;
  if (visible) {
    auto shown = app.window_system().is_visible(kReminderWindowLabel);
    window_hidden = !shown || !*shown;
  }
  const bool active = system_is_active(state);
  const DeliveryEnvironment env = sample_delivery_environment(app, state, services.tutorial);
  bool report = false;
  {
    auto guard = state.reminders.lock();
    if (!guard) {
      return core::err(core::kPoisonedLock);
    }
    const ReminderRuntime& runtime = **guard;
    const auto& current = runtime.active_account;
    // The epoch must match as well as the id, so a page left from an earlier activation of the
    // same account is ignored without an error.
    if (current && current->account_id == account_id && current->account_epoch == account_epoch) {
      // Withdrawing is accepted from the current account in any state, so a pet can be cleared
      // even after the card is hidden or the system locked.
      report =
          !visible || (active && !window_hidden && shows_pet(delivery_presentation(runtime, env)));
    }
  }
  if (!report) {
    return {};
  }
  return windows::report_desktop_overlay(app, state, services.pet_hooks,
                                         OverlayKind::ReminderPetPresence, visible);
}

} // namespace zorlan::reminders
