#pragma once

// The native side of the reminder card around its window: what the desktop lends the card
// (sampled before the reminders' lock), the card's presentation, the pet's presence reports
// and the show step. The card window itself, and where it goes, belong to its own owner.

#include "core/result.h"
#include "reminders/reminder_presentation.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {
class PetWindowHooks;
}

namespace zorlan::reminders {

class AssistantTutorialAccess;
class ReminderFollowUps;

inline constexpr const char* kReminderWindowLabel = "reminder";

// Places and shows the existing "reminder" window; on the main thread.
class ReminderWindow {
public:
  virtual ~ReminderWindow() = default;
  // At its current height; on the user's monitor when `follow_user`, else where it is.
  virtual core::Status place(bool follow_user) = 0;
  virtual core::Status show() = 0;
};

// All must outlive the commands that use them.
struct DeliveryServices {
  windows::PetWindowHooks& pet_hooks;
  AssistantTutorialAccess& tutorial;
  ReminderFollowUps& follow_ups;
};

// Each neighbour read under its own lock, one after another. Never call it with the reminders'
// lock held.
DeliveryEnvironment sample_delivery_environment(app::App& app, app::AppState& state,
                                                AssistantTutorialAccess& tutorial);
// None also when the reminders' lock is poisoned.
std::optional<ReminderDeliveryPresentation>
current_delivery_presentation(app::App& app, app::AppState& state,
                              AssistantTutorialAccess& tutorial);

// Reports overlay kind 1: the visible card wants the pet with its artwork loaded.
void report_reminder_demand(app::App& app, app::AppState& state, DeliveryServices services);
// On top, on every workspace, placed and shown; then the demand and the pet's presence.
void present_reminder_window(app::App& app, app::AppState& state, DeliveryServices services,
                             ReminderWindow& window);

core::Status set_reminder_daily_pet(app::AppState& state, DeliveryServices services,
                                    const std::string& pet_id, bool daily);
core::Status mark_reminder_pet_artwork_ready(app::App& app, app::AppState& state,
                                             DeliveryServices services,
                                             const std::string& artwork_key);
core::Status set_reminder_pet_presence(app::App& app, app::AppState& state,
                                       DeliveryServices services, const std::string& account_id,
                                       std::uint64_t account_epoch, bool visible);

} // namespace zorlan::reminders
