#pragma once

// The demuxer ffmpeg is told to use for a downloaded video, chosen from the file's own bytes.
// Naming it keeps ffmpeg from guessing the format, so a download that is really a playlist or a
// concatenation script cannot make it open other files or addresses.

#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace zorlan::pet_assets::video_key {

// "mp4" for an ISO media file, "mov" for a QuickTime movie; anything else is refused.
core::Result<std::string_view> input_demuxer(const std::filesystem::path& input);

// The same decision over the file's first bytes (at least 12 are needed).
std::optional<std::string_view> demuxer_for_signature(std::string_view head);

} // namespace zorlan::pet_assets::video_key
