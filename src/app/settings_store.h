#pragma once

// The settings file on disk and the one current record in AppState, with the change sequence
// every settings change follows: state_writer, then the settings lock; change a copy;
// validate; write the file; store; release; relabel the tray; broadcast.

#include "app/settings.h"
#include "core/result.h"
#include "core/state_file_writer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace zorlan::app {

class App;
struct AppState;

inline constexpr const char* kSettingsFileName = "settings.json";
inline constexpr const char* kSettingsChangedEvent = "settings://changed";

core::Result<std::filesystem::path> settings_path(const App& app);

// A write of the settings file, queued while the settings lock is held (so the file follows the
// changes in their order) and finished once the locks are released: awaited off the main thread
// by a caller that answers its failure, or left to the lane by one that only logs it.
class SettingsWrite {
public:
  static SettingsWrite queue(const App& app, const Settings& settings);

  // Blocks until the file holds these settings or a later record; the write's error text
  // otherwise. Never on the main thread, never with a lock held.
  core::Status wait() const;
  // Lets the lane write it; a failure is logged "[{area}] {what}: {error}" and `on_failure` runs.
  void behind(std::string_view area, std::string_view what,
              std::function<void()> on_failure = {}) const;

private:
  core::QueuedWrite queued_;
  std::string path_error_; // the settings path could not be formed
};

// Writes the settings file (through a fresh "settings.json.tmp-*", synced, renamed) and waits:
// for start-up, before the shared state exists.
core::Status persist_settings(const App& app, const Settings& settings);

// A record stored in memory with its file's write queued, and the record it replaced: memory
// keeps only what the file took. After a failed write the record goes back to the one replaced,
// unless a later change has replaced this one meanwhile (that change's own write then carries
// the file). A default one stands for no change.
class SettingsChange {
public:
  SettingsChange() = default;
  // The record to store given the current one; nothing leaves the record as it is, and an error
  // stops the change before anything is stored.
  using NextRecord = std::function<core::Result<std::optional<Settings>>(const Settings& current)>;

  // Under the state_writer and settings locks: `current` becomes `next`, whose write is queued.
  static SettingsChange store(const App& app, Settings& current, Settings next);
  // Takes the state_writer and then the settings lock and stores what `next_record` answers;
  // the settings lock goes first. Fails with the poisoned-lock text or `next_record`'s error.
  static core::Result<SettingsChange> make(const App& app, AppState& state,
                                           const NextRecord& next_record);

  // Whether a record was stored.
  bool stored() const { return stored_; }
  const Settings& record() const { return next_; }
  // Off the main thread, with no lock held: waits for the write; a failed one is undone and its
  // error answered.
  core::Status finish(AppState& state) const;
  // For the main thread, which waits for no write: the lane finishes it, and a failure is
  // logged "[{area}] {what}: {error}" and undone.
  void finish_behind(AppState& state, std::string_view area, std::string_view what) const;

private:
  bool stored_ = false;
  Settings previous_;
  Settings next_;
  SettingsWrite write_;
};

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

// The change sequence for a change of the caller's: the record is stored and its bytes queued
// under the locks, the write awaited after them; a failed write puts the previous record back
// and answers its error. On the GUI thread, which never waits for the disk, the write finishes
// behind the caller and a failure is logged "[settings] failed to persist settings: {}" (and
// undone) instead of answered.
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
