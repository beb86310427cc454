#pragma once

// The tray's texts: which message each item shows in which state, and the pet-size caption.

#include "app/locale_config.h"
#include "app/tray/tray_actions.h"
#include "core/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorlan::app {
struct AppState;
}

namespace zorlan::app::tray {

inline constexpr const char* kTrayId = "zorlan";
inline constexpr const char* kTrayTooltip = "Corvelle";

// Item identifiers; each is also what its click reports.
inline constexpr std::string_view kOpenAppItem = "open_app";
inline constexpr std::string_view kOpenAskItem = "open_ask";
inline constexpr std::string_view kTogglePetItem = "toggle_pet";
inline constexpr std::string_view kPetScaleItem = "pet_scale";
inline constexpr std::string_view kQuitItem = "quit";

// The three settings the tray reads, copied out under the settings lock.
struct TraySnapshot {
  std::string locale;
  bool pet_enabled = true;
  double pet_scale = 1.0;
};

// The manifest's default locale, the pet shown and a scale of 1.0 when the lock is poisoned.
TraySnapshot tray_snapshot(AppState& state);

// 25 to 180: the scale clamped to [0.25, 1.8] in percent, halves away from zero; 100 for a
// scale that is not finite.
std::uint16_t scale_percent(double pet_scale);

// "Display size 100%".
std::string scale_item_text(const locale_config::NativeMessages& messages, double pet_scale);

const std::string& open_app_text(const locale_config::NativeMessages& messages,
                                 bool main_window_visible);
const std::string& toggle_pet_text(const locale_config::NativeMessages& messages, bool pet_enabled);
// "closeAsk" only when the shortcut is available and the Ask window is known to be visible.
const std::string& ask_text(const locale_config::NativeMessages& messages, bool shortcut_available,
                            const core::Result<AskNativeState>& state);

} // namespace zorlan::app::tray
