#include "pet_assets/keying/keying_time_limit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorlan::pet_assets::video_key {

std::chrono::milliseconds KeyingTimeLimit::for_clip(std::optional<double> clip_seconds) const {
  if (!clip_seconds || !(*clip_seconds > 0)) { // NaN fails every comparison
    return floor;
  }
  const double scaled = std::ceil(*clip_seconds * static_cast<double>(per_clip_second.count()));
  // Compared as a double first: a huge length must not overflow the conversion.
  if (!(scaled < static_cast<double>(cap.count()))) {
    return std::max(floor, cap);
  }
  return std::max(floor, std::chrono::milliseconds(static_cast<std::int64_t>(scaled)));
}

} // namespace zorlan::pet_assets::video_key
