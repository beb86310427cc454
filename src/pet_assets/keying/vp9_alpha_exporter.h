#pragma once

// The Linux exporter: the web engine here plays VP9 WebM with alpha and neither ProRes nor HEVC,
// so the keyed intermediate becomes VP9 with alpha (yuva420p) in WebM. Both ends are checked
// with ffprobe: the source must carry alpha, and so must the written movie.

#include "pet_assets/keying/alpha_export.h"
#include "pet_assets/keying/program_search.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorlan::pet_assets::video_key {

class Vp9AlphaExporter final : public AlphaVideoExporter {
public:
  explicit Vp9AlphaExporter(ProgramSearch search) : search_(std::move(search)) {}

  AlphaExportResult export_with_alpha(const std::filesystem::path& source,
                                      const std::filesystem::path& output,
                                      std::chrono::milliseconds time_limit) override;

private:
  ProgramSearch search_;
};

// ffmpeg's arguments for re-encoding `source` (read with `demuxer`) as VP9 with alpha in WebM.
std::vector<std::string> vp9_alpha_arguments(std::string_view demuxer,
                                             const std::filesystem::path& source,
                                             const std::filesystem::path& output);

// True for ffmpeg pixel formats with an alpha plane ("yuva444p12le", "rgba", "gbrap", ...).
bool pixel_format_has_alpha(std::string_view pix_fmt);

} // namespace zorlan::pet_assets::video_key
