#include "app/native_events.h"

#include "app/commands/command_table.h"

#include <fmt/format.h>

namespace zorlan::app {
namespace {

using commands::kAsk;
using commands::kAssistantTutorial;
using commands::kMain;
using commands::kPet;
using commands::kReminder;
using commands::kScreensaver;

constexpr std::uint16_t kNativeOnly = 0;

constexpr NativeEvent kNativeEvents[] = {
    // Settings and the run loop.
    {"settings://changed", kNativeOnly},
    {"app://quit-requested", kNativeOnly},
    // Pet and main windows.
    {"app://main-window-presented", kNativeOnly},
    {"pet-window://geometry-snapshot-release", kNativeOnly},
    {"pet-window://move-in-presentation", kNativeOnly},
    {"pet-display://recovery-completed", kNativeOnly},
    {"pet://playback-power-event", kNativeOnly},
    {"skills://ready-reminder-dismissed", kNativeOnly},
    // Pet assets.
    {"pet-assets://cache-change", kNativeOnly},
    {"pet-assets://cache-progress", kNativeOnly},
    {"pet-assets://cache-updated", kNativeOnly},
    // Ask and report windows. The pet page asks for Ask when the pet is clicked.
    {"ask://presented", kNativeOnly},
    {"ask://composer-focus-requested", kNativeOnly},
    {"ask://close-requested", kNativeOnly},
    {"ask://native-state-changed", kNativeOnly},
    {"ask://expansion-ended", kNativeOnly},
    // The main window frees the Ask page's turn streams on it: no page may ask for that.
    {"assistant-stream://ask-page-gone", kNativeOnly},
    {"ask://shortcut-requested", kPet},
    {"report://open", kNativeOnly},
    // Device tools.
    {"desktop-network-changed", kNativeOnly},
    // Reminders.
    {"reminder://timing-changed", kNativeOnly},
    {"reminder://delivery-changed", kNativeOnly},
    {"reminder://open-manager", kNativeOnly},
    {"reminder://tutorial-practice-completed", kNativeOnly},
    // Skills and tutorials. The main page replays a tutorial to the pet.
    {"assistant-tutorial://state", kNativeOnly},
    {"skills://tutorial", kMain},
    {"skills://timed-away-return-due", kNativeOnly},
    // The pages without analytics of their own report to main.
    {"superpower://analytics", kPet | kScreensaver | kAsk | kReminder | kAssistantTutorial},
    // Wellness and screensaver.
    {"screensaver://state", kNativeOnly},
    {"wellness://system-state-changed", kNativeOnly},
    // Heartbeat.
    {"app://heartbeat-samples-ready", kNativeOnly},
};

} // namespace

std::span<const NativeEvent> native_events() {
  return kNativeEvents;
}

core::Status check_page_emit(std::string_view event, std::string_view sender) {
  for (const NativeEvent& native : kNativeEvents) {
    if (native.name != event) {
      continue;
    }
    if ((native.page_senders & commands::window_bit(sender)) != 0) {
      return {};
    }
    return core::err(
        fmt::format("Event {} refused: only the application sends it (emitted from the {} window)",
                    event, sender.empty() ? "unknown" : sender));
  }
  return {};
}

} // namespace zorlan::app
