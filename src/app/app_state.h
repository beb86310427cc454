#pragma once

// The one record of mutable native state that lives as long as the application. Each member
// belongs to one subsystem and has its own lock.
//
// Lock order where a task holds several at once:
//   1. state_writer, always first;
//   2. then pet_window_operation, display_recovery, settings (a display transition takes
//      all four in this order and bumps window_epoch between the second and the third);
//   3. a settings change takes state_writer, then settings, and holds both while writing;
//   4. pet_visibility_writer before any member the pet's visibility decision reads; it is
//      taken only on the main thread;
//   5. reminders is held across its own file write, so it is never taken on the main thread;
//      the assistant tutorial's lock is taken before it, never while it is held. The reminders'
//      due-time gate takes wellness_system_state while it holds reminders (reminders first,
//      never the reverse). What the reminder card borrows of the desktop (settings,
//      user_pet_cache, desktop_overlays, screensaver, pet_renderer_readiness,
//      pet_move_in_target, skill_away_request, the assistant tutorial) is read before reminders
//      is taken, each alone; no window call and no MainThread::call happens under reminders.
//   6. signed_out_accounts only inside user_pet_cache.
// Every other member is locked alone, for one read or one update (device_access across its
// file's read or write as well).

#include "app/owner_records.h"
#include "app/settings.h"
#include "core/guarded.h"
#include "device/device_access.h"
#include "pet_assets/activity.h"
#include "pet_assets/dir_cache_lock.h"
#include "pet_assets/revision_map.h"
#include "pets/bootstrap_recovery.h"
#include "pets/user_pet_cache.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zorlan::app {

template <class T> using Locked = core::Guarded<T>;
template <class T> using LockedOptional = core::Guarded<std::optional<T>>;

struct AppState {
  explicit AppState(Settings loaded) : settings(std::move(loaded)) {
    settings_commit.keep_across_io();
    user_pet_cache_commit.keep_across_io();
    heartbeat_commit.keep_across_io();
    reminders_commit.keep_across_io();
    device_access.keep_across_io();
  }
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Locked<Settings> settings;
  // Held by a settings change that answers its write, from the change to the write's end, so a
  // failed write's change can be undone; taken first, and never on the main thread.
  Locked<core::NoData> settings_commit;
  Locked<WellnessSystemLifecycle> wellness_system_state;
  Locked<AppHeartbeatRecorder> heartbeat_recorder;
  // Held by a heartbeat command from its change to its write's end; never on the main thread.
  Locked<core::NoData> heartbeat_commit;
  Locked<core::NoData> state_writer;
  Locked<ReminderRuntime> reminders;
  // Held by each change that writes the reminder state file, from before it takes reminders
  // until it has committed; never on the main thread (reminder_state_write.h).
  Locked<core::NoData> reminders_commit;
  Locked<ScreensaverState> screensaver;
  Locked<core::NoData> pet_visibility_writer;
  LockedOptional<std::string> skill_away_request;
  LockedOptional<std::string> preempted_skill_away;
  LockedOptional<PetMoveInPresentationTarget> pet_move_in_target;
  desktop_overlays::Coordinator desktop_overlays;
  LockedOptional<pets::UserPetCacheRuntime> user_pet_cache;
  // Held by each change of the account's pet cache from its copy to its write's end (after
  // settings_commit when both are held); never on the main thread.
  Locked<core::NoData> user_pet_cache_commit;
  // The accounts signed out or purged in this run, whose cache only the main window may load
  // again. Taken only while user_pet_cache is held.
  Locked<std::set<std::string, std::less<>>> signed_out_accounts;
  // One first-come-first-served lock per asset folder, keyed "{pet id}:{kind}".
  pet_assets::DirCacheLocks asset_folder_locks;
  pet_assets::RevisionMap asset_cache_updates;
  pet_assets::asset_cache_readiness::Activity asset_activity;
  Locked<std::shared_ptr<platform::TrayMenuItem>> open_app_item;
  Locked<std::shared_ptr<platform::TrayMenuItem>> ask_item;
  Locked<std::shared_ptr<platform::TrayMenu>> tray_menu;
  Locked<std::shared_ptr<platform::TrayMenuItem>> toggle_item;
  Locked<std::shared_ptr<platform::TrayMenuItem>> scale_item;
  Locked<std::shared_ptr<platform::TrayMenuItem>> quit_item;
  Locked<MainWindowGeometryRestoreGuard> main_window_restore_guard;
  Locked<PetWindowOperationState> pet_window_operation;
  LockedOptional<double> skill_tutorial_pet_scale;
  LockedOptional<ActivePetSkillTutorialGeometry> active_skill_tutorial_geometry;
  LockedOptional<PendingPetSkillTutorialGeometryClose> pending_skill_tutorial_geometry_close;
  Locked<std::uint64_t> skill_cursor_sequence;
  LockedOptional<std::pair<double, double>> skill_menu_saved_position;
  Locked<PetRendererReadiness> pet_renderer_readiness;
  LockedOptional<std::vector<PetHintInputRect>> pet_hint_input_regions;
  Locked<pets::pet_bootstrap_recovery::Recovery> pet_bootstrap_recovery;
  Locked<WindowDisplayRecoveryState> display_recovery;
  Locked<std::vector<MonitorWorkArea>> monitor_work_areas;
  // Read from its file on first use. Taken only off the main thread (the device commands run
  // on the blocking pool), so it may be held across that read and the file's rewrite.
  LockedOptional<device::DeviceAccess> device_access;

  std::atomic<std::uint64_t> window_epoch{0};
  // Bumped by every decision that hides the pet; a show queued before it is dropped.
  std::atomic<std::uint64_t> pet_hide_sequence{0};
  std::atomic<std::uint64_t> skill_tutorial_presentation_sequence{0};
  std::atomic<bool> assistant_tutorial_active{false};
  std::atomic<bool> ask_shortcut_available{false};
  std::atomic<bool> ask_item_in_menu{false};
  std::atomic<bool> main_window_restore_in_progress{false};
  std::atomic<bool> main_window_restore_scheduled{false};
  std::atomic<bool> skill_menu_open{false};
  std::atomic<bool> skill_tutorial_open{false};
  std::atomic<bool> skill_cursor_active{false};
  std::atomic<bool> pet_input_ready{false};
  std::atomic<bool> quit_requested{false};
};

} // namespace zorlan::app
