#pragma once

// A green-screen clip's length, read in process from its movie header ("mvhd" inside "moov"),
// so no ffprobe start (about half a second) is spent on it. The file is a download: box sizes are
// checked against their parent and the file, and the walk reads box headers only, in a bounded
// number of steps, wherever "moov" sits (before or after the media data).

#include <filesystem>
#include <optional>

namespace zorlan::pet_assets::video_key {

// The length in seconds that an MP4 or QuickTime movie's header states; nothing when the file
// cannot be read, has no movie header within reach, or states no length (a zero time scale,
// or the all-ones "unknown" duration).
std::optional<double> movie_duration_seconds(const std::filesystem::path& movie);

} // namespace zorlan::pet_assets::video_key
