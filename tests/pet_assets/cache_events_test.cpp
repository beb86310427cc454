#include "pet_assets/cache_events.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pet_assets {
namespace {

using asset_cache_readiness::CacheChange;
using asset_cache_readiness::CacheChangePhase;
using asset_cache_readiness::DownloadReason;

struct Sent {
  std::string event;
  std::string payload;
  friend bool operator==(const Sent&, const Sent&) = default;
};

class RecordingEvents final : public platform::EventEmitter {
public:
  std::vector<Sent> sent;

  core::Status emit_all(std::string_view event, std::string payload) override {
    sent.push_back({std::string(event), std::move(payload)});
    return {};
  }
  core::Status emit_to(std::string_view, std::string_view, std::string) override {
    ADD_FAILURE() << "asset cache events go to every window";
    return {};
  }
};

TEST(CacheEvents, ProgressPayloadForEachStageAndStatus) {
  struct Case {
    PetAssetCacheFailureStage stage;
    ProgressStatus status;
    std::string tail;
  };
  const Case cases[] = {
      {PetAssetCacheFailureStage::Download, ProgressStatus::Started,
       R"("stage":"download","status":"started"})"},
      {PetAssetCacheFailureStage::Download, ProgressStatus::Succeeded,
       R"("stage":"download","status":"succeeded"})"},
      {PetAssetCacheFailureStage::Process, ProgressStatus::Started,
       R"("stage":"process","status":"started"})"},
      {PetAssetCacheFailureStage::Publish, ProgressStatus::Succeeded,
       R"("stage":"publish","status":"succeeded"})"},
  };
  for (const Case& c : cases) {
    RecordingEvents events;
    emit_pet_asset_cache_progress(
        events, {"pet-1", "transition_video", "op-7", "walk_in", 42, c.stage, c.status});
    const std::string expected =
        R"({"petId":"pet-1","kind":"transition_video","operationId":"op-7","slot":"walk_in",)"
        R"("version":42,)" +
        c.tail;
    EXPECT_EQ(events.sent, (std::vector<Sent>{{"pet-assets://cache-progress", expected}}));
  }
}

TEST(CacheEvents, CacheChangeCarriesNullPreviousVersionAndBothPhases) {
  RecordingEvents events;
  CacheChange started{"pet-1",
                      "pose_image",
                      "sit",
                      "op-1",
                      std::nullopt,
                      2,
                      DownloadReason::ManifestCorrupt,
                      5,
                      5,
                      CacheChangePhase::DownloadStarted,
                      false};
  CacheChange published = started;
  published.previous_version = 1;
  published.reason = DownloadReason::VersionChanged;
  published.revision_after = 18446744073709551615ULL;
  published.phase = CacheChangePhase::Published;
  published.manifest_persisted = true;

  emit_pet_asset_cache_change(events, started);
  emit_pet_asset_cache_change(events, published);
  ASSERT_EQ(events.sent.size(), 2U);
  EXPECT_EQ(events.sent[0].event, "pet-assets://cache-change");
  EXPECT_EQ(events.sent[0].payload,
            R"({"petId":"pet-1","kind":"pose_image","slot":"sit","operationId":"op-1",)"
            R"("previousVersion":null,"version":2,"reason":"manifest_corrupt",)"
            R"("revisionBefore":5,"revisionAfter":5,"phase":"download_started",)"
            R"("manifestPersisted":false})");
  EXPECT_EQ(events.sent[1].payload,
            R"({"petId":"pet-1","kind":"pose_image","slot":"sit","operationId":"op-1",)"
            R"("previousVersion":1,"version":2,"reason":"version_changed",)"
            R"("revisionBefore":5,"revisionAfter":18446744073709551615,"phase":"published",)"
            R"("manifestPersisted":true})");
}

TEST(CacheEvents, UpdatedCarriesTheAccountOrNull) {
  RecordingEvents events;
  emit_pet_asset_cache_updated(events, {"uid-1", "pet-1", "transition_video", "op-2", 3});
  emit_pet_asset_cache_updated(events, {std::nullopt, "pet-1", "pose_image", "op-3", 1});
  EXPECT_EQ(events.sent, (std::vector<Sent>{
                             {"pet-assets://cache-updated",
                              R"({"accountUid":"uid-1","petId":"pet-1","kind":"transition_video",)"
                              R"("operationId":"op-2","revision":3})"},
                             {"pet-assets://cache-updated",
                              R"({"accountUid":null,"petId":"pet-1","kind":"pose_image",)"
                              R"("operationId":"op-3","revision":1})"},
                         }));
}

TEST(CacheEvents, ReasonTextsFollowTheContract) {
  const std::pair<DownloadReason, std::string_view> table[] = {
      {DownloadReason::FirstDownload, "first_download"},
      {DownloadReason::VersionChanged, "version_changed"},
      {DownloadReason::FileMissing, "file_missing"},
      {DownloadReason::FileEmpty, "file_empty"},
      {DownloadReason::ManifestMissing, "manifest_missing"},
      {DownloadReason::ManifestCorrupt, "manifest_corrupt"},
      {DownloadReason::ManifestUnreadable, "manifest_unreadable"},
      {DownloadReason::VersionUnrecorded, "version_unrecorded"},
      {DownloadReason::MediaErrorRepair, "media_error_repair"},
  };
  for (const auto& [reason, text] : table) {
    EXPECT_EQ(asset_cache_readiness::reason_text(reason), text);
  }
}

} // namespace
} // namespace zorlan::pet_assets
