#pragma once

// The asset cache's failure record: which phase failed, what kind of failure it was, a
// sentence, and the keyer's diagnostics when keying failed, so the interface can tell a
// network problem from a keying problem.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::pet_assets {

// Also the stage vocabulary of "pet-assets://cache-progress".
enum class PetAssetCacheFailureStage : std::uint8_t { Download, Process, Publish };

enum class PetAssetCacheFailureCode : std::uint8_t {
  AccountChanged,
  Http,
  Network,
  Keying,
  Filesystem,
  InvalidMetadata,
};

// "download", "process", "publish".
std::string_view stage_text(PetAssetCacheFailureStage stage);
// "account_changed", "http", "network", "keying", "filesystem", "invalid_metadata".
std::string_view code_text(PetAssetCacheFailureCode code);

struct PetAssetCacheCommandError {
  PetAssetCacheFailureStage stage = PetAssetCacheFailureStage::Publish;
  PetAssetCacheFailureCode code = PetAssetCacheFailureCode::Filesystem;
  std::string message;
  // The keyer's FfmpegFailureDiagnostic as the keyer serialised it (one compact JSON object),
  // carried unchanged as "ffmpegFailure".
  std::optional<std::string> ffmpeg_failure_json;

  static PetAssetCacheCommandError make(PetAssetCacheFailureStage stage,
                                        PetAssetCacheFailureCode code, std::string message);
  static PetAssetCacheCommandError account_changed(std::string message);
  static PetAssetCacheCommandError publish_filesystem(std::string message);

  friend bool operator==(const PetAssetCacheCommandError&,
                         const PetAssetCacheCommandError&) = default;
};

// {"stage","code","message"} in that order, then "ffmpegFailure" only when a diagnostic is
// present (left out, never null, otherwise). Compact.
std::string to_json(const PetAssetCacheCommandError& error);

} // namespace zorlan::pet_assets
