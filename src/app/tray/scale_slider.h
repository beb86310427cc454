#pragma once

// The pet-size slider of the tray menu: the settings' scale range 0.25 to 1.8 shown as 25 to
// 180 percent, and the texts the tray hands it.

#include "app/locale_config.h"
#include "platform/tray.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app::tray {

inline constexpr double kMinSliderPercent = 25.0;
inline constexpr double kMaxSliderPercent = 180.0;
inline constexpr const char* kDefaultScaleLabel = "Display size";

// The scale a slider may show or apply: 1.0 when not finite, else clamped to [0.25, 1.8].
double slider_scale(double scale);

// The whole percentage of a slider value: clamped to [25, 180], halves away from zero.
std::uint16_t whole_percent(double percent);

// "{label} {whole percent}%", with "Display size" when no label was handed over yet.
std::string slider_caption(const std::optional<std::string>& scale_label, double percent);

// Hands the slider the tray's texts and the stored scale. A text holding a NUL byte cannot
// reach the desktop: one log line, and the slider keeps its previous texts.
void configure_scale_slider(platform::Tray& tray, const locale_config::NativeMessages& messages,
                            std::string_view open_app_text, std::string_view toggle_pet_text,
                            double pet_scale);

} // namespace zorlan::app::tray
