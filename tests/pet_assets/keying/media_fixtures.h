#pragma once

// Small real videos for the keying tests, made and read back with the installed ffmpeg.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::test {

// The installed ffmpeg, when it is there.
struct MediaTools {
  std::filesystem::path ffmpeg;
};
std::optional<MediaTools> find_media_tools();

inline constexpr int kClipWidth = 64;
inline constexpr int kClipHeight = 48;

// A one-second H.264 MP4, 64x48 at 10 fps: pure green with a red box at x 16-47, y 12-35.
void make_green_clip(const MediaTools& tools, const std::filesystem::path& mp4);

// The same picture in WebM, encoded with `encoder` ("libvpx-vp9", "libvpx") in `pix_fmt`
// ("yuva420p" with an alpha plane, "yuv420p" without).
void make_webm(const MediaTools& tools, const std::filesystem::path& webm, std::string_view encoder,
               std::string_view pix_fmt);

// The alpha plane of the first frame as 8-bit values, row by row (empty on failure). VP9 alpha
// is decoded with libvpx, which reads the alpha side data that the built-in decoder skips.
std::string first_frame_alpha(const MediaTools& tools, const std::filesystem::path& movie,
                              bool vp9);

} // namespace zorlan::test
