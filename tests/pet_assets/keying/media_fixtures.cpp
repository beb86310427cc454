/*
 * Makes small test movies with the installed ffmpeg and reads back the alpha of a first frame.
 * Callers look up the tools first and pass them to the other functions; a failed ffmpeg run is
 * reported as a test failure.
 */
#include "media_fixtures.h"

#include "core/files.h"
#include "core/program_runner.h"
#include "pet_assets/keying/program_search.h"

#include <gtest/gtest.h>
#include <vector>

namespace zorlan::test {
namespace fs = std::filesystem;
namespace {

// One second of 64x48 green at 10 frames per second, with a red box over x 16 to 47 and y 12 to
// 35; the pixel checks on the keyed clip depend on these numbers.
constexpr const char* kClipSource = "color=c=0x00FF00:s=64x48:d=1:r=10,"
                                    "drawbox=x=16:y=12:w=32:h=24:color=red:t=fill";

// ASSERT_TRUE needs a void function and returns from this one alone, so a caller carries on after
// a failure.
void run_ffmpeg(const MediaTools& tools, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"-hide_banner", "-nostdin", "-v", "error", "-y"});
  const core::ProgramResult result = core::run_command_with_timeout({tools.ffmpeg, arguments});
  ASSERT_TRUE(result.ok()) << result.message;
}

} // namespace

std::optional<MediaTools> find_media_tools() {
  const auto search = pet_assets::video_key::ProgramSearch::from_process();
  const auto ffmpeg = pet_assets::video_key::find_program("ffmpeg", search);
  if (!ffmpeg) {
    return std::nullopt;
  }
  return MediaTools{*ffmpeg};
}

void make_green_clip(const MediaTools& tools, const fs::path& mp4) {
  run_ffmpeg(tools, {"-f", "lavfi", "-i", kClipSource, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                     mp4.native()});
}

void make_webm(const MediaTools& tools, const fs::path& webm, std::string_view encoder,
               std::string_view pix_fmt) {
  // VP8 keeps its alpha only without alternate reference frames.
  run_ffmpeg(tools, {"-f", "lavfi", "-i", kClipSource, "-c:v", std::string(encoder), "-pix_fmt",
                     std::string(pix_fmt), "-auto-alt-ref", "0", "-f", "webm", webm.native()});
}

std::string first_frame_alpha(const MediaTools& tools, const fs::path& movie, bool vp9) {
  const fs::path raw = movie.parent_path() / (movie.filename().native() + ".alpha.raw");
  // Placed before -i, -c:v picks the decoder; ffmpeg's own VP9 decoder would drop the alpha.
  std::vector<std::string> arguments;
  if (vp9) {
    arguments = {"-c:v", "libvpx-vp9"};
  }
  for (const std::string& a :
       {std::string("-i"), movie.native(), std::string("-frames:v"), std::string("1"),
        std::string("-vf"), std::string("alphaextract"), std::string("-f"), std::string("rawvideo"),
        std::string("-pix_fmt"), std::string("gray"), raw.native()}) {
    arguments.push_back(a);
  }
  run_ffmpeg(tools, arguments);
  core::Result<std::string> bytes = core::read_file(raw);
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing.
  fs::remove(raw, ignored);
  return bytes ? *bytes : std::string();
}

} // namespace zorlan::test
