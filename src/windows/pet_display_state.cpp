/*
 * Takes a snapshot of the pet window's condition and writes it as JSON. The gates and the
 * renderer's progress are read from shared state first and reduced to one show decision; the
 * window system is asked afterwards, and its answers are reported beside that decision without
 * changing it. The rules for renderer progress, showing and reachability are functions of their
 * arguments alone and take no locks, so they can be called with plain values.
 */
#include "windows/pet_display_state.h"

#include "app/active_pet_selection.h"
#include "app/app.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "core/guarded.h"
#include "core/json_writer.h"
#include "windows/display_recovery.h"
#include "windows/pet_move_in.h"
#include "windows/pet_placement.h"
#include "windows/pet_renderer_readiness.h"
#include "windows/pet_visibility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorlan::windows {
namespace {

namespace json = core::json;

// 2^32 - 1, which a double holds exactly, so the comparison below is exact.
constexpr double kMaxU32 = 4294967295.0;

// Rounded half away from zero and held in 0 … 2^32 - 1; NaN gives 0.
std::uint32_t rounded_u32(double value) {
  const double r = std::round(value);
  // Written as a negated test so that NaN, for which every ordering comparison is false, also
  // lands here. With `r <= 0` it would reach the cast, which is undefined for NaN.
  if (!(r > 0)) {
    return 0;
  }
  return r >= kMaxU32 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(r);
}

// The sum is formed in 64 bits, where it can't overflow. Only the top needs a limit, since the
// offset is never negative: 2147483000 + 1000 gives 2147483647, and -100 + 40 gives -60.
std::int32_t saturating_add(std::int32_t base, std::uint32_t offset) {
  const std::int64_t sum = std::int64_t{base} + std::int64_t{offset};
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

// These names go into the JSON, so renaming one changes what readers of the state receive. With no
// default case, a compiler can warn when a new stage is left out.
std::string_view stage_name(RendererPresentationStage stage) {
  switch (stage) {
  case RendererPresentationStage::Target:
    return "target";
  case RendererPresentationStage::Decoded:
    return "decoded";
  case RendererPresentationStage::Presented:
    return "presented";
  case RendererPresentationStage::None:
    break;
  }
  return "none";
}

std::string_view gate_name(WellnessGate gate) {
  switch (gate) {
  case WellnessGate::Hide:
    return "hide";
  case WellnessGate::Preserve:
    return "preserve";
  case WellnessGate::Allow:
    break;
  }
  return "allow";
}

// An empty value becomes null, which keeps "unknown" apart from false and 0. The bool branch is
// needed because a bool would otherwise convert silently and be written as a number.
template <class T> void optional_value(json::Writer& w, const std::optional<T>& value) {
  if (!value) {
    w.null();
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(*value);
  } else {
    w.unsigned_integer(*value);
  }
}

// Position or size that can't be read gives an unknown answer instead of failing the whole state.
std::optional<bool>
window_reachable(platform::WindowSystem& windows, const PetWindowLayout& layout,
                 const std::optional<std::vector<platform::Monitor>>& monitors) {
  if (!monitors) {
    return std::nullopt;
  }
  auto position = windows.outer_position(kPetWindowLabel);
  auto size = windows.outer_size(kPetWindowLabel);
  if (!position || !size) {
    return std::nullopt;
  }
  return pet_stage_reachable(*position, *size, layout, *monitors);
}

} // namespace

RendererView renderer_view(const app::PetRendererReadiness& readiness,
                           std::string_view active_pet_id, const app::PetRendererIdentity& query) {
  RendererView view;
  // Set before the identity checks, so it speaks of any pet's frame. If pet A has been presented
  // and the query is for active pet B, this is true while `ready` is false and the stage is None.
  view.has_presented_frame = readiness.presented.has_value();
  if (active_pet_id != query.pet_id) {
    return view;
  }
  const auto& target = readiness.target;
  if (!target || target->identity != query) {
    return view;
  }
  // The whole records are compared, so a decoded or presented entry left from an earlier target
  // doesn't count for the current one. `target` holds a value here, so an empty entry can't match.
  const bool presented = readiness.presented == target;
  const bool decoded = readiness.decoded == target;
  view.ready = presented;
  view.decoded = decoded;
  // The furthest stage wins and doesn't depend on the decoded record: the stage can be Presented
  // while `view.decoded` is false.
  view.stage = presented ? RendererPresentationStage::Presented
               : decoded ? RendererPresentationStage::Decoded
                         : RendererPresentationStage::Target;
  return view;
}

// The reported gate is the wellness gate alone. A pet hidden only by `timed_away` gives {Allow,
// false}, so Allow does not mean that nothing suppresses the pet.
ShowDecision decide_should_show(const PetSuppression& s, bool pet_enabled, bool renderer_ready,
                                bool has_available_pet) {
  const bool suppressed = s.move_in_suppressed || s.timed_away || s.desktop_overlay ||
                          s.assistant_tutorial || s.wellness_gate != WellnessGate::Allow;
  if (suppressed) {
    return {s.wellness_gate, false};
  }
  return {WellnessGate::Allow, pet_enabled && renderer_ready && has_available_pet};
}

std::optional<bool> pet_stage_reachable(platform::PhysicalPosition position,
                                        platform::PhysicalSize size, const PetWindowLayout& layout,
                                        std::span<const platform::Monitor> monitors) {
  if (monitors.empty()) {
    return std::nullopt;
  }
  // Physical pixels per layout unit, taken from the window's actual size and not from a scale
  // factor. A layout 200 wide in a window 400 wide gives 2, so a stage at x 30 starts 60 pixels
  // in.
  const double sx = size.width / layout.width;
  const double sy = size.height / layout.height;
  // The smaller side keeps the stage square when the axes scale differently: a 100 by 100 stage at
  // factors 2 and 1.5 has a side of 150.
  const std::uint32_t side =
      std::min(rounded_u32(layout.stage_width * sx), rounded_u32(layout.stage_height * sy));
  // Offsets are capped to the signed range before being added. The edges are then kept in 64 bits,
  // so adding `side` below can't overflow.
  constexpr std::uint32_t kMaxOffset = std::numeric_limits<std::int32_t>::max();
  const std::int64_t left =
      saturating_add(position.x, std::min(rounded_u32(layout.stage_x * sx), kMaxOffset));
  const std::int64_t top =
      saturating_add(position.y, std::min(rounded_u32(layout.stage_y * sy), kMaxOffset));
  // Two spans overlap when the larger start lies before the smaller end. On a monitor from 0 to
  // 1920, a 200-pixel stage at x 1919 gives 1919 < 1920 and passes, while one at 1920 gives 1920 <
  // 1920 and fails. A stage with side 0 is never reachable.
  return std::ranges::any_of(monitors, [&](const platform::Monitor& monitor) {
    const platform::PhysicalRect& m = monitor.bounds;
    return std::max<std::int64_t>(left, m.x) <
               std::min<std::int64_t>(left + side, m.x + std::int64_t{m.width}) &&
           std::max<std::int64_t>(top, m.y) <
               std::min<std::int64_t>(top + side, m.y + std::int64_t{m.height});
  });
}

// Time away, desktop overlays and the tutorial have no keys of their own, so `shouldShow` can be
// false while every listed gate looks open.
std::string to_json(const PetDisplayState& s) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("moveInSuppressed");
  w.boolean(s.move_in_suppressed);
  w.key("petEnabled");
  w.boolean(s.pet_enabled);
  w.key("hasAvailablePet");
  w.boolean(s.has_available_pet);
  w.key("rendererReady");
  w.boolean(s.renderer.ready);
  w.key("rendererDecoded");
  w.boolean(s.renderer.decoded);
  w.key("rendererHasPresentedFrame");
  w.boolean(s.renderer.has_presented_frame);
  w.key("rendererPresentationStage");
  w.string(stage_name(s.renderer.stage));
  w.key("displayRecoveryActive");
  w.boolean(s.display_recovery_active);
  w.key("wellnessGate");
  w.string(gate_name(s.wellness_gate));
  w.key("shouldShow");
  w.boolean(s.should_show);
  w.key("windowExists");
  w.boolean(s.window_exists);
  // Null when there is no pet window.
  w.key("windowLogicallyVisible");
  optional_value(w, s.window_logically_visible);
  // This desktop has no cloaking of windows.
  w.key("windowDwmCloaked");
  w.null();
  w.key("windowReachable");
  optional_value(w, s.window_reachable);
  w.key("monitorCount");
  optional_value(w, s.monitor_count);
  w.end_object();
  return out;
}

