#pragma once

// The background blur behind the tutorial window. The desktop blurs what lies behind a window
// only where its compositor offers that; elsewhere the page's own dimming stays alone.

#include "core/result.h"

#include <cstdint>
#include <string_view>

namespace zorlan::skills::assistant_tutorial {

inline constexpr std::int32_t kTutorialBlurRadius = 8;
inline constexpr std::uint32_t kMaxBlurRadius = 32;
inline constexpr const char* kBlurUnconfirmed =
    "[assistant-tutorial] native blur could not be confirmed; keeping the dim overlay";

// What the desktop offers. On the main thread.
class BlurSurface {
public:
  virtual ~BlurSurface() = default;
  // Whether the compositor announces that it blurs behind the windows that ask for it.
  virtual bool blur_behind_offered() = 0;
  // Asks for the blur behind the whole window, or withdraws the request.
  virtual core::Status set_blur_behind(std::string_view label, bool on) = 0;
};

// 1 when the radius was applied (0 clears the blur), 0 when not: a radius above 32 (taken as
// unsigned, so a negative one too), no compositor blur, or a refused request. The desktop
// takes no radius of its own: any radius above 0 asks for its blur. This desktop has no
// "reduce transparency" setting, so it never forces the radius to 0.
int set_tutorial_blur_radius(BlurSurface& surface, std::string_view label, std::int32_t radius);

} // namespace zorlan::skills::assistant_tutorial
