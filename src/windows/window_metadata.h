#pragma once

// Two small pieces of window bookkeeping: the panel windows' native titles in the user's
// language, and storing the main window's place once a move has settled.

#include "core/result.h"

#include <cstdint>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

// Retitles the "ask", "reminder", "pet" and "assistant-tutorial" windows that exist, in the
// display locale of the current settings. A missing window is skipped; a title the desktop
// refuses is left as it was. The main, report and screensaver windows keep their titles.
void update_native_window_titles(const app::App& app, app::AppState& state);

enum class WindowMetadataOutcome : std::uint8_t {
  Saved = 0,
  Unchanged = 1,          // already stored, or the generation has moved on
  DeferredByRecovery = 2, // a display recovery is active
};

struct WindowMetadataRequest {
  std::int32_t x = 0; // the main window's outer top-left, physical pixels
  std::int32_t y = 0;
  std::uint64_t generation = 0; // the main window geometry generation it was scheduled under
};

// Stores "mainWindowPosition" unless a display recovery is active, the generation is no longer
// current or the position is already stored. Holds the settings writer, recovery-state and
// settings locks across the check and the store, so no display transition starts in between,
// and waits for the file's write after releasing them: never on the main thread. Tells no window
// and validates nothing. Fails with the poisoned-lock text or the write's error (the stored
// position then goes back).
core::Result<WindowMetadataOutcome> update_window_metadata(const app::App& app,
                                                           app::AppState& state,
                                                           const WindowMetadataRequest& request);

} // namespace zorlan::windows
