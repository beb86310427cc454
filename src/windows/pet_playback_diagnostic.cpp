/*
 * Gathers the conditions that bear on the pet's playback for one window and writes them as compact
 * JSON. Visibility and focus are asked of the window system, while the power and thermal fields
 * are fed the fixed unknown readings, so they come out as null and "unknown". A query that fails
 * becomes an empty optional and then a JSON null, which keeps "no" apart from "not known".
 */
#include "windows/pet_playback_diagnostic.h"

#include "core/json_writer.h"
#include "platform/window_system.h"

#include <array>

namespace zorlan::windows {
namespace {

namespace json = core::json;

constexpr std::array<std::string_view, 4> kThermalStates{"nominal", "fair", "serious", "critical"};

template <class Query> std::optional<bool> ask(Query query) {
  auto answer = query();
  return answer ? std::optional<bool>(*answer) : std::nullopt;
}

void optional_bool(json::Writer& w, std::optional<bool> value) {
  value ? w.boolean(*value) : w.null();
}

} // namespace

std::optional<bool> low_power_mode_from(std::int32_t raw) {
  if (raw == 0 || raw == 1) {
    return raw == 1;
  }
  return std::nullopt;
}

// The sign is tested before the cast, since -1 as a size_t would be huge. 3 gives "critical"; 4
// and -1 give "unknown". The views point at string literals, so the diagnostic can hold one
// without owning it.
std::string_view thermal_state_name(std::int32_t raw) {
  if (raw < 0 || static_cast<std::size_t>(raw) >= kThermalStates.size()) {
    return "unknown";
  }
  return kThermalStates[static_cast<std::size_t>(raw)];
}

NativePlaybackPolicyDiagnostic playback_policy_diagnostic(platform::WindowSystem& windows,
                                                          std::string_view window,
                                                          std::uint64_t observed_at_ms) {
  NativePlaybackPolicyDiagnostic out;
  out.observed_at_ms = observed_at_ms;
  out.low_power_mode = low_power_mode_from(kUnknownLowPowerMode);
  out.thermal_state = thermal_state_name(kUnknownThermalState);
  out.window_visible = ask([&] { return windows.is_visible(window); });
  out.window_focused = ask([&] { return windows.is_focused(window); });
  return out;
}

std::string to_json(const NativePlaybackPolicyDiagnostic& d) {
  std::string out;
  json::Writer w(out, json::Style::Compact);
  w.begin_object();
  w.key("observed_at_ms");
  w.unsigned_integer(d.observed_at_ms);
  w.key("low_power_mode");
  optional_bool(w, d.low_power_mode);
  w.key("thermal_state");
  w.string(d.thermal_state);
  w.key("window_visible");
  optional_bool(w, d.window_visible);
  w.key("window_focused");
  optional_bool(w, d.window_focused);
  w.end_object();
  return out;
}

} // namespace zorlan::windows
