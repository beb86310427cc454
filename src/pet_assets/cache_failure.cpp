/*
 * Builds the cache's error records and turns them into JSON. The two named factories go through
 * make, which leaves the keyer's diagnostic empty, so a caller that has one sets that field
 * itself. to_json maps both enums to their wire words.
 */
#include "pet_assets/cache_failure.h"

#include "core/json_writer.h"

#include <utility>

namespace zorlan::pet_assets {

std::string_view stage_text(PetAssetCacheFailureStage stage) {
  switch (stage) {
  case PetAssetCacheFailureStage::Download:
    return "download";
  case PetAssetCacheFailureStage::Process:
    return "process";
  case PetAssetCacheFailureStage::Publish:
    return "publish";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer. Leaving out
  // `default` lets compilers warn when a new enumerator has no case.
  return "publish";
}

std::string_view code_text(PetAssetCacheFailureCode code) {
  switch (code) {
  case PetAssetCacheFailureCode::AccountChanged:
    return "account_changed";
  case PetAssetCacheFailureCode::Http:
    return "http";
  case PetAssetCacheFailureCode::Network:
    return "network";
  case PetAssetCacheFailureCode::Keying:
    return "keying";
  case PetAssetCacheFailureCode::Filesystem:
    return "filesystem";
  case PetAssetCacheFailureCode::InvalidMetadata:
    return "invalid_metadata";
  }
  // A fallback as in stage_text; the two fallbacks match the record's default stage and code.
  return "filesystem";
}

PetAssetCacheCommandError PetAssetCacheCommandError::make(PetAssetCacheFailureStage stage,
                                                          PetAssetCacheFailureCode code,
                                                          std::string message) {
  // Filled in member order, so reordering the struct's fields means reordering these values.
  return {stage, code, std::move(message), std::nullopt};
}

PetAssetCacheCommandError PetAssetCacheCommandError::account_changed(std::string message) {
  return make(PetAssetCacheFailureStage::Publish, PetAssetCacheFailureCode::AccountChanged,
              std::move(message));
}

PetAssetCacheCommandError PetAssetCacheCommandError::publish_filesystem(std::string message) {
  return make(PetAssetCacheFailureStage::Publish, PetAssetCacheFailureCode::Filesystem,
              std::move(message));
}

std::string to_json(const PetAssetCacheCommandError& error) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("stage");
  writer.string(stage_text(error.stage));
  writer.key("code");
  writer.string(code_text(error.code));
  writer.key("message");
  writer.string(error.message);
  if (error.ffmpeg_failure_json) {
    writer.key("ffmpegFailure");
    // The text is already a serialised object, and writer.string would turn it into a quoted
    // string. It has to be one complete JSON value for the record to parse.
    writer.raw_value(*error.ffmpeg_failure_json);
  }
  writer.end_object();
  return out;
}

} // namespace zorlan::pet_assets
