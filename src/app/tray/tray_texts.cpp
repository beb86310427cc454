/*
 * Chooses the message for each tray item and formats the pet-size caption. tray_snapshot copies
 * the settings first, and the other functions work on such plain values without taking a lock.
 */
#include "app/tray/tray_texts.h"

#include "app/app_state.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace zorlan::app::tray {

TraySnapshot tray_snapshot(AppState& state) {
  auto settings = state.settings.lock();
  if (!settings) {
    return TraySnapshot{locale_config::manifest().default_locale, true, 1.0};
  }
  return TraySnapshot{(*settings)->locale, (*settings)->pet_enabled, (*settings)->pet_scale};
}

// The clamp comes before the multiplication: 0.1 becomes 0.25 and shows 25, 0.876 gives 87.6 and
// shows 88, and 3.0 shows 180.
std::uint16_t scale_percent(double pet_scale) {
  if (!std::isfinite(pet_scale)) {
    return 100;
  }
  return static_cast<std::uint16_t>(std::round(std::clamp(pet_scale, 0.25, 1.8) * 100.0));
}

std::string scale_item_text(const locale_config::NativeMessages& messages, double pet_scale) {
  return fmt::format("{} {}%", messages.scale, scale_percent(pet_scale));
}

const std::string& open_app_text(const locale_config::NativeMessages& messages,
                                 bool main_window_visible) {
  return main_window_visible ? messages.close_app : messages.open_app;
}

const std::string& toggle_pet_text(const locale_config::NativeMessages& messages,
                                   bool pet_enabled) {
  return pet_enabled ? messages.hide : messages.show;
}

const std::string& ask_text(const locale_config::NativeMessages& messages, bool shortcut_available,
                            const core::Result<AskNativeState>& state) {
  // The order matters: the state's value may be read only after ok() has ruled out an error.
  const bool closes = shortcut_available && state.ok() && state->ask_visible;
  return closes ? messages.close_ask : messages.open_ask;
}

} // namespace zorlan::app::tray
