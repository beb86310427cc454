#pragma once

// The command `set_pet_skill_cursor`: a generation gate in front of the cursor panel. It runs
// as a task off the main thread and waits up to 0.75 s for the panel's activation, while every
// native step runs on the main thread.

#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::app {
class App;
} // namespace zorlan::app

namespace zorlan::app::commands {
class Dispatcher;
} // namespace zorlan::app::commands

namespace zorlan::windows {
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::skills {

class SkillCursorOverlay;

inline constexpr std::chrono::milliseconds kSkillCursorInstallWait{750};
inline constexpr const char* kUnsupportedSkillCursorKind = "unsupported Pet Skill cursor kind";
inline constexpr const char* kSkillCursorInstallFailed =
    "failed to install the macOS Pet Skill cursor";

// The application's state is read when a request runs: the services exist before it does.
struct SkillCursorServices {
  const app::App& app;
  windows::PetWindowHooks& hooks;
  // Reached on the main thread only.
  SkillCursorOverlay& overlay;
};

// True: applied and still the newest request; false: not newer than the newest accepted one,
// or overtaken while it ran. Never call it on the main thread.
core::Result<bool> set_pet_skill_cursor(const SkillCursorServices& s, std::uint64_t generation,
                                        const std::optional<std::string>& kind);

// Installs the kind's picture at the pet's scale, or restores the system cursor without one.
core::Status set_macos_pet_global_skill_cursor(const SkillCursorServices& s,
                                               const std::optional<std::string>& kind);

// The callers' window is checked by the table. `s` must outlive the dispatcher.
core::Status bind_skill_cursor_command(app::commands::Dispatcher& dispatcher,
                                       const SkillCursorServices& s);

} // namespace zorlan::skills
