#pragma once

// Records that AppState holds for other subsystems. Each owner lays its record out when that
// subsystem is built; until then a record is empty and nothing reads it.

#include "app/settings.h"
#include "diagnostics/app_heartbeat_recorder.h"
#include "reminders/reminder_runtime.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::platform {
class TrayMenu;
class TrayMenuItem;
} // namespace zorlan::platform

namespace zorlan::app {

// Wellness: the system's lock and sleep state, reported as "active", "locked", "sleeping".
// Both facts start false whatever the machine's state at start-up; sleeping wins over locked.
enum class SystemState : std::uint8_t { Active, Locked, Sleeping };
struct WellnessSystemLifecycle {
  bool locked = false;
  bool sleeping = false;
  SystemState state() const {
    return sleeping ? SystemState::Sleeping : locked ? SystemState::Locked : SystemState::Active;
  }
};

using AppHeartbeatRecorder = diagnostics::AppHeartbeatRecorder; // usage heartbeat
using ReminderRuntime = reminders::ReminderRuntime;                // reminders
// Wellness and screensaver presentations: what the fullscreen overlay shows, in the order of its
// JSON keys. `token` is never written: it fences an operation that let the lock go to call the
// window system against any other that ran meanwhile.
struct ScreensaverState {
  std::string description = "Take three deep breaths.";
  std::optional<std::string> event_id;
  bool is_showing = false;
  std::uint64_t duration_seconds = 30;
  std::uint64_t ends_at_ms = 0;
  std::string mode = "scheduled"; // "wellness", "preview", or "scheduled" before any
  std::string pet_id;
  std::string title = "A little pause?";
  std::uint64_t generation = 0;
  std::vector<std::string> video_paths;
  bool screensaver_presentation_started = false;
  bool screensaver_presented = false;
  bool screensaver_pet_retired = false;
  bool wellness_presentation_released = false;
  bool wellness_presentation_started = false;
  bool wellness_presented = false;
  std::uint64_t token = 0;
};

// Pet window: the pet the main window presents as moving in; a newer presentation has a larger
// request id.
struct PetMoveInPresentationTarget {
  std::string pet_id;
  std::uint64_t request_id = 0;
  friend bool operator==(const PetMoveInPresentationTarget&,
                         const PetMoveInPresentationTarget&) = default;
};

// Pet window: one region of the pet's page that holds a hint, in points.
struct PetHintInputRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const PetHintInputRect&, const PetHintInputRect&) = default;
};
// Main window: its geometry in the normal state (size in points, outer top-left in physical
// pixels), and the settle period after a restore, while its position is not saved.
struct NormalMainWindowGeometry {
  double width = 0;
  double height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const NormalMainWindowGeometry&,
                         const NormalMainWindowGeometry&) = default;
};
struct MainWindowGeometryRestoreGuard {
  bool settling = false;
  std::uint64_t settle_generation = 0; // the settle task that may end the period
  NormalMainWindowGeometry expected;   // where the restore put the window
  std::uint64_t restore_counter = 0;   // source of settle generations
  // Where the window was centred because its saved place lies on no monitor: not a place the
  // user chose, so it is never saved over the one they did.
  std::optional<MainWindowPosition> centred_in_place_of_saved;
};

// Pet window: who changes its geometry or visibility now, and what was asked meanwhile.
enum class PetWindowOperationPhase : std::uint8_t { Idle = 0, Dragging = 1, Updating = 2 };
enum class PetWindowResizeMode : std::uint8_t { ResizeAndPersist = 0, ResizeOnly = 1 };
struct PetWindowUpdates {
  bool visibility = false;
  std::optional<PetWindowResizeMode> resize;
  friend bool operator==(const PetWindowUpdates&, const PetWindowUpdates&) = default;
};
struct PetWindowOperationState {
  PetWindowOperationPhase phase = PetWindowOperationPhase::Idle;
  bool pending_visibility = false;
  std::optional<PetWindowResizeMode> pending_resize;
  std::optional<WindowPosition> drag_stage_position; // the stage's top-left, physical pixels
};

// Skills: what a skill tutorial presentation was made for, so that its hand-off finish can be
// refused once anything has moved on.
struct SkillTutorialHandoff {
  std::string pet_id;
  std::optional<std::string> account_uid; // none when no account's pet cache was loaded
  std::uint64_t main_window_presentation_id = 0;
  std::uint64_t epoch = 0;
  bool finishing = false;
};
// The presentation that owns the pet window's tutorial geometry.
struct ActivePetSkillTutorialGeometry {
  std::string correlation_id;
  std::optional<SkillTutorialHandoff> handoff;
  bool acknowledged = false;
};
// A close asked for and not yet done; `task_running` is false once its task stopped retrying.
struct PendingPetSkillTutorialGeometryClose {
  std::string correlation_id;
  bool task_running = false;
};
// Pet window: what the pet's page last reported of its render attempts. A decoded or presented
// mark only ever names the target it was reported for.
struct PetRendererIdentity {
  std::string pet_id;         // trimmed, never empty
  std::string asset_state_id; // 8 lowercase hex characters
  friend bool operator==(const PetRendererIdentity&, const PetRendererIdentity&) = default;
};
struct PetRendererMark {
  PetRendererIdentity identity;
  std::uint64_t generation = 0;
  friend bool operator==(const PetRendererMark&, const PetRendererMark&) = default;
};
struct PetRendererReadiness {
  std::optional<PetRendererMark> target;
  std::optional<PetRendererMark> decoded;
  std::optional<PetRendererMark> presented;
  void clear() { *this = {}; }
  friend bool operator==(const PetRendererReadiness&, const PetRendererReadiness&) = default;
};

// Display recovery: while `active`, pet window changes wait and no pet position is stored.
struct WindowDisplayRecoveryState {
  std::uint64_t generation = 0;
  std::optional<PetWindowPosition> frozen_pet_position;
  bool active = false;
  bool wake_pending = false;
};

// Pet placement: one monitor's work area in physical pixels, its scale factor at least 1.
struct MonitorWorkArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1;
  friend bool operator==(const MonitorWorkArea&, const MonitorWorkArea&) = default;
};

namespace desktop_overlays {

// The overlays besides the pet that may own the desktop.
enum class OverlayKind : std::uint8_t {
  AskVisible = 0,
  ReminderDemand = 1,
  ReminderPetPresence = 2,
  ClearReminder = 3, // clears both reminder flags, whatever the value
};

struct Flags {
  bool ask_visible = false;
  bool reminder_demand = false;
  bool reminder_pet_presence = false;
  bool any() const { return ask_visible || reminder_demand || reminder_pet_presence; }
  friend bool operator==(const Flags&, const Flags&) = default;
};

// A leaf lock around the flags. It is never treated as poisoned: only plain stores happen
// under it.
class Coordinator {
public:
  void report(OverlayKind kind, bool value) {
    std::lock_guard lock(mutex_);
    switch (kind) {
    case OverlayKind::AskVisible:
      flags_.ask_visible = value;
      break;
    case OverlayKind::ReminderDemand:
      flags_.reminder_demand = value;
      break;
    case OverlayKind::ReminderPetPresence:
      flags_.reminder_pet_presence = value;
      break;
    case OverlayKind::ClearReminder:
      flags_.reminder_demand = false;
      flags_.reminder_pet_presence = false;
      break;
    }
  }
  Flags snapshot() const {
    std::lock_guard lock(mutex_);
    return flags_;
  }

private:
  mutable std::mutex mutex_;
  Flags flags_;
};

} // namespace desktop_overlays

} // namespace zorlan::app
