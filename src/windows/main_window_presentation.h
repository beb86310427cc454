#pragma once

// Showing and hiding the main window. Every showing is a numbered presentation: the number only
// grows, every window hears which presentation is current ("app://main-window-presented") and
// which skill screen, if any, the interface should open, and the main page can ask for the
// current number to tell whether a newer presentation overtook the one it handles.

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class MainWindowHooks;

inline constexpr const char* kMainWindowPresentedEvent = "app://main-window-presented";
inline constexpr const char* kReadyReminderDismissedEvent = "skills://ready-reminder-dismissed";
inline constexpr const char* kMainWindowNotFound = "main window not found";

// Carried through unchanged for the skills screens.
struct SkillDetailPresentationTarget {
  std::string pet_id;
  std::string skill_id;
};
struct SkillLearningPresentationTarget {
  std::string pet_id;
  std::string skill_id;
  std::string start_operation_id;
};

// The number of the latest presentation in this process; 0 before the first.
std::uint64_t main_window_presentation_id();

// {"presentationId":…,"skillDetailTarget":…,"skillLearningTarget":…}, compact.
std::string
main_window_presented_payload(std::uint64_t presentation_id,
                              const std::optional<SkillDetailPresentationTarget>& detail,
                              const std::optional<SkillLearningPresentationTarget>& learning);

// The entry for start-up, the tray, a second launch, reminders and the skill commands. While
// the assistant tutorial sits at its last step its own window is brought forward instead;
// otherwise a running tutorial is interrupted and the main window presented.
core::Status present_main_window(const app::App& app, app::AppState& state, MainWindowHooks& hooks,
                                 std::optional<SkillLearningPresentationTarget> learning = {},
                                 std::optional<SkillDetailPresentationTarget> detail = {});

// present_main_window from any thread without waiting (a sign-in whose browser came back): it
// runs later on the main thread, and a failure is logged there.
void queue_main_window_presentation(const app::App& app, MainWindowHooks& hooks);

// The presentation itself (the assistant tutorial calls it directly). The number goes up even
// when a later step fails; the first failing window request ends it with the desktop's text.
core::Status present_main_window_impl(const app::App& app, app::AppState& state,
                                      std::optional<SkillLearningPresentationTarget> learning = {},
                                      std::optional<SkillDetailPresentationTarget> detail = {});

// Hides the window and relabels the tray; the tray keeps its labels when hiding fails.
core::Status hide_main_window(const app::App& app);

// False when the window is missing or its visibility cannot be read.
bool is_main_window_visible(const app::App& app);

} // namespace zorlan::windows
