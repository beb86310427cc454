#pragma once

// The checks a skill tutorial runs before it touches the pet window: its arguments, the active
// pet, whether its presentation is still the current one, and whether anything else owns or
// hides the pet window now.

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::skills {

inline constexpr const char* kInvalidCorrelationId = "invalid skill tutorial correlation id";
inline constexpr const char* kTutorialPetNotActive =
    "skill tutorial pet is not the active desktop pet";
inline constexpr const char* kPresentationNotCurrent =
    "skill tutorial presentation is no longer current";
inline constexpr const char* kPetWindowSuppressed =
    "pet window is suppressed by another presentation owner";

// One presentation, as each of its main-thread steps checks it.
struct SkillTutorialPresentationContext {
  std::string pet_id;
  std::optional<std::string> account_uid; // none when no account cache was loaded
  std::uint64_t main_window_presentation_id = 0;
  std::uint64_t epoch = 0;
};

// The loaded account's uid and active pet (empty when none); the settings' pet does not count.
struct SkillTutorialAccountPet {
  std::optional<std::string> account_uid; // none when no account cache is loaded
  std::string active_pet;
};
// The settings lock is taken too, so that a poisoned one fails.
core::Result<SkillTutorialAccountPet> read_skill_tutorial_account_pet(app::AppState& state);

// One of the six tutorial ids, exactly.
core::Status validate_skill_tutorial_id(std::string_view skill_id);
// 1 to 128 bytes of ASCII letters, digits, "-", ":" and "_".
core::Status validate_skill_tutorial_correlation_id(std::string_view correlation_id);

// The loaded account's active pet must be `pet_id`; the settings' pet does not count.
core::Status require_active_skill_tutorial_pet(app::AppState& state, std::string_view pet_id);

// Fails once a newer presentation began, the main window was hidden or presented again, or the
// account or its active pet changed.
core::Status require_current_skill_tutorial_presentation(
    const app::App& app, app::AppState& state, const SkillTutorialPresentationContext& context);

// Fails while an overlay, a wellness presentation, a timed-away Skill, a move-in or the
// assistant tutorial owns or hides the pet window, or while there is no pet to show.
core::Status require_clear_skill_tutorial_reveal_gate(app::AppState& state);

} // namespace zorlan::skills
