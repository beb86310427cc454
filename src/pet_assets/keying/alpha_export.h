#pragma once

// The keying's second stage: re-encoding the keyed intermediate as the movie with alpha that the
// pet window plays. The exporter answers a status and a text; `export_video_with_alpha` turns
// them into success or an error and checks that a movie was really written.

#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace zorlan::pet_assets::video_key {

inline constexpr std::chrono::milliseconds kExportTimeLimit{120'000};

enum class AlphaExportStatus : int {
  ok = 0,
  invalid_path = 1,
  source_without_alpha = 2, // also: the source has no readable video stream
  unsupported = 3,
  export_failed = 4,
  output_without_alpha = 5,
  timed_out = 6,
};

struct AlphaExportResult {
  AlphaExportStatus status = AlphaExportStatus::ok;
  std::string error; // empty on success
};

class AlphaVideoExporter {
public:
  virtual ~AlphaVideoExporter() = default;
  // Writes `output` from `source`, a movie with alpha; blocks until done or `time_limit` has
  // passed.
  virtual AlphaExportResult export_with_alpha(const std::filesystem::path& source,
                                              const std::filesystem::path& output,
                                              std::chrono::milliseconds time_limit) = 0;
};

core::Status export_video_with_alpha(AlphaVideoExporter& exporter,
                                     const std::filesystem::path& source,
                                     const std::filesystem::path& output,
                                     std::chrono::milliseconds time_limit = kExportTimeLimit);

} // namespace zorlan::pet_assets::video_key