core::Result<PetDisplayState> get_pet_display_state(const app::App& app, app::AppState& state,
                                                    std::string_view pet_id,
                                                    std::string_view asset_state_id) {
  auto query = pet_renderer_identity(pet_id, asset_state_id);
  if (!query) {
    return core::err(query.error());
  }
  PetDisplayState out;
  auto inputs = read_pet_visibility_inputs(state, /*wellness_handoff=*/false);
  if (!inputs) {
    return core::err(inputs.error());
  }
  out.pet_enabled = inputs->settings.pet_enabled;
  out.has_available_pet = inputs->has_available_pet;
  PetSuppression suppression;
  suppression.wellness_gate = inputs->gate;
  suppression.timed_away = inputs->timed_away;
  out.move_in_suppressed = suppression.move_in_suppressed = inputs->move_in_suppressed;
  suppression.desktop_overlay = inputs->desktop_overlay;
  suppression.assistant_tutorial = inputs->assistant_tutorial;
  auto active = app::effective_active_pet_id(state);
  if (!active) {
    return core::err(active.error());
  }
  {
    // The lock covers only this comparison and is released before the window system is called.
    auto readiness = state.pet_renderer_readiness.lock();
    if (!readiness) {
      return core::err(core::kPoisonedLock);
    }
    out.renderer = renderer_view(**readiness, *active, *query);
  }
  // Reported, but not passed to the decision below, so `shouldShow` can be true while a display
  // recovery is active.
  out.display_recovery_active = display_recovery_is_active(state);
  const ShowDecision decision =
      decide_should_show(suppression, out.pet_enabled, out.renderer.ready, out.has_available_pet);
  out.wellness_gate = decision.reported_gate;
  out.should_show = decision.should_show;

  platform::WindowSystem& windows = app.window_system();
  std::optional<std::vector<platform::Monitor>> monitors;
  // Failing to list monitors is tolerated: count and reachability become null. An empty list gives
  // a count of 0 with reachability still null. The count must be read before the list is moved
  // from.
  if (auto listed = windows.available_monitors()) {
    out.monitor_count = listed->size();
    monitors = std::move(*listed);
  }
  // A missing window is a successful answer: `window_exists` stays false, its visibility and
  // reachability stay empty, and the decision above still stands.
  if (!windows.has_window(kPetWindowLabel)) {
    return out;
  }
  // Unlike the monitor list, visibility that can't be read for an existing window fails the call.
  auto visible = windows.is_visible(kPetWindowLabel);
  if (!visible) {
    return core::err(visible.error());
  }
  auto layout = current_pet_window_layout(state);
  if (!layout) {
    return core::err(layout.error());
  }
  out.window_exists = true;
  out.window_logically_visible = *visible;
  out.window_reachable = window_reachable(windows, *layout, monitors);
  return out;
}

} // namespace zorlan::windows
