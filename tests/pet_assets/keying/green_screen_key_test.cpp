/*
 * Runs the green-screen keying from input check to published movie, mostly against a shell script
 * that stands in for ffmpeg, and checks the messages, the diagnostic and what is left on disk. The
 * fixture writes a minimal MP4 signature as input and points the program search at its own app
 * folder; a test then installs a script there, adjusts the settings if needed and calls the
 * keying. An older output must survive a failed run, and the run's own temporaries must go. Two
 * tests need a real ffmpeg and skip themselves without one.
 */
#include "core/executor.h"
#include "core/files.h"
#include "iso_boxes.h"
#include "media_fixtures.h"
#include "pet_assets/keying/green_screen_key.h"
#include "pet_assets/keying/keying_pool.h"
#include "pet_assets/keying/webm_alpha.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pet_assets::video_key {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// A fake ffmpeg beside a fake executable, a downloaded input and the asset folder.
class KeyingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The input must pass the signature check or ffmpeg is not started. The s suffix keeps the
    // zero bytes, where a plain literal would end at the first one.
    test::write_text(input_, "\0\0\0\x18"
                             "ftypisom\0\0\0\0 green frames"s);
    // The first entry is the executable whose folder is searched; with no search path as the
    // second, an ffmpeg installed on the machine is not picked up.
    settings_.search = {dir_ / "app/corvelle", std::nullopt};
    settings_.time_limit = KeyingTimeLimit::fixed(20s);
  }

  // Installs the script next to the fake executable and returns its path. The path is the same
  // each time, so a later call replaces the earlier script; the owner's execute bit is needed for
  // it to start.
  fs::path fake_ffmpeg(const std::string& body) {
    const fs::path path = dir_ / "app/ffmpeg";
    test::write_text(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // Records its arguments one per line and writes `movie`'s bytes (or a text) as its output.
  fs::path recording_ffmpeg(const std::optional<fs::path>& movie = std::nullopt) {
    const std::string write = movie ? "cp \"" + movie->string() + "\" \"$last\""
                                    : std::string("printf 'not a movie' > \"$last\"");
    // After the loop $last holds the final argument, which is the output path in the keying
    // command. The log is appended to, so the arguments of repeated runs pile up; if it is absent,
    // this script was not started.
    return fake_ffmpeg("for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + args_file().string() +
                       "\"; last=\"$a\"; done\n" + write);
  }

  core::Status key() {
    return key_green_screen_with_diagnostics(input_, output_, diag_, settings_);
  }

  fs::path args_file() const { return dir_ / "ffmpeg-args.txt"; }
  // Sits beside the output, so runs for other outputs in the same folder share it.
  fs::path keying_folder() const { return output_.parent_path() / ".keying"; }

  // Declared first because the initializers of the paths below use it, and members are initialized
  // in declaration order.
  test::TempDir dir_;
  fs::path input_ = dir_ / "pets/p1/keyed-videos/idle.greenscreen.mp4";
  fs::path output_ = dir_ / "pets/p1/keyed-videos/idle.mov";
  KeyingSettings settings_;
  std::optional<FfmpegFailureDiagnostic> diag_;
};

TEST_F(KeyingTest, RunsFfmpegWithTheFixedSafeCommandAndChecksWhatItWrote) {
  recording_ffmpeg();
  test::write_text(output_, "older movie");
  // A leftover diagnostic is planted so that the check below shows the run clears it.
  diag_ = FfmpegFailureDiagnostic{};

  const core::Status status = key();
  const std::string temp = (keying_folder() / "idle.mov.vp9-alpha.webm").string();
  // The last argument is a temporary file, not the output, so ffmpeg's result can be checked
  // before it replaces the older movie.
  EXPECT_EQ(test::read_text(args_file()),
            "-hide_banner\n-nostdin\n-y\n-protocol_whitelist\nfile\n-f\nmp4\n-i\n" +
                input_.string() + "\n-vf\n" + std::string(kKeyFilter) +
                "\n-an\n-c:v\nlibvpx-vp9\n-pix_fmt\nyuva420p\n-b:v\n0\n-crf\n30\n-deadline\ngood\n"
                "-cpu-used\n4\n-row-mt\n1\n-f\nwebm\n" +
                temp + "\n");
  // What ffmpeg wrote is no WebM, so it is not published.
  ASSERT_FALSE(status.ok());
  // The script ends with exit code 0, so this failure comes from the check after the run and
  // carries no ffmpeg diagnostic.
  EXPECT_EQ(status.error(), "keyed movie is not a readable WebM: not a WebM file: no EBML header");
  EXPECT_EQ(diag_, std::nullopt);
  EXPECT_EQ(test::read_text(output_), "older movie");
  EXPECT_FALSE(fs::exists(keying_folder()));
  EXPECT_TRUE(fs::exists(input_)); // the callers remove it
}

TEST_F(KeyingTest, MoviesWithoutAlphaAreNeverPublished) {
  const std::optional<test::MediaTools> tools = test::find_media_tools();
  if (!tools) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  struct Case {
    std::string encoder;
    std::string pix_fmt;
    std::string error;
  };
  // One movie is VP9 without alpha, the other VP8 encoded with alpha, so each fails a different
  // check.
  const std::vector<Case> cases = {
      {"libvpx-vp9", "yuv420p", "keyed movie does not contain an alpha channel"},
      {"libvpx", "yuva420p", "keyed movie is not VP9 but V_VP8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder + " " + c.pix_fmt);
    const fs::path movie = dir_ / "written.webm";
    test::make_webm(*tools, movie, c.encoder, c.pix_fmt);
    // The script copies a real movie to the requested output, so ffmpeg seems to succeed and its
    // content is what stops publishing.
    recording_ffmpeg(movie);
    test::write_text(output_, "older movie");

    const core::Status status = key();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.error);
    EXPECT_EQ(diag_, std::nullopt);
    EXPECT_EQ(test::read_text(output_), "older movie");
    EXPECT_FALSE(fs::exists(keying_folder()));
  }
}

TEST_F(KeyingTest, StaleTemporariesAreRemovedBeforeFfmpegStarts) {
  // Fails, noting whether the file it is to write was already there.
  const fs::path seen = dir_ / "stale-seen";
  // The script looks for its output path before anything is written there; a file in that place
  // would create the marker. Exit 1 then makes the run fail, so cleanup after a failure is covered
  // too.
  fake_ffmpeg("for a in \"$@\"; do last=\"$a\"; done\n[ -e \"$last\" ] && printf yes > \"" +
              seen.string() + "\"\nexit 1");
  test::write_text(keying_folder() / "idle.mov.vp9-alpha.webm", "stale");
  test::write_text(keying_folder() / "idle.mov.prores.mov", "left by an older version");

  ASSERT_FALSE(key().ok());
  EXPECT_FALSE(fs::exists(seen));
  // Both are gone, or the folder would have stayed.
  EXPECT_FALSE(fs::exists(keying_folder()));
}

TEST_F(KeyingTest, AnotherRunsTemporariesKeepTheSharedFolder) {
  recording_ffmpeg();
  // Named for walk.mov, so the run for idle.mov must remove its own temporaries and leave both
  // this file and the folder.
  test::write_text(keying_folder() / "walk.mov.vp9-alpha.webm", "another run at work");
  ASSERT_FALSE(key().ok());
  EXPECT_TRUE(fs::exists(keying_folder() / "walk.mov.vp9-alpha.webm"));
  EXPECT_FALSE(fs::exists(keying_folder() / "idle.mov.vp9-alpha.webm"));
}

TEST_F(KeyingTest, ALinkPlantedForTheKeyingFolderIsRefusedBeforeFfmpegStarts) {
  recording_ffmpeg();
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  // The parent folder exists already because SetUp wrote the input there.
  fs::create_symlink(outside, keying_folder());

  const core::Status status = key();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "failed to create keying temp directory " + keying_folder().string() +
                                ": " + keying_folder().string() + " is a link, not a folder");
  EXPECT_FALSE(fs::exists(args_file())) << "ffmpeg never ran";
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(KeyingTest, FfmpegFailuresCarryTheirMessageAndDiagnosticAndLeaveTheOutputAlone) {
  struct Case {
    std::string name;
    std::string body;
    std::chrono::milliseconds limit;
    std::string message_after_path; // after "ProRes keying failed: "
    FfmpegExitReason reason;
    std::optional<std::int32_t> exit_code;
  };
  const std::string crlf_lines =
      "i=1\nwhile [ $i -le 20 ]; do printf 'line %d\\r\\n' $i >&2; i=$((i+1)); done\nexit 3";
  // The hanging case has to stay last, because the checks after the loop read the diagnostic it
  // left. {ffmpeg} marks the place of the script's path, which is known only at run time.
  const std::vector<Case> cases = {
      {"exit 1, silent", "exit 1", 20s, "ffmpeg exit code 1: ", FfmpegExitReason::nonzero_exit, 1},
      {"20 CRLF lines", crlf_lines, 20s,
       "ffmpeg exit code 3: line 13\nline 14\nline 15\nline 16\nline 17\nline 18\nline 19\n"
       "line 20",
       FfmpegExitReason::nonzero_exit, 3},
      {"hangs", "echo 'frame=   12 time=00:00:00.48 speed=0.9x' >&2\necho 'stuck' >&2\nsleep 60",
       200ms,
       "ffmpeg failed ({ffmpeg}): timed out after 200 ms: frame=   12 "
       "time=00:00:00.48 speed=0.9x\nstuck",
       FfmpegExitReason::timed_out, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path ffmpeg = fake_ffmpeg(c.body);
    test::write_text(output_, "older movie");
    settings_.time_limit = KeyingTimeLimit::fixed(c.limit);

    const core::Status status = key();
    ASSERT_FALSE(status.ok());
    std::string expected = "ProRes keying failed: " + c.message_after_path;
    if (const std::size_t at = expected.find("{ffmpeg}"); at != std::string::npos) {
      expected.replace(at, 8, ffmpeg.string());
    }
    EXPECT_EQ(status.error(), expected);
    EXPECT_EQ(status.error().find('\r'), std::string::npos);
    ASSERT_TRUE(diag_.has_value());
    EXPECT_EQ(diag_->exit_reason, c.reason);
    EXPECT_EQ(diag_->exit_code, c.exit_code);
    EXPECT_EQ(test::read_text(output_), "older movie");
    EXPECT_FALSE(fs::exists(keying_folder()));
  }
  // The hanging run's progress reached the diagnostic; its run lasted at least the limit.
  EXPECT_EQ(diag_->last_frame, 12u);
  EXPECT_EQ(diag_->last_media_time_ms, 480u);
  EXPECT_GE(diag_->elapsed_ms, 200u);
}

TEST_F(KeyingTest, TheTimeLimitFollowsTheLengthTheInputsHeaderStates) {
  // exec replaces the shell with sleep, so stopping the process leaves no child behind.
  const fs::path ffmpeg = fake_ffmpeg("exec sleep 60");
  // 100 ms per second of clip, at least 100 ms and at most 500 ms: three seconds give 300 ms,
  // while an hour would give 360,000 ms and is capped.
  settings_.time_limit = {100ms, 100ms, 500ms};
  // A time scale of 1000 makes the duration count milliseconds. The moov box follows the media
  // data, so the header must be found behind it.
  const auto movie_of = [](std::uint64_t milliseconds) {
    return test::ftyp_box() + test::iso_box("mdat", "frames") +
           test::iso_box("moov", test::mvhd_box(0, 1000, milliseconds));
  };
  struct Case {
    std::string name;
    std::string input;
    std::string limit_ms;
  };
  const std::vector<Case> cases = {
      {"three seconds", movie_of(3000), "300"},
      {"no movie header: the floor",
       "\0\0\0\x18"
       "ftypisom\0\0\0\0 green frames"s,
       "100"},
      {"an hour: the cap", movie_of(3'600'000), "500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(input_, c.input);
    const core::Status status = key();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "ProRes keying failed: ffmpeg failed (" + ffmpeg.string() +
                                  "): timed out after " + c.limit_ms + " ms");
    ASSERT_TRUE(diag_.has_value());
    EXPECT_EQ(diag_->exit_reason, FfmpegExitReason::timed_out);
  }
}

TEST_F(KeyingTest, NoFfmpegAnywhereFailsWithTheInstallHintAndLeavesNoTemporaries) {
  // No script is installed and nothing is put in the bin folder, so both places come up empty.
  settings_.search = {dir_ / "app/corvelle", (dir_ / "bin").string()};
  const core::Status status = key();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kFfmpegNotFound);
  // Comparing the literal as well pins the wording, which a check against the constant alone would
  // let change unnoticed.
  EXPECT_EQ(status.error(),
            "ffmpeg not found: no bundled sidecar next to the app, and no ffmpeg on the system "
            "PATH. In dev, make sure ffmpeg is on PATH; release builds should bundle the "
            "binaries/ffmpeg sidecar.");
  ASSERT_TRUE(diag_.has_value());
  // Whole records are compared, so the elapsed time must be exactly zero when no program ran.
  EXPECT_EQ(*diag_,
            FfmpegFailureDiagnostic::capture(FfmpegExitReason::not_found, std::nullopt, 0ns, ""));
  EXPECT_FALSE(fs::exists(keying_folder()));
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(KeyingTest, AnInputThatIsNoMovieNeverReachesFfmpeg) {
  recording_ffmpeg();
  // A playlist under an .mp4 name: ffmpeg could follow the address in it, so the content has to be
  // checked before the program starts.
  test::write_text(input_, "#EXTM3U\n#EXTINF:1,\nhttp://example.invalid/a.ts\n");
  const core::Status status = key();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "input is not an MP4 or QuickTime movie: " + input_.string());
  EXPECT_EQ(diag_, std::nullopt);
  EXPECT_FALSE(fs::exists(args_file()));
  EXPECT_FALSE(fs::exists(keying_folder()));
}

TEST_F(KeyingTest, PathsWithoutAFileNameOrParentAreRefusedFirst) {
  recording_ffmpeg();
  struct Case {
    fs::path input;
    fs::path output;
    std::string message;
  };
  // The bytes FF and FE cannot occur in UTF-8; in the output message the bad byte appears as
  // U+FFFD. A trailing slash leaves the file name empty, and a bare idle.mov has an empty parent
  // path.
  const std::vector<Case> cases = {
      {dir_ / "in\xFF.mp4", output_, "invalid input path"},
      {input_, dir_ / "out/", "invalid output file name: " + (dir_ / "out/").string()},
      {input_, dir_ / "bad\xFE.mov",
       "invalid output file name: " + (dir_ / "bad\xEF\xBF\xBD.mov").string()},
      {input_, "idle.mov", "output has no parent directory: idle.mov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const core::Status status =
        key_green_screen_with_diagnostics(c.input, c.output, diag_, settings_);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.message);
    EXPECT_EQ(diag_, std::nullopt);
  }
  EXPECT_FALSE(fs::exists(args_file()));
}

TEST_F(KeyingTest, TheKeyerRunsOnlyOnItsPool) {
  core::ManualExecutor pool;
  settings_.search = {std::nullopt, std::nullopt};
  GreenScreenKeyer keyer(pool, settings_);
  std::vector<KeyingOutcome> outcomes;
  keyer.key(input_, output_,
            [&](KeyingOutcome outcome) { outcomes.push_back(std::move(outcome)); });

  // The executor holds the task until run_all, so an outcome at this point would mean work done
  // inside the call to key.
  EXPECT_TRUE(outcomes.empty());
  ASSERT_EQ(pool.run_all(), 1u);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_FALSE(outcomes[0].status.ok());
  EXPECT_EQ(outcomes[0].status.error(), kFfmpegNotFound);
  ASSERT_TRUE(outcomes[0].diagnostic.has_value());
  EXPECT_EQ(outcomes[0].diagnostic->exit_reason, FfmpegExitReason::not_found);
}

// The whole run with the installed ffmpeg: the green is gone, the box stays.
TEST(KeyingWithFfmpeg, CornersBecomeTransparentAndTheBoxStaysOpaque) {
  const std::optional<test::MediaTools> tools = test::find_media_tools();
  if (!tools) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  test::TempDir dir;
  const fs::path input = dir / "keyed-videos/idle.greenscreen.mp4";
  fs::create_directories(input.parent_path());
  test::make_green_clip(*tools, input);
  const fs::path output = dir / "keyed-videos/idle.mov";
  test::write_text(output, "older movie");

  std::optional<FfmpegFailureDiagnostic> diagnostic;
  const core::Status status = key_green_screen_with_diagnostics(input, output, diagnostic);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(diagnostic, std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "keyed-videos/.keying"));
  EXPECT_TRUE(fs::exists(input));
  // The published name stays "{slot}.mov"; the content is WebM with a VP9 track with alpha.
  const core::Result<WebmVideoTrack> track = read_first_video_track(output);
  ASSERT_TRUE(track.ok()) << track.error();
  EXPECT_EQ(*track, (WebmVideoTrack{"V_VP9", 1}));

  const std::string alpha = test::first_frame_alpha(*tools, output, true);
  // One byte per pixel, row by row. A failed extraction gives an empty string and has to stop the
  // test here, before the lookups below index into it.
  ASSERT_EQ(alpha.size(), static_cast<std::size_t>(test::kClipWidth * test::kClipHeight));
  const auto at = [&](int x, int y) {
    // char may be signed, and 255 would then read as -1.
    return static_cast<unsigned char>(alpha[static_cast<std::size_t>(y * test::kClipWidth + x)]);
  };
  // The four corners and one point on either side of the box, which covers x 16 to 47 and y 12 to
  // 35. Lossy compression calls for a tolerance instead of an exact 0.
  for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}, {4, 24}, {58, 24}}) {
    EXPECT_LE(at(x, y), 8) << x << "," << y;
  }
  // The range stays 4 pixels inside the box on each side, x 20 to 43 and y 16 to 31, because
  // keying and compression can soften the edges.
  for (int y = 16; y < 32; ++y) {
    for (int x = 20; x < 44; ++x) {
      EXPECT_GE(at(x, y), 247) << x << "," << y;
    }
  }
}

} // namespace
} // namespace zorlan::pet_assets::video_key
