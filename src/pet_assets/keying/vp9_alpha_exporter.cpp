/*
 * Re-encodes a keyed movie as VP9 with alpha in WebM by running ffprobe and ffmpeg as separate
 * programs. export_with_alpha() finds both, picks the demuxer for the source, probes the source,
 * encodes, then probes the result, and goes on only while each step succeeds. One deadline, fixed
 * on entry, covers all three runs. Both probes pass their answer through the same report file
 * beside the output, so they must run one after the other. The status returned tells which step
 * stopped the export.
 */
#include "pet_assets/keying/vp9_alpha_exporter.h"

#include "core/files.h"
#include "core/program_runner.h"
#include "pet_assets/keying/input_format.h"

#include <algorithm>
#include <fmt/format.h>
#include <optional>
#include <system_error>

namespace zorlan::pet_assets::video_key {
namespace fs = std::filesystem;
namespace {

using Steady = std::chrono::steady_clock;

// What ffprobe says about a file's first video stream.
struct VideoStreamFacts {
  std::string codec_name;
  std::string pix_fmt;
  std::string alpha_mode; // the WebM track flag, "1" when the stream carries alpha
};

// The file's first video stream (nothing when it has none), or ffprobe's failure.
struct Probe {
  std::optional<VideoStreamFacts> stream;
  std::optional<core::ProgramResult> failure;
};

// The caller names the demuxer, so ffprobe does not guess the format from the content. Both
// members of the answer stay empty when ffprobe succeeds but reports no stream.
Probe probe_video_stream(const fs::path& ffprobe, std::string_view demuxer, const fs::path& file,
                         const fs::path& report, std::chrono::milliseconds time_limit) {
  // Standard output goes nowhere, so the answer comes back through a file.
  core::ProgramResult run = core::run_command_with_timeout(
      {ffprobe,
       {"-v", "error", "-protocol_whitelist", "file", "-f", std::string(demuxer), "-select_streams",
        "v:0", "-show_entries", "stream=codec_name,pix_fmt:stream_tags=alpha_mode", "-of",
        "default=noprint_wrappers=1", "-o", report.native(), file.native()},
       time_limit});
  // Read and deleted before the run's outcome is looked at, so that a failed probe does not leave
  // its report for the next one to read.
  core::Result<std::string> text = core::read_file(report);
  std::error_code ignored;
  fs::remove(report, ignored);
  if (!run.ok()) {
    return {std::nullopt, std::move(run)};
  }
  if (!text || text->empty()) {
    return {};
  }
  VideoStreamFacts facts;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // On a last line without a newline, end is npos and end + 1 would wrap to 0, yielding the same
    // text forever; the empty view ends the loop instead.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      continue;
    }
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    if (key == "codec_name") {
      facts.codec_name = value;
    } else if (key == "pix_fmt") {
      facts.pix_fmt = value;
    } else if (key == "TAG:alpha_mode") {
      facts.alpha_mode = value;
    }
  }
  return {facts, std::nullopt};
}

// A deadline 5 ms in the past gives 0 rather than -5, so no negative limit reaches the program
// runner.
std::chrono::milliseconds left_until(Steady::time_point deadline) {
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()));
}

} // namespace

// Matching by prefix makes bit depth and byte order irrelevant: "yuva444p12le" begins with "yuva",
// while "yuv444p" and "gbrp" match nothing. An empty text counts as no alpha.
bool pixel_format_has_alpha(std::string_view pix_fmt) {
  for (const std::string_view prefix :
       {"yuva", "rgba", "bgra", "argb", "abgr", "gbrap", "ya8", "ya16", "ayuv", "vuya", "rgbaf"}) {
    if (pix_fmt.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

// Order matters to ffmpeg: options before -i, such as the first -f, apply to the input, those
// after it to the output. With libvpx-vp9, "-b:v 0" makes "-crf 30" a constant quality setting
// instead of a limit within a target bitrate.
std::vector<std::string> vp9_alpha_arguments(std::string_view demuxer, const fs::path& source,
                                             const fs::path& output) {
  return {"-hide_banner",
          "-nostdin",
          "-y",
          "-protocol_whitelist",
          "file",
          "-f",
          std::string(demuxer),
          "-i",
          source.native(),
          "-map",
          "0:v:0",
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
          output.native()};
}

AlphaExportResult Vp9AlphaExporter::export_with_alpha(const fs::path& source,
                                                      const fs::path& output,
                                                      std::chrono::milliseconds time_limit) {
  const Steady::time_point deadline = Steady::now() + time_limit;
  const std::optional<fs::path> ffmpeg = find_program("ffmpeg", search_);
  const std::optional<fs::path> ffprobe = find_program("ffprobe", search_);
  if (!ffmpeg || !ffprobe) {
    return {AlphaExportStatus::unsupported,
            fmt::format("VP9-with-alpha export is not available: {} not found",
                        ffmpeg ? "ffprobe" : "ffmpeg")};
  }
  core::Result<std::string_view> demuxer = input_demuxer(source);
  if (!demuxer) {
    return {AlphaExportStatus::source_without_alpha, demuxer.error()};
  }
  const fs::path report = output.parent_path() / (output.filename().native() + ".probe");

  const Probe source_probe =
      probe_video_stream(*ffprobe, *demuxer, source, report, left_until(deadline));
  if (source_probe.failure) {
    return {AlphaExportStatus::source_without_alpha,
            "could not read the ProRes intermediate: ffprobe " + source_probe.failure->message};
  }
  if (!source_probe.stream) {
    return {AlphaExportStatus::source_without_alpha, "ProRes intermediate has no video track"};
  }
  // Either sign is enough, since WebM stores alpha beside the main picture and pix_fmt may not
  // show it: "yuv420p" with alpha_mode "1" passes.
  if (!pixel_format_has_alpha(source_probe.stream->pix_fmt) &&
      source_probe.stream->alpha_mode != "1") {
    return {AlphaExportStatus::source_without_alpha,
            "ProRes intermediate does not contain an alpha channel"};
  }

  const core::ProgramResult encode = core::run_command_with_timeout(
      {*ffmpeg, vp9_alpha_arguments(*demuxer, source, output), left_until(deadline)});
  if (encode.failure == core::ProgramFailure::timed_out) {
    std::error_code ignored;
    fs::remove(output, ignored);
    return {AlphaExportStatus::timed_out, "VP9 alpha export timed out"};
  }
  if (!encode.ok()) {
    return {AlphaExportStatus::export_failed, "VP9 alpha export failed: ffmpeg " + encode.message};
  }

  const Probe written = probe_video_stream(*ffprobe, "webm", output, report, left_until(deadline));
  if (written.failure) {
    return {AlphaExportStatus::output_without_alpha,
            "could not read the exported VP9 movie: ffprobe " + written.failure->message};
  }
  // The stream is tested first because the later terms dereference it.
  if (!written.stream || written.stream->codec_name != "vp9" || written.stream->alpha_mode != "1") {
    return {AlphaExportStatus::output_without_alpha,
            "Exported VP9 movie does not contain an alpha channel"};
  }
  return {};
}

} // namespace zorlan::pet_assets::video_key
