#pragma once

// The pet window: built once at start-up, hidden and click-through, at the pet's preferred
// place, and handed to the visibility decision. Also the two handlers it carries for its whole
// life: a page load resets the pet's page state, and a move during a drag records where the
// stage went.

#include "core/result.h"
#include "platform/geometry.h"

#include <functional>
#include <string>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class PetWindowHooks;

// What the desktop builds: a hidden, borderless, transparent panel that stays on top, never
// takes focus and shows the page with the flag `page_query`.
struct PetWindowSpec {
  std::string label;
  std::string page_query;
  std::string title;
  platform::LogicalSize inner_size;
};
using PetWindowBuilder = std::function<core::Status(const PetWindowSpec&)>;

inline constexpr const char* kSnapshotPanelUnavailable =
    "failed to prepare macOS pet snapshot panel";
inline constexpr const char* kFrameConstraintsUnavailable =
    "failed to configure macOS pet panel frame constraints";
inline constexpr const char* kSkillCursorPanelUnavailable =
    "failed to prepare macOS pet Skill cursor panel";

// Called once, on the main thread; a failure stops start-up. The handlers stay installed for
// the life of `app`, `state` and `hooks`.
core::Status create_pet_window(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                               const PetWindowBuilder& build);

} // namespace zorlan::windows
