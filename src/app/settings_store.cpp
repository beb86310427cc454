#include "app/settings_store.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/locale_config.h"
#include "app/pet_mutation_result.h"
#include "app/settings_json.h"
#include "app/settings_validation.h"
#include "core/files.h"
#include "core/free_name_rename.h"
#include "core/gui_thread.h"
#include "core/log.h"
#include "core/state_file_limits.h"

#include <fmt/format.h>
#include <sys/stat.h>

namespace zorlan::app {
namespace fs = std::filesystem;

core::Result<fs::path> settings_path(const App& app) {
  const auto& folders = app.folders();
  if (!folders) {
    return core::err(folders.error());
  }
  return folders->config / kSettingsFileName;
}

SettingsWrite SettingsWrite::queue(const App& app, const Settings& settings) {
  SettingsWrite write;
  auto path = settings_path(app);
  if (!path) {
    write.path_error_ = path.error();
    return write;
  }
  write.queued_ = app.state_files().writer(*path).queue(serialize_settings_file(settings));
  return write;
}

core::Status SettingsWrite::wait() const {
  if (queued_.writer == nullptr) {
    return core::err(path_error_);
  }
  return queued_.wait();
}

void SettingsWrite::behind(std::string_view area, std::string_view what,
                           std::function<void()> on_failure) const {
  if (queued_.writer == nullptr) {
    core::log_error(area, what, path_error_);
    if (on_failure) {
      on_failure();
    }
    return;
  }
  queued_.behind([area = std::string(area), what = std::string(what),
                  on_failure = std::move(on_failure)](const std::string& error) {
    core::log_error(area, what, error);
    if (on_failure) {
      on_failure();
    }
  });
}

core::Status persist_settings(const App& app, const Settings& settings) {
  return SettingsWrite::queue(app, settings).wait();
}

namespace {

void restore_settings_after_failed_write(AppState& state, const Settings& previous,
                                         const Settings& written) {
  auto writer = state.state_writer.lock();
  if (!writer) {
    return;
  }
  auto settings = state.settings.lock();
  if (settings && **settings == written) {
    **settings = previous;
  }
}

} // namespace

SettingsChange SettingsChange::store(const App& app, Settings& current, Settings next) {
  SettingsChange change;
  change.stored_ = true;
  change.previous_ = current;
  current = next;
  change.write_ = SettingsWrite::queue(app, next);
  change.next_ = std::move(next);
  return change;
}

core::Result<SettingsChange> SettingsChange::make(const App& app, AppState& state,
                                                  const NextRecord& next_record) {
  auto writer = state.state_writer.lock();
  if (!writer) {
    return core::err(core::kPoisonedLock);
  }
  auto settings = state.settings.lock();
  if (!settings) {
    return core::err(core::kPoisonedLock);
  }
  auto next = next_record(**settings);
  if (!next) {
    return core::err(next.error());
  }
  if (!*next) {
    return SettingsChange{};
  }
  return store(app, **settings, std::move(**next));
}

core::Status SettingsChange::finish(AppState& state) const {
  if (!stored_) {
    return {};
  }
  if (auto written = write_.wait(); !written) {
    restore_settings_after_failed_write(state, previous_, next_);
    return written;
  }
  return {};
}

void SettingsChange::finish_behind(AppState& state, std::string_view area,
                                   std::string_view what) const {
  if (!stored_) {
    return;
  }
  write_.behind(area, what, [&state, previous = previous_, written = next_] {
    restore_settings_after_failed_write(state, previous, written);
  });
}

SettingsFileRead read_settings_file(const App& app) {
  SettingsFileRead read;
  auto path = settings_path(app);
  if (!path) {
    read.marked_missing = true;
    return read;
  }
  // Whatever stands at the name (a link included) means this is not a first run.
  struct stat info {};
  read.marked_missing = ::lstat(path->c_str(), &info) != 0;

  auto fail = [&](std::string why) {
    read.settings = Settings{};
    if (read.marked_missing) {
      read.outcome = SettingsFileOutcome::Absent;
      return read;
    }
    read.outcome = SettingsFileOutcome::Damaged;
    read.damage = std::move(why);
    read.settings.launch_at_startup_migration_version = 1;
    read.settings.locale_initialized = true;
    return read;
  };

  auto bytes = core::read_state_file(*path, core::kSettingsFileLimit);
  if (!bytes) {
    read.refused = bytes.error().fault == core::StateFileFault::Refused;
    return fail(bytes.error().text);
  }
  auto parsed = parse_settings(*bytes);
  if (!parsed) {
    return fail(parsed.error().to_string());
  }
  read.outcome = SettingsFileOutcome::Parsed;
  read.settings = std::move(parsed).value();
  return read;
}

namespace {

// Copies `from` to `base`, or to `base` followed by "-1", "-2", ... when that name is taken:
// never over another copy (two in the same millisecond) and never through a planted link.
core::Result<fs::path> copy_to_free_name(const fs::path& from, const fs::path& base) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path to = base;
    if (attempt > 0) {
      to += fmt::format("-{}", attempt);
    }
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (!ec) {
      return to;
    }
    if (ec != std::errc::file_exists) {
      return core::err(ec.message());
    }
  }
  return core::err(std::string("no free name"));
}

