/*
 * Keys one video through a working file and publishes it by renaming. The program search and the
 * path and format checks come first, so a refused input creates nothing on disk. Then the working
 * folder is made, leftovers are removed, ffmpeg runs under a limit scaled to the clip, and the
 * result is checked for alpha. Only a file that passes reaches the output name, and the cleanup
 * guard covers each return after it is set up.
 */
#include "pet_assets/keying/green_screen_key.h"

#include "core/files.h"
#include "core/program_runner.h"
#include "core/text.h"
#include "pet_assets/keying/input_format.h"
#include "pet_assets/keying/movie_duration.h"
#include "pet_assets/keying/webm_alpha.h"

#include <fmt/format.h>
#include <system_error>

namespace zorlan::pet_assets::video_key {
namespace fs = std::filesystem;
namespace {

// A path counts as UTF-8 when the lossy conversion leaves its bytes unchanged.
bool is_utf8(const fs::path& path) {
  return core::utf8_lossy(path.native()) == path.native();
}

std::string error_text(const std::error_code& ec) {
  return core::os_error_text(ec.value());
}

// Removes the run's working file and then the folder, which only goes when no other run for
// the same folder still has files in it. Failures are ignored: nothing is left to report to.
class TempCleanup {
public:
  explicit TempCleanup(const fs::path& temp) : temp_(temp) {}
  // After a successful rename the working file is already gone, so the first removal does nothing
  // and only the folder is left to remove.
  ~TempCleanup() {
    std::error_code ignored;
    fs::remove(temp_, ignored);
    fs::remove(temp_.parent_path(), ignored);
  }
  TempCleanup(const TempCleanup&) = delete;
  TempCleanup& operator=(const TempCleanup&) = delete;

private:
  // A reference, so the path must outlive the guard; the caller declares the path first, and
  // locals are destroyed in reverse order.
  const fs::path& temp_;
};

FfmpegExitReason exit_reason_for(core::ProgramFailure failure) {
  switch (failure) {
  case core::ProgramFailure::spawn_failed:
    return FfmpegExitReason::spawn_failed;
  case core::ProgramFailure::capture_failed:
    return FfmpegExitReason::capture_failed;
  case core::ProgramFailure::stderr_failed:
    return FfmpegExitReason::stderr_failed;
  case core::ProgramFailure::wait_failed:
    return FfmpegExitReason::wait_failed;
  case core::ProgramFailure::timed_out:
  case core::ProgramFailure::cancelled: // killed before its end either way
    return FfmpegExitReason::timed_out;
  // run_ffmpeg asks for a reason only once the run has not succeeded, so `none` merely shares the
  // fallback.
  case core::ProgramFailure::none:
  case core::ProgramFailure::nonzero_exit:
    break;
  }
  return FfmpegExitReason::nonzero_exit;
}

// Fills `diagnostic` only when the run fails; on success it is left as the caller passed it.
core::Status run_ffmpeg(const fs::path& ffmpeg, std::string_view demuxer, const fs::path& input,
                        const fs::path& movie, std::chrono::milliseconds time_limit,
                        std::optional<FfmpegFailureDiagnostic>& diagnostic) {
  const core::ProgramResult run =
      core::run_command_with_timeout({ffmpeg, keying_arguments(demuxer, input, movie), time_limit});
  if (run.ok()) {
    return {};
  }
  diagnostic = FfmpegFailureDiagnostic::capture(exit_reason_for(run.failure), run.exit_status,
                                                run.elapsed, run.stderr_bytes);
  // "ProRes keying" names the keying stage as the callers and the interface know it.
  if (run.failure == core::ProgramFailure::nonzero_exit) {
    return core::err("ProRes keying failed: ffmpeg " + run.message);
  }
  // These failures also name the program's path, since they concern starting or supervising ffmpeg
  // more than what it made of the video.
  return core::err(fmt::format("ProRes keying failed: ffmpeg failed ({}): {}",
                               core::path_to_string(ffmpeg), run.message));
}

} // namespace

std::vector<std::string> keying_arguments(std::string_view demuxer, const fs::path& input,
                                          const fs::path& movie) {
  // Position matters to ffmpeg: options before "-i" apply to the input, later ones to the output.
  // The first "-f" therefore forces the demuxer and the second the WebM container, and the
  // protocol list must stay ahead of "-i" to restrict the input. A bit rate of 0 together with
  // "-crf" selects constant quality in libvpx-vp9.
  return {"-hide_banner",
          "-nostdin",
          "-y",
          "-protocol_whitelist",
          "file",
          "-f",
          std::string(demuxer),
          "-i",
          input.native(),
          "-vf",
          std::string(kKeyFilter),
          "-an",
          "-c:v",
          "libvpx-vp9",
          "-pix_fmt",
          "yuva420p",
          "-b:v",
          "0",
          "-crf",
          "30",
          "-deadline",
          "good",
          "-cpu-used",
          "4",
          "-row-mt",
          "1",
          "-f",
          "webm",
          movie.native()};
}

// The ending is added to the full file name, so "cat.webm" becomes "cat.webm.vp9-alpha.webm". The
// same output gives the same path each time, which lets a later run find what an interrupted one
// left.
fs::path keying_temp_for(const fs::path& output) {
  return output.parent_path() / kKeyingTempFolder /
         (output.filename().native() + std::string(kKeyingTempEnding));
}

core::Status key_green_screen_with_diagnostics(const fs::path& input, const fs::path& output,
                                               std::optional<FfmpegFailureDiagnostic>& diagnostic,
                                               const KeyingSettings& settings) {
  diagnostic.reset();
  const std::optional<fs::path> ffmpeg = find_program("ffmpeg", settings.search);
  if (!ffmpeg) {
    // Nothing ran, so the record has zero elapsed time and, with no error text, no category.
    diagnostic = FfmpegFailureDiagnostic::capture(FfmpegExitReason::not_found, std::nullopt,
                                                  std::chrono::nanoseconds(0), {});
    return core::err(std::string(kFfmpegNotFound));
  }

  if (!is_utf8(input)) {
    return core::err("invalid input path");
  }
  if (!output.has_filename() || !is_utf8(output.filename())) {
    return core::err(fmt::format("invalid output file name: {}", core::path_to_string(output)));
  }
  // A bare "cat.webm" is refused here, because the working folder is placed relative to the
  // output's parent.
  if (!output.has_parent_path()) {
    return core::err(
        fmt::format("output has no parent directory: {}", core::path_to_string(output)));
  }
  core::Result<std::string_view> demuxer = input_demuxer(input);
  if (!demuxer) {
    return core::err(demuxer.error());
  }

  const fs::path temp = keying_temp_for(output);
  const fs::path temp_folder = temp.parent_path();
  // Made without following a link, so ffmpeg's output cannot be led out of the folder.
  if (auto made = core::create_folders_under(output.parent_path(), temp_folder); !made) {
    return core::err(fmt::format("failed to create keying temp directory {}: {}",
                                 core::path_to_string(temp_folder), made.error()));
  }
  std::error_code ec;
  // Left behind by an interrupted run; the ProRes intermediate by one that keyed in two runs.
  const fs::path older_intermediate =
      temp_folder / (output.filename().native() + std::string(kOlderIntermediateEnding));
  for (const fs::path* stale : {&temp, &older_intermediate}) {
    // Removing a file that does not exist is not an error, so only a leftover that cannot be
    // removed stops the run.
    fs::remove(*stale, ec);
    if (ec) {
      return core::err(fmt::format("failed to remove stale keying temp {}: {}",
                                   core::path_to_string(*stale), error_text(ec)));
    }
  }
  // Set up only now that the folder exists; from here each return removes the working file.
  const TempCleanup cleanup(temp);
  // The path check's text names the keying stage as the rest of the system knows it.
  if (!is_utf8(temp)) {
    // The earlier check saw only the output's file name; this one also covers the folders above
    // it.
    return core::err("invalid ProRes temp path");
  }

  // With the default settings a 2 s clip scales to 60,000 ms and is raised to the 120,000 ms
  // floor. An unreadable length gives the floor as well, so it does not fail the run.
  const std::chrono::milliseconds time_limit =
      settings.time_limit.for_clip(movie_duration_seconds(input));
  if (core::Status keyed = run_ffmpeg(*ffmpeg, *demuxer, input, temp, time_limit, diagnostic);
      !keyed) {
    return keyed;
  }
  // A movie the web engine would play without transparency is never passed off as keyed.
  if (core::Status checked = check_vp9_with_alpha(temp); !checked) {
    // ffmpeg itself succeeded here, so the caller gets an error with an empty diagnostic.
    return checked;
  }
  // The working folder lies inside the output's folder, so this is normally a rename within one
  // file system, which replaces an older movie in one step. It must stay after the alpha check.
  fs::rename(temp, output, ec);
  if (ec) {
    return core::err(fmt::format("failed to install keyed video {}: {}",
                                 core::path_to_string(output), error_text(ec)));
  }
  return {};
}

} // namespace zorlan::pet_assets::video_key
