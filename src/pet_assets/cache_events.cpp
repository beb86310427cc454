/*
 * Serialises the three cache notifications to compact JSON and sends them out. Each public emit
 * function builds its payload with the matching to_json overload, pairs it with the event name
 * from the header and passes both to emit_ignoring_failure, so no sending error travels back to
 * the caller. Nothing is queued or remembered here between calls.
 */
#include "pet_assets/cache_events.h"

#include "core/json_writer.h"

namespace zorlan::pet_assets {

namespace {

// Anything but Started reads as "succeeded", so a new ProgressStatus value would be announced as a
// success until it gets its own branch here.
std::string_view status_text(ProgressStatus status) {
  return status == ProgressStatus::Started ? "started" : "succeeded";
}

// Two-way like status_text: a third phase would come out as "published" unless it is added here.
std::string_view phase_text(asset_cache_readiness::CacheChangePhase phase) {
  return phase == asset_cache_readiness::CacheChangePhase::DownloadStarted ? "download_started"
                                                                           : "published";
}

// Takes the payload by value so that the temporary made by to_json is moved along rather than
// copied.
void emit_ignoring_failure(platform::EventEmitter& events, std::string_view event,
                           std::string payload) {
  // The download goes on exactly as if the event had been delivered.
  [[maybe_unused]] const core::Status ignored = events.emit_all(event, std::move(payload));
}

} // namespace

std::string to_json(const PetAssetCacheProgress& progress) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("petId");
  writer.string(progress.pet_id);
  writer.key("kind");
  writer.string(progress.kind);
  writer.key("operationId");
  writer.string(progress.operation_id);
  writer.key("slot");
  writer.string(progress.slot);
  writer.key("version");
  writer.integer(progress.version);
  writer.key("stage");
  writer.string(stage_text(progress.stage));
  writer.key("status");
  writer.string(status_text(progress.status));
  writer.end_object();
  return out;
}

std::string to_json(const PetAssetCacheUpdated& updated) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("accountUid");
  // An absent account is passed as a null pointer. Otherwise the pointer aims into `updated`,
  // which saves a copy and stays valid for the whole call.
  writer.optional_string(updated.account_uid ? &*updated.account_uid : nullptr);
  writer.key("petId");
  writer.string(updated.pet_id);
  writer.key("kind");
  writer.string(updated.kind);
  writer.key("operationId");
  writer.string(updated.operation_id);
  writer.key("revision");
  writer.unsigned_integer(updated.revision);
  writer.end_object();
  return out;
}

std::string to_json(const asset_cache_readiness::CacheChange& change) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("petId");
  writer.string(change.pet_id);
  writer.key("kind");
  writer.string(change.kind);
  writer.key("slot");
  writer.string(change.slot);
  writer.key("operationId");
  writer.string(change.operation_id);
  writer.key("previousVersion");
  // Tests for presence, so a previous version of 0 is written as 0. Without one the key still
  // appears, with null, and the payload keeps the same set of keys.
  if (change.previous_version) {
    writer.integer(*change.previous_version);
  } else {
    writer.null();
  }
  writer.key("version");
  writer.integer(change.version);
  writer.key("reason");
  writer.string(asset_cache_readiness::reason_text(change.reason));
  writer.key("revisionBefore");
  // Revisions are unsigned 64-bit and versions signed, hence the two integer writers. Casting a
  // revision to the signed type would spoil values above its range.
  writer.unsigned_integer(change.revision_before);
  writer.key("revisionAfter");
  writer.unsigned_integer(change.revision_after);
  writer.key("phase");
  writer.string(phase_text(change.phase));
  writer.key("manifestPersisted");
  writer.boolean(change.manifest_persisted);
  writer.end_object();
  return out;
}

// The payload is built before the send, so it carries the values as they are at this call, and
// later changes to `progress` do not show in it.
void emit_pet_asset_cache_progress(platform::EventEmitter& events,
                                   const PetAssetCacheProgress& progress) {
  emit_ignoring_failure(events, kCacheProgressEvent, to_json(progress));
}

void emit_pet_asset_cache_change(platform::EventEmitter& events,
                                 const asset_cache_readiness::CacheChange& change) {
  emit_ignoring_failure(events, kCacheChangeEvent, to_json(change));
}

void emit_pet_asset_cache_updated(platform::EventEmitter& events,
                                  const PetAssetCacheUpdated& updated) {
  emit_ignoring_failure(events, kCacheUpdatedEvent, to_json(updated));
}

} // namespace zorlan::pet_assets
