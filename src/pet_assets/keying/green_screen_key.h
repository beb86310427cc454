#pragma once

// Turns a green-screen MP4 into the movie with alpha that the pet window plays: one ffmpeg run
// keys out the green and encodes VP9 with alpha into WebM (the only video with alpha the web
// engine here plays), and the written header is checked for the alpha track before the movie is
// published. Each ffmpeg start costs about half a second, so nothing else is spawned.
//
// Keying blocks its thread for up to its time limit (minutes, growing with the clip's length:
// keying_time_limit.h), so it runs on the keying pool (keying_pool.h), never on a thread that
// serves commands or events.

#include "core/program_runner.h"
#include "core/result.h"
#include "pet_assets/keying/ffmpeg_diagnostic.h"
#include "pet_assets/keying/keying_time_limit.h"
#include "pet_assets/keying/program_search.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets::video_key {

// The keyer's working folder inside the output's folder, and the endings of the working files
// in it ("{output file name}{ending}"); the start-up sweep recognises them by these.
inline constexpr std::string_view kKeyingTempFolder = ".keying";
inline constexpr std::string_view kKeyingTempEnding = ".vp9-alpha.webm";
// The intermediate of a build that keyed in two runs; removed when found.
inline constexpr std::string_view kOlderIntermediateEnding = ".prores.mov";
inline constexpr std::string_view kFfmpegNotFound =
    "ffmpeg not found: no bundled sidecar next to the app, and no ffmpeg on the system PATH. In "
    "dev, make sure ffmpeg is on PATH; release builds should bundle the binaries/ffmpeg sidecar.";
inline constexpr std::string_view kKeyFilter =
    "chromakey=0x00FF00:0.22:0.10,despill=type=green:mix=0.5:expand=0.1,format=yuva420p";

struct KeyingSettings {
  ProgramSearch search = ProgramSearch::from_process();
  // Applied to the input's length as its movie header states it.
  KeyingTimeLimit time_limit;
};

// The run's working file, "<output folder>/.keying/<output file name>.vp9-alpha.webm"; it and
// the folder (when it is then empty) are removed on every exit once the folder exists.
std::filesystem::path keying_temp_for(const std::filesystem::path& output);

// ffmpeg's arguments for keying `input` (read with `demuxer`) into VP9 with alpha in WebM at
// `movie`: only local files may be opened, whatever the download contains.
std::vector<std::string> keying_arguments(std::string_view demuxer,
                                          const std::filesystem::path& input,
                                          const std::filesystem::path& movie);

// Keys `input` into `output`. On failure nothing is written to `output` (an older file stays)
// and `diagnostic` is filled when the ffmpeg stage failed; it is emptied first in every case.
// `input` is never touched.
core::Status key_green_screen_with_diagnostics(const std::filesystem::path& input,
                                               const std::filesystem::path& output,
                                               std::optional<FfmpegFailureDiagnostic>& diagnostic,
                                               const KeyingSettings& settings = {});

} // namespace zorlan::pet_assets::video_key
