/*
 * Turns scales and percentages into values the slider can show, and hands the tray its texts
 * together with the stored scale.
 */
#include "app/tray/scale_slider.h"

#include "core/log.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace zorlan::app::tray {

double slider_scale(double scale) {
  return std::isfinite(scale) ? std::clamp(scale, 0.25, 1.8) : 1.0;
}

std::uint16_t whole_percent(double percent) {
  // NaN needs an answer of its own: it would pass through the clamp, and converting it to an
  // integer is undefined. Infinities clamp to 25 or 180.
  if (std::isnan(percent)) {
    return 100;
  }
  return static_cast<std::uint16_t>(
      std::round(std::clamp(percent, kMinSliderPercent, kMaxSliderPercent)));
}

std::string slider_caption(const std::optional<std::string>& scale_label, double percent) {
  return fmt::format("{} {}%", scale_label ? *scale_label : kDefaultScaleLabel,
                     whole_percent(percent));
}

void configure_scale_slider(platform::Tray& tray, const locale_config::NativeMessages& messages,
                            std::string_view open_app_text, std::string_view toggle_pet_text,
                            double pet_scale) {
  platform::TraySliderTexts texts{std::string(open_app_text), std::string(toggle_pet_text),
                                  messages.scale, messages.quit};
  // All four texts are checked before the tray is called, so one bad text holds back the scale as
  // well.
  for (const std::string* text : {&texts.open_app, &texts.toggle_pet, &texts.scale, &texts.quit}) {
    if (text->find('\0') != std::string::npos) {
      core::log_line("tray", "failed to encode tray labels");
      return;
    }
  }
  tray.configure_slider(texts, slider_scale(pet_scale));
}

} // namespace zorlan::app::tray
