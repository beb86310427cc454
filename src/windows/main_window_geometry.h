#pragma once

// The main window's remembered position: saved a moment after the user stops moving or
// resizing it, restored at start-up and after display changes, never placed off every screen.
// A save waits 250 ms and acts only while its generation is current, so a burst of moves stores
// the last place once; a restore starts a one-second settle period in which changes are not
// saved; a restore the window cannot take now (minimized, maximized, fullscreen) is kept
// pending. Nothing is saved or restored here while a display recovery runs: the recovery calls
// the restore itself.
//
// AppState members (their names come from the shared state's table):
//   window_epoch                     the main window geometry generation;
//   main_window_restore_in_progress  a saved position still waits to be applied;
//   main_window_restore_scheduled    a pending restore is running now;
//   main_window_restore_guard        the settle period.

#include "app/owner_records.h"
#include "core/result.h"

#include <chrono>
#include <cstdint>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

inline constexpr std::chrono::milliseconds kMainWindowSaveDebounce{250};
inline constexpr std::chrono::milliseconds kMainWindowRestoreSettle{1000};

enum class MainWindowGeometryKind : std::uint8_t {
  Save = 0,           // the window moved, resized, closed or was presented
  PendingRestore = 1, // only apply a restore that is pending
};

void schedule_main_window_geometry(const app::App& app, app::AppState& state,
                                   MainWindowGeometryKind kind);

// Applies the saved position: true when there was none or it was used; false when the restore
// is postponed, or when the window was centred because the saved place lies on no monitor now
// (the centred place is then stored, so the next attempt finds it). Fails with the desktop's
// text or the poisoned-lock text.
core::Result<bool> restore_main_window_geometry(const app::App& app, app::AppState& state);

// One attempt of a display recovery: true when the main window needs nothing more (also when
// it is missing, or cannot be restored now and keeps the restore pending).
core::Result<bool> restore_main_window_after_display_change(const app::App& app,
                                                            app::AppState& state);

// Starts the settle period for a restore aimed at `target`; cancels any waiting save. Returns
// the settle generation.
std::uint64_t begin_main_window_geometry_restore(app::AppState& state,
                                                 const app::NormalMainWindowGeometry& target);
bool main_window_geometry_restore_is_settling(app::AppState& state);
// After a second, ends the settle period if `settle_generation` still owns it, and saves the
// window's place when it did not end up where the restore aimed.
void schedule_main_window_geometry_restore_settle(const app::App& app, app::AppState& state,
                                                  std::uint64_t settle_generation);

} // namespace zorlan::windows
