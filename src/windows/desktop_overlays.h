#pragma once

// The overlays that compete with the pet for the desktop (the Ask panel, the reminder card)
// declare themselves here; the pet's visibility is reconciled at once, or shortly after when
// another decision holds the visibility writer.

#include "app/owner_records.h"
#include "core/result.h"

#include <chrono>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

class PetWindowHooks;

inline constexpr const char* kOverlayWriterBusy = "desktop overlay writer busy";
inline constexpr const char* kOverlayWriterPoisoned = "desktop overlay writer poisoned";
// After a failed reconciliation, tried again after each of these in turn.
inline constexpr std::chrono::milliseconds kOverlayRetryDelays[] = {
    std::chrono::milliseconds(100), std::chrono::milliseconds(250),
    std::chrono::milliseconds(1000)};

// Records the flag and reconciles; on failure answers the message and keeps retrying in the
// background. `hooks` must outlive the retries.
core::Status report_desktop_overlay(const app::App& app, app::AppState& state,
                                    PetWindowHooks& hooks, app::desktop_overlays::OverlayKind kind,
                                    bool value);

// One reconciliation, without waiting for the visibility writer.
core::Status sync_desktop_overlay_visibility(const app::App& app, app::AppState& state,
                                             PetWindowHooks& hooks);

} // namespace zorlan::windows
