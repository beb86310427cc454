#pragma once

// Records that AppState holds for other subsystems. Each owner lays its record out when that
// subsystem is built; until then a record is empty and nothing reads it.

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
struct PetWindowOperationState {};        // pet window
struct ActivePetSkillTutorialGeometry {}; // skills
struct PendingPetSkillTutorialGeometryClose {};
struct PetRendererReadiness {};       // pet window
struct WindowDisplayRecoveryState {}; // display recovery
struct MonitorWorkArea {};            // pet placement

namespace desktop_overlays {
struct Coordinator {};
} // namespace desktop_overlays

namespace asset_cache_readiness {
struct Activity {};
} // namespace asset_cache_readiness

} // namespace zorlan::app
