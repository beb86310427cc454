#pragma once

// The reminder card's own window "reminder": built on demand as a panel that never takes the
// keyboard, on every workspace, kept 374 points wide at the top-right of the user's monitor,
// sized to the card, shown, hidden and closed for the delivery refresh. On the main thread.

#include "core/result.h"
#include "platform/geometry.h"
#include "platform/window_system.h"
#include "reminders/reminder_delivery_refresh.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zorlan::platform {
class Pointer;
}

namespace zorlan::windows {
class PetWindowHooks;
}

namespace zorlan::reminders {

class AssistantTutorialAccess;

inline constexpr const char* kReminderPageQuery = "reminder";
inline constexpr const char* kReminderPanelNotFound = "reminder panel not found";
inline constexpr const char* kInvalidCardHeight = "invalid reminder content height";

// What the desktop builds: a hidden, borderless, shadowless panel with a clear background that
// stays on top and never takes focus, showing the page with the flag `page_query`.
struct ReminderWindowRequest {
  std::string label;
  std::string page_query;
  std::string title;
  platform::LogicalSize inner_size;
};
using ReminderWindowBuilder = std::function<core::Status(const ReminderWindowRequest&)>;
// The monitor of the running assistant tutorial; none without a run.
using TutorialMonitorSource = std::function<std::optional<platform::Monitor>()>;

struct CardWindowServices {
  windows::PetWindowHooks& pet_hooks;
  AssistantTutorialAccess& tutorial;
  platform::Pointer& pointer;
  TutorialMonitorSource tutorial_monitor;
};

class ReminderCardWindow final : public DeliveryCardWindow {
public:
  // All must outlive this object; nothing is used before the first create().
  ReminderCardWindow(app::App& app, CardWindowServices services)
      : app_(app), s_(std::move(services)) {}
  ~ReminderCardWindow() override;
  ReminderCardWindow(const ReminderCardWindow&) = delete;
  ReminderCardWindow& operator=(const ReminderCardWindow&) = delete;

  // The desktop's way to build the window; until it is given, create() fails.
  void set_builder(ReminderWindowBuilder build) { build_ = std::move(build); }

  bool exists() override;
  // The existing window, or a new one placed on the user's monitor.
  core::Status create() override;
  core::Status place(bool follow_user) override;
  // Raised without taking the keyboard.
  core::Status show() override;
  core::Status hide() override;
  // Handed to the main thread's queue; kept while a tutorial run still needs the card.
  core::Status close() override;
  // The card's page reports its height in points; the window follows on its monitor.
  core::Status resize(double height);

private:
  core::Status place_at(double height, bool follow_user);
  void close_step(std::uint64_t presented_when_asked);
  void on_event(const platform::WindowEvent& event);

  app::App& app_;
  CardWindowServices s_;
  ReminderWindowBuilder build_;
  std::optional<platform::WindowEventListenerId> listener_;
  // Counts creations and shows, on the main thread: a close asked for before the latest one
  // was overtaken by a refresh that wants the card.
  std::uint64_t presentations_ = 0;
};

} // namespace zorlan::reminders
