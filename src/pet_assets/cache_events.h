#pragma once

// The three events through which a download reports its progress and outcome to every
// window, with their payloads. Failures to send are ignored: an event is news, not state.

#include "pet_assets/cache_failure.h"
#include "pet_assets/download_reason.h"
#include "platform/event_emitter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::pet_assets {

inline constexpr std::string_view kCacheChangeEvent = "pet-assets://cache-change";
inline constexpr std::string_view kCacheProgressEvent = "pet-assets://cache-progress";
inline constexpr std::string_view kCacheUpdatedEvent = "pet-assets://cache-updated";

enum class ProgressStatus : std::uint8_t { Started, Succeeded };

struct PetAssetCacheProgress {
  std::string pet_id;
  std::string kind; // as requested
  std::string operation_id;
  std::string slot;
  std::int64_t version = 0;
  PetAssetCacheFailureStage stage = PetAssetCacheFailureStage::Download;
  ProgressStatus status = ProgressStatus::Started;
};

// The last publication of a pet's folder; also the value of the revision map.
struct PetAssetCacheUpdated {
  std::optional<std::string> account_uid;
  std::string pet_id;
  std::string kind;
  std::string operation_id;
  std::uint64_t revision = 0;
  friend bool operator==(const PetAssetCacheUpdated&, const PetAssetCacheUpdated&) = default;
};

namespace asset_cache_readiness {

enum class CacheChangePhase : std::uint8_t { DownloadStarted, Published };

struct CacheChange {
  std::string pet_id;
  std::string kind;
  std::string slot;
  std::string operation_id;
  std::optional<std::int64_t> previous_version; // null unless the manifest read as Ok
  std::int64_t version = 0;
  DownloadReason reason = DownloadReason::FirstDownload;
  std::uint64_t revision_before = 0;
  std::uint64_t revision_after = 0;
  CacheChangePhase phase = CacheChangePhase::DownloadStarted;
  bool manifest_persisted = false;
};

} // namespace asset_cache_readiness

// Compact JSON payloads, keys in the interface contract's order.
std::string to_json(const PetAssetCacheProgress& progress);
std::string to_json(const PetAssetCacheUpdated& updated);
std::string to_json(const asset_cache_readiness::CacheChange& change);

// Each sends its event to every window and ignores a failure to send.
void emit_pet_asset_cache_progress(platform::EventEmitter& events,
                                   const PetAssetCacheProgress& progress);
void emit_pet_asset_cache_change(platform::EventEmitter& events,
                                 const asset_cache_readiness::CacheChange& change);
void emit_pet_asset_cache_updated(platform::EventEmitter& events,
                                  const PetAssetCacheUpdated& updated);

} // namespace zorlan::pet_assets
