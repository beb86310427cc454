#pragma once

// Turns a green-screen MP4 into the movie with alpha that the pet window plays: ffmpeg keys out
// the green into a ProRes 4444 intermediate, the exporter re-encodes that with alpha.
//
// Keying blocks its thread for up to the ffmpeg limit plus the export limit (four minutes), so
// it runs on the keying pool (keying_pool.h), never on a thread that serves commands or events.

#include "core/program_runner.h"
#include "core/result.h"
#include "pet_assets/keying/alpha_export.h"
#include "pet_assets/keying/ffmpeg_diagnostic.h"
#include "pet_assets/keying/program_search.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets::video_key {

inline constexpr std::string_view kKeyingTempFolder = ".keying";
inline constexpr std::string_view kFfmpegNotFound =
    "ffmpeg not found: no bundled sidecar next to the app, and no ffmpeg on the system PATH. In "
    "dev, make sure ffmpeg is on PATH; release builds should bundle the binaries/ffmpeg sidecar.";
inline constexpr std::string_view kKeyFilter =
    "chromakey=0x00FF00:0.22:0.10,despill=type=green:mix=0.5:expand=0.1,format=yuva444p,"
    "format=yuva444p10le";

struct KeyingSettings {
  ProgramSearch search = ProgramSearch::from_process();
  std::chrono::milliseconds ffmpeg_time_limit = core::kProgramTimeLimit;
  std::chrono::milliseconds export_time_limit = kExportTimeLimit;
  // Null: the VP9-with-alpha exporter, finding its programs through `search`.
  AlphaVideoExporter* exporter = nullptr;
};

// The two working files of one run, in "<output folder>/.keying/"; removed with the folder (when
// it is then empty) on every exit once they exist.
struct KeyingTemps {
  std::filesystem::path prores;       // "<output file name>.prores.mov"
  std::filesystem::path alpha_export; // "<output file name>.vp9-alpha.webm"

  static KeyingTemps for_output(const std::filesystem::path& output);
};

// ffmpeg's arguments for keying `input` (read with `demuxer`) into the ProRes 4444
// intermediate `prores`: only local files may be opened, whatever the download contains.
std::vector<std::string> keying_arguments(std::string_view demuxer,
                                          const std::filesystem::path& input,
                                          const std::filesystem::path& prores);

// Keys `input` into `output`. On failure nothing is written to `output` (an older file stays)
// and `diagnostic` is filled when the ffmpeg stage failed; it is emptied first in every case.
// `input` is never touched.
core::Status key_green_screen_with_diagnostics(const std::filesystem::path& input,
                                               const std::filesystem::path& output,
                                               std::optional<FfmpegFailureDiagnostic>& diagnostic,
                                               const KeyingSettings& settings = {});

} // namespace zorlan::pet_assets::video_key
