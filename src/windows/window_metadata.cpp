/*
 * Retitles panel windows in the current locale and saves the main window's position to the
 * settings. The save has two steps: under three locks it checks the recovery, the generation and
 * the stored value and prepares the new settings, then it releases the locks and waits for the
 * write.
 */
#include "windows/window_metadata.h"

#include "app/app.h"
#include "app/locale_config.h"
#include "app/settings_store.h"
#include "platform/window_system.h"
#include "windows/state_locks.h"

#include <optional>

namespace zorlan::windows {

void update_native_window_titles(const app::App& app, app::AppState& state) {
  const std::string locale = app::locale_config::native_locale(state);
  platform::WindowSystem& windows = app.window_system();
  for (const char* label : {"ask", "reminder", "pet", "assistant-tutorial"}) {
    if (windows.has_window(label)) {
      (void)windows.set_title(label, app::locale_config::window_title(locale, label));
    }
  }
}

core::Result<WindowMetadataOutcome> update_window_metadata(const app::App& app,
                                                           app::AppState& state,
                                                           const WindowMetadataRequest& request) {
  // Declared outside the block so that the pending write outlives the locks taken inside it.
  app::SettingsChange stored;
  {
    auto locks = StateLocks::take(state, StateLocks::kWriter | StateLocks::kRecovery |
                                             StateLocks::kSettings);
    if (!locks) {
      return core::err(locks.error());
    }
    // Tested before the generation, so an outdated request made during a recovery is answered
    // DeferredByRecovery and not Unchanged.
    if (locks->recovery().active) {
      return WindowMetadataOutcome::DeferredByRecovery;
    }
    const app::MainWindowPosition position{request.x, request.y};
    // A display transition moves the generation on while it holds the writer lock, so this
    // comparison cannot race one.
    if (state.window_epoch.load() != request.generation ||
        locks->settings().main_window_position == position) {
      return WindowMetadataOutcome::Unchanged;
    }
    // A full copy with one field replaced, so the other settings are stored as they stand under
    // the lock.
    app::Settings next = locks->settings();
    next.main_window_position = position;
    stored = app::SettingsChange::store(app, locks->settings(), std::move(next));
  }
  // Awaited with the locks released, so no window waits on the disk.
  if (auto written = stored.finish(state); !written) {
    return core::err(written.error());
  }
  return WindowMetadataOutcome::Saved;
}

} // namespace zorlan::windows
