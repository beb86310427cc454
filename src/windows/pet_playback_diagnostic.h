#pragma once

// The native conditions that bear on the pet's video playback policy, as the calling window
// sees them: power saving, thermal pressure, and the window's own visibility and focus.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::platform {
class WindowSystem;
} // namespace zorlan::platform

namespace zorlan::windows {

struct NativePlaybackPolicyDiagnostic {
  std::uint64_t observed_at_ms = 0;
  std::optional<bool> low_power_mode;
  std::string_view thermal_state = "unknown";
  std::optional<bool> window_visible;
  std::optional<bool> window_focused;
};

// Raw system readings: low power 1 on, 0 off, anything else unknown; thermal 0 nominal …
// 3 critical, anything else unknown.
std::optional<bool> low_power_mode_from(std::int32_t raw);
std::string_view thermal_state_name(std::int32_t raw);

// This desktop reports neither power saving nor thermal pressure to applications, so both are
// read as the unknown values (-1).
inline constexpr std::int32_t kUnknownLowPowerMode = -1;
inline constexpr std::int32_t kUnknownThermalState = -1;

// Never fails: a window that cannot answer gives nulls.
NativePlaybackPolicyDiagnostic playback_policy_diagnostic(platform::WindowSystem& windows,
                                                          std::string_view window,
                                                          std::uint64_t observed_at_ms);

std::string to_json(const NativePlaybackPolicyDiagnostic& diagnostic);

} // namespace zorlan::windows
