/*
 * Clears or requests the compositor's blur for a window; a refused request is withdrawn at once,
 * so the 0 returned leaves none pending.
 */
#include "skills/assistant_tutorial/tutorial_blur.h"

namespace zorlan::skills::assistant_tutorial {

int set_tutorial_blur_radius(BlurSurface& surface, std::string_view label, std::int32_t radius) {
  if (static_cast<std::uint32_t>(radius) > kMaxBlurRadius || !surface.blur_behind_offered()) {
    return 0;
  }
  if (!surface.set_blur_behind(label, radius > 0)) {
    (void)surface.set_blur_behind(label, false);
    return 0;
  }
  return 1;
}

} // namespace zorlan::skills::assistant_tutorial
