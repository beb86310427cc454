#pragma once

// The main-thread refresh that keeps the card window "reminder" in step with what is due: it
// re-states the card's demand, tells every page the presentation, then shows, hides or closes
// the window.

#include "core/result.h"
#include "reminders/delivery_window_refresh.h"
#include "reminders/reminder_window_steps.h"

#include <optional>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::reminders {

inline constexpr const char* kDeliveryChangedEvent = "reminder://delivery-changed";

// The card window as the refresh drives it; its owner builds and places it. On the main thread.
class DeliveryCardWindow : public ReminderWindow {
public:
  virtual bool exists() = 0;
  virtual core::Status create() = 0;
  // Hidden, kept with its loaded page for later.
  virtual core::Status hide() = 0;
  // Closed; the next delivery creates it again.
  virtual core::Status close() = 0;
};

enum class CardOutcome : std::uint8_t { Show, Hide, Close };

// Show wins over hide, hide over close. `run_step` is the assistant tutorial run's step name,
// or none without a run; the card only waits hidden for a run before "completed".
CardOutcome choose_card_outcome(bool presentation, bool system_active,
                                const std::optional<std::string_view>& run_step);

// Must run on the main thread; never fails as a whole, faults go to the log.
void refresh_delivery_window_on_main_thread(app::App& app, app::AppState& state,
                                            DeliveryServices services, DeliveryCardWindow& window);

// The refresh the timer and the store post, over the card window's owner. The services come
// later than the construction, since the scheduler among them is built around this object.
class MainThreadDeliveryRefresh final : public DeliveryWindowRefresh {
public:
  // Both must outlive this object.
  MainThreadDeliveryRefresh(app::App& app, DeliveryCardWindow& window)
      : app_(app), window_(window) {}
  // Before the first refresh; the services must outlive this object.
  void attach(DeliveryServices services) { services_.emplace(services); }
  void refresh_on_main_thread() override;

private:
  app::App& app_;
  DeliveryCardWindow& window_;
  std::optional<DeliveryServices> services_;
};

} // namespace zorlan::reminders
