#pragma once

// Records that AppState holds for other subsystems. Each owner lays its record out when that
// subsystem is built; until then a record is empty and nothing reads it.

#include "app/settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::platform {
class TrayMenu;
class TrayMenuItem;
} // namespace zorlan::platform

namespace zorlan::app {

// Wellness: the system's lock and sleep state, reported as "active", "locked", "sleeping".
enum class SystemState : std::uint8_t { Active, Locked, Sleeping };
struct WellnessSystemLifecycle {
  SystemState state = SystemState::Active;
};

struct AppHeartbeatRecorder {};      // usage heartbeat
struct ReminderRuntime {};           // reminders
struct ScreensaverState {};          // wellness and screensaver presentations
struct PetMoveInPresentationTarget { // pet window
  std::optional<std::string> pet_id;
  std::string request_id;
};
struct PetAssetCacheUpdated {};           // pet asset cache
struct MainWindowGeometryRestoreGuard {}; // main window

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

struct ActivePetSkillTutorialGeometry {}; // skills
struct PendingPetSkillTutorialGeometryClose {};
struct PetRendererReadiness {}; // pet window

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
struct Coordinator {};
} // namespace desktop_overlays

namespace asset_cache_readiness {
struct Activity {};
} // namespace asset_cache_readiness

} // namespace zorlan::app
