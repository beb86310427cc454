#pragma once

// The settings file on disk and the one current record in AppState, with the change sequence
// every settings change follows: state_writer, then the settings lock; change a copy;
// validate; write the file; store; release; relabel the tray; broadcast.

#include "app/settings.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace zorlan::app {

class App;
struct AppState;

inline constexpr const char* kSettingsFileName = "settings.json";
inline constexpr const char* kSettingsChangedEvent = "settings://changed";

core::Result<std::filesystem::path> settings_path(const App& app);

// Writes the settings file (through a fresh "settings.json.tmp-*", synced, renamed). Takes no lock:
// callers serialise writes with state_writer.
core::Status persist_settings(const App& app, const Settings& settings);

enum class SettingsFileOutcome : std::uint8_t { Absent, Damaged, Parsed };

struct SettingsFileRead {
  SettingsFileOutcome outcome = SettingsFileOutcome::Absent;
  Settings settings;           // defaults, damaged defaults, or the parsed record
  bool marked_missing = false; // the file did not exist when reading began: a first run
  std::string damage;          // why a damaged file could not be read
  bool refused = false;        // damaged: refused unread (a link, not a regular file, too large)
};

// Reads the settings file; never fails, and neither logs nor writes.
SettingsFileRead read_settings_file(const App& app);

struct LoadedSettings {
  Settings settings;
  bool fresh_install = false;
  bool launch_at_startup_migration_pending = false;
};

// The start-up read: first-run and first-locale rules, validation, and a write when either
// applied. A damaged file is copied aside as "settings.json.corrupt-<unix ms>" first, so the
// next save cannot lose what it held; one refused unread is moved there instead and the
// defaults written in its place. Never fails.
LoadedSettings load_settings(const App& app);

core::Result<Settings> current_settings(AppState& state);

// The change sequence for a change of the caller's; the stored record changes only when the
// file was written.
core::Status update_settings(const App& app, AppState& state,
                             const std::function<void(Settings&)>& change);

// The same sequence up to storing the record, for a caller that relabels the tray and
// broadcasts itself once its other work is done. A `change` that fails stops it with its
// message before anything is written.
core::Status store_settings_change(const App& app, AppState& state,
                                   const std::function<core::Status(Settings&)>& change);

// Voids pending pet bootstrap recoveries and sends "settings://changed" to every window.
// Never reports anything. The caller must not hold the settings lock.
void emit_settings(const App& app, AppState& state);

} // namespace zorlan::app
