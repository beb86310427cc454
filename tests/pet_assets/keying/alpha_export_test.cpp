#include "core/program_runner.h"
#include "media_fixtures.h"
#include "pet_assets/keying/alpha_export.h"
#include "pet_assets/keying/green_screen_key.h"
#include "pet_assets/keying/vp9_alpha_exporter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pet_assets::video_key {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers a fixed status, writing `bytes` first when told.
class ScriptedExporter final : public AlphaVideoExporter {
public:
  ScriptedExporter(AlphaExportResult result, std::optional<std::string> bytes)
      : result_(std::move(result)), bytes_(std::move(bytes)) {}
  AlphaExportResult export_with_alpha(const fs::path&, const fs::path& output,
                                      std::chrono::milliseconds) override {
    ++calls;
    if (bytes_) {
      test::write_text(output, *bytes_);
    }
    return result_;
  }
  int calls = 0;

private:
  AlphaExportResult result_;
  std::optional<std::string> bytes_;
};

TEST(ExportVideoWithAlpha, TurnsStatusesIntoErrorsAndChecksTheWrittenFile) {
  test::TempDir dir;
  const fs::path output = dir / "idle.mov.vp9-alpha.webm";
  struct Case {
    std::string name;
    AlphaExportResult result;
    std::optional<std::string> bytes;
    std::string error; // empty: success
  };
  const std::vector<Case> cases = {
      {"written", {}, "movie", ""},
      {"status with text",
       {AlphaExportStatus::timed_out, "VP9 alpha export timed out"},
       {},
       "VP9 alpha export timed out"},
      {"status without text",
       {AlphaExportStatus::export_failed, ""},
       {},
       "alpha exporter failed with status 4"},
      {"invalid text", {AlphaExportStatus::export_failed, "bad \xFF"}, {}, "bad \xEF\xBF\xBD"},
      {"nothing written",
       {},
       {},
       "alpha exporter did not create " + output.string() +
           ": No such file or directory (os error 2)"},
      {"empty movie", {}, "", "alpha exporter created an empty movie"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(output);
    ScriptedExporter exporter(c.result, c.bytes);
    const core::Status status = export_video_with_alpha(exporter, dir / "in.mov", output);
    EXPECT_EQ(status.ok() ? std::string() : status.error(), c.error);
  }

  ScriptedExporter never(AlphaExportResult{}, std::string("movie"));
  const core::Status bad_path = export_video_with_alpha(never, dir / "in\xFF.mov", output);
  ASSERT_FALSE(bad_path.ok());
  EXPECT_EQ(bad_path.error(),
            "invalid alpha export source path: " + (dir / "in\xEF\xBF\xBD.mov").string());
  EXPECT_EQ(never.calls, 0);
}

TEST(PixelFormats, AlphaFormatsAreRecognised) {
  for (const char* name :
       {"yuva444p10le", "yuva420p", "rgba", "bgra", "argb", "gbrap12le", "ya8"}) {
    EXPECT_TRUE(pixel_format_has_alpha(name)) << name;
  }
  for (const char* name : {"yuv420p", "yuv444p12le", "rgb24", "gbrp", "gray", "nv12", ""}) {
    EXPECT_FALSE(pixel_format_has_alpha(name)) << name;
  }
}

class Vp9ExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    tools_ = test::find_media_tools();
    if (!tools_) {
      GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
  }

  std::optional<test::MediaTools> tools_;
  test::TempDir dir_;
  Vp9AlphaExporter exporter_{ProgramSearch::from_process()};
};

TEST_F(Vp9ExportTest, KeyedFramesBecomeVp9WithAlphaInWebm) {
  // The keying's first stage, as the keying runs it, gives the intermediate.
  const fs::path clip = dir_ / "clip.mp4";
  test::make_green_clip(*tools_, clip);
  const fs::path prores = dir_ / "clip.prores.mov";
  const core::ProgramResult keyed = core::run_command_with_timeout(
      {tools_->ffmpeg,
       {"-hide_banner", "-nostdin", "-v", "error", "-y", "-i", clip.native(), "-vf",
        std::string(kKeyFilter), "-an", "-c:v", "prores_ks", "-profile:v", "4", "-pix_fmt",
        "yuva444p10le", prores.native()}});
  ASSERT_TRUE(keyed.ok()) << keyed.message;
  const std::string keyed_alpha = test::first_frame_alpha(*tools_, prores, false);

  const fs::path output = dir_ / "clip.webm";
  const AlphaExportResult result = exporter_.export_with_alpha(prores, output, 60s);
  ASSERT_EQ(result.status, AlphaExportStatus::ok) << result.error;
  EXPECT_FALSE(fs::exists(dir_ / "clip.webm.probe"));

  const std::string alpha = test::first_frame_alpha(*tools_, output, true);
  ASSERT_EQ(alpha.size(), keyed_alpha.size());
  ASSERT_EQ(alpha.size(), static_cast<std::size_t>(test::kClipWidth * test::kClipHeight));
  // Lossy, but every alpha value stays near the keyed one.
  int worst = 0;
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<unsigned char>(alpha[i]) -
                                     static_cast<unsigned char>(keyed_alpha[i])));
  }
  EXPECT_LE(worst, 48);
  EXPECT_EQ(static_cast<unsigned char>(alpha[0]), 0);
  EXPECT_EQ(static_cast<unsigned char>(alpha[24 * test::kClipWidth + 32]), 255);
}

TEST_F(Vp9ExportTest, ASourceWithoutAlphaGivesTheNoAlphaStatus) {
  const fs::path opaque = dir_ / "opaque.prores.mov";
  test::make_opaque_prores(*tools_, opaque);
  const AlphaExportResult result = exporter_.export_with_alpha(opaque, dir_ / "out.webm", 60s);
  EXPECT_EQ(result.status, AlphaExportStatus::source_without_alpha);
  EXPECT_EQ(result.error, "ProRes intermediate does not contain an alpha channel");
  EXPECT_FALSE(fs::exists(dir_ / "out.webm"));
}

TEST(Vp9Export, AnExportWithoutItsProgramsIsUnsupported) {
  test::TempDir dir;
  Vp9AlphaExporter nowhere({std::nullopt, std::nullopt});
  const AlphaExportResult result = nowhere.export_with_alpha(dir / "a.mov", dir / "b.webm", 1s);
  EXPECT_EQ(result.status, AlphaExportStatus::unsupported);
  EXPECT_EQ(result.error, "VP9-with-alpha export is not available: ffmpeg not found");
}

} // namespace
} // namespace zorlan::pet_assets::video_key
