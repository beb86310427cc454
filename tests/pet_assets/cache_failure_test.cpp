#include "core/json.h"
#include "pet_assets/cache_failure.h"

#include <gtest/gtest.h>
#include <string>

namespace zorlan::pet_assets {
namespace {

using Stage = PetAssetCacheFailureStage;
using Code = PetAssetCacheFailureCode;

TEST(PetAssetCacheCommandError, WithoutDiagnosticIsExactlyThreeKeys) {
  struct Case {
    PetAssetCacheCommandError error;
    std::string json;
  };
  const Case cases[] = {
      {PetAssetCacheCommandError::make(Stage::Download, Code::Http,
                                       "Failed to download cloud asset (404 Not Found)"),
       R"json({"stage":"download","code":"http","message":"Failed to download cloud asset (404 Not Found)"})json"},
      {PetAssetCacheCommandError::make(Stage::Download, Code::Network, "timed out"),
       R"({"stage":"download","code":"network","message":"timed out"})"},
      {PetAssetCacheCommandError::make(Stage::Process, Code::Keying, "Green-screen removal failed"),
       R"({"stage":"process","code":"keying","message":"Green-screen removal failed"})"},
      {PetAssetCacheCommandError::make(Stage::Publish, Code::InvalidMetadata,
                                       "Invalid cache asset identity"),
       R"({"stage":"publish","code":"invalid_metadata","message":"Invalid cache asset identity"})"},
      {PetAssetCacheCommandError::account_changed(
           "Pet cache account changed before the operation completed."),
       R"({"stage":"publish","code":"account_changed","message":"Pet cache account changed before the operation completed."})"},
      {PetAssetCacheCommandError::publish_filesystem("disk \"full\"\n"),
       R"({"stage":"publish","code":"filesystem","message":"disk \"full\"\n"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_json(c.error), c.json);
  }
}

TEST(PetAssetCacheCommandError, DiagnosticComesFourthAsAnObject) {
  PetAssetCacheCommandError error = PetAssetCacheCommandError::make(
      Stage::Process, Code::Keying, "Green-screen removal failed: ffmpeg exited with 1");
  error.ffmpeg_failure_json =
      R"({"exit_reason":"nonzero_exit","exit_code":1,"elapsed_ms":12,"last_frame":null,)"
      R"("last_media_time_ms":null,"last_speed":null,"stderr_category":"other"})";

  const std::string json = to_json(error);
  auto parsed = core::json::parse(json);
  ASSERT_TRUE(parsed.ok()) << json;
  const core::json::Object& members = parsed->as_object();
  ASSERT_EQ(members.size(), 4U);
  EXPECT_EQ(members[0].key, "stage");
  EXPECT_EQ(members[1].key, "code");
  EXPECT_EQ(members[2].key, "message");
  EXPECT_EQ(members[3].key, "ffmpegFailure");
  ASSERT_TRUE(members[3].value.is_object());
  EXPECT_EQ(members[3].value.find("exit_reason")->as_string(), "nonzero_exit");
  EXPECT_EQ(json, R"({"stage":"process","code":"keying",)"
                  R"("message":"Green-screen removal failed: ffmpeg exited with 1",)"
                  R"("ffmpegFailure":)" +
                      *error.ffmpeg_failure_json + "}");
}

} // namespace
} // namespace zorlan::pet_assets
