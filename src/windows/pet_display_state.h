#pragma once

// What the native side thinks of the pet window, for a pet identity the page is about to draw
// or is drawing: the gates that hide the pet, that identity's renderer readiness, the window's
// own state and whether its stage lies on a display, with the summary `shouldShow`.

#include "app/owner_records.h"
#include "core/result.h"
#include "platform/geometry.h"
#include "windows/pet_wellness_gate.h"
#include "windows/pet_window_layout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::windows {

enum class RendererPresentationStage : std::uint8_t { None, Target, Decoded, Presented };

struct RendererView {
  bool ready = false;
  bool decoded = false;
  bool has_presented_frame = false;
  RendererPresentationStage stage = RendererPresentationStage::None;
  friend bool operator==(const RendererView&, const RendererView&) = default;
};

// How far the render of `query` has come, for the active pet `active_pet_id`.
RendererView renderer_view(const app::PetRendererReadiness& readiness,
                           std::string_view active_pet_id, const app::PetRendererIdentity& query);

// The causes that hide the pet whatever else holds.
struct PetSuppression {
  bool move_in_suppressed = false;
  bool timed_away = false;
  bool desktop_overlay = false;
  bool assistant_tutorial = false;
  WellnessGate wellness_gate = WellnessGate::Allow;
};

struct ShowDecision {
  WellnessGate reported_gate = WellnessGate::Allow;
  bool should_show = false;
};

// Suppressed pets never show; otherwise the pet shows when enabled, drawn and available.
ShowDecision decide_should_show(const PetSuppression& suppression, bool pet_enabled,
                                bool renderer_ready, bool has_available_pet);

// Whether the square stage of a window at `position` with outer `size` and `layout` overlaps
// some monitor by at least one pixel; none without monitors.
std::optional<bool> pet_stage_reachable(platform::PhysicalPosition position,
                                        platform::PhysicalSize size, const PetWindowLayout& layout,
                                        std::span<const platform::Monitor> monitors);

struct PetDisplayState {
  bool move_in_suppressed = false;
  bool pet_enabled = false;
  bool has_available_pet = false;
  RendererView renderer;
  bool display_recovery_active = false;
  WellnessGate wellness_gate = WellnessGate::Allow;
  bool should_show = false;
  bool window_exists = false;
  std::optional<bool> window_logically_visible;
  std::optional<bool> window_reachable;
  std::optional<std::uint64_t> monitor_count;
};

std::string to_json(const PetDisplayState& state);

// The command. Every lock is taken alone; a failing step fails the whole call.
core::Result<PetDisplayState> get_pet_display_state(const app::App& app, app::AppState& state,
                                                    std::string_view pet_id,
                                                    std::string_view asset_state_id);

} // namespace zorlan::windows