// Keeps a settings file that could not be read beside it, before a later save replaces it: a
// copy, so the next start still finds a file and is not taken for a first run. What was refused
// unread (a link, a pipe, a huge file) cannot or should not be copied: it is moved aside, and the
// defaults in use are written in its place for the same reason.
void keep_damaged_copy(const App& app, const Settings& defaults, const std::string& damage,
                       bool refused) {
  auto path = settings_path(app);
  if (!path) {
    return;
  }
  fs::path base = *path;
  base += fmt::format(".corrupt-{}", app.clock().wall_ms());
  auto kept = refused ? core::rename_to_free_name(*path, base) : copy_to_free_name(*path, base);
  if (!kept) {
    core::log_error("startup",
                    fmt::format("settings file could not be read ({}) nor copied aside", damage),
                    kept.error());
    return;
  }
  if (refused) {
    if (auto persisted = persist_settings(app, defaults); !persisted) {
      core::log_error("startup", "failed to persist initialized settings", persisted.error());
    }
  }
  core::log_error("startup",
                  fmt::format("settings file could not be read; kept it as {}",
                              core::path_to_string(kept->filename())),
                  damage);
}

} // namespace

LoadedSettings load_settings(const App& app) {
  SettingsFileRead read = read_settings_file(app);
  if (read.outcome == SettingsFileOutcome::Damaged) {
    keep_damaged_copy(app, validate_settings(read.settings), read.damage, read.refused);
  }
  LoadedSettings loaded;
  loaded.fresh_install = read.marked_missing;
  loaded.launch_at_startup_migration_pending =
      read.outcome == SettingsFileOutcome::Parsed && !read.marked_missing &&
      read.settings.launch_at_startup_migration_version == 0;
  Settings settings = std::move(read.settings);

  const bool locale_was_initialized = settings.locale_initialized;
  if (!locale_was_initialized) {
    settings.locale = locale_config::first_locale(loaded.fresh_install, settings.locale,
                                                  app.languages().first_preferred_language());
    settings.locale_initialized = true;
  }
  if (loaded.fresh_install) {
    settings.onboarding_eligible = true;
  }
  settings = validate_settings(std::move(settings));
  if (loaded.fresh_install || !locale_was_initialized) {
    if (auto persisted = persist_settings(app, settings); !persisted) {
      core::log_error("startup", "failed to persist initialized settings", persisted.error());
    }
  }
  // The pet shows at every launch; the file keeps its value until the next write.
  settings.pet_enabled = true;
  loaded.settings = std::move(settings);
  return loaded;
}

core::Result<Settings> current_settings(AppState& state) {
  auto settings = state.settings.lock();
  if (!settings) {
    return core::err(core::kPoisonedLock);
  }
  return **settings;
}

core::Status update_settings(const App& app, AppState& state,
                             const std::function<void(Settings&)>& change) {
  auto stored = store_settings_change(app, state, [&](Settings& next) {
    change(next);
    return core::Status{};
  });
  if (!stored) {
    return stored;
  }
  app.tray().update_tray_labels();
  emit_settings(app, state);
  return {};
}

core::Status store_settings_change(const App& app, AppState& state,
                                   const std::function<core::Status(Settings&)>& change) {
  const bool gui_thread = core::on_gui_thread();
  // Changes that answer their write wait for it one at a time: a failed one then puts back a
  // record no other awaited change has built on. The GUI thread waits for neither.
  std::optional<core::Guarded<core::NoData>::Guard> serial;
  if (!gui_thread) {
    auto taken = state.settings_commit.lock();
    if (!taken) {
      return core::err(core::kPoisonedLock);
    }
    serial.emplace(std::move(*taken));
  }
  auto stored = SettingsChange::make(
      app, state, [&](const Settings& current) -> core::Result<std::optional<Settings>> {
        Settings next = current;
        if (auto changed = change(next); !changed) {
          return core::err(changed.error());
        }
        return std::optional(validate_settings(std::move(next)));
      });
  if (!stored) {
    return core::err(stored.error());
  }
  if (gui_thread) {
    // Finished behind it; a failure is logged and undone instead of answered.
    stored->finish_behind(state, "settings", "failed to persist settings");
    return {};
  }
  return stored->finish(state);
}

void emit_settings(const App& app, AppState& state) {
  if (auto recovery = state.pet_bootstrap_recovery.lock()) {
    (*recovery)->invalidate();
  }
  auto result = current_pet_mutation_result(state);
  if (!result) {
    return;
  }
  // A window that cannot take the event misses this broadcast only.
  (void)app.events().emit_all(kSettingsChangedEvent, to_json(*result));
}

} // namespace zorlan::app
