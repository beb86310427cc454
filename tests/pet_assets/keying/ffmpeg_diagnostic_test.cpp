/*
 * Feeds hand-written ffmpeg output to the diagnostic capture and compares the fields it derives:
 * exit code, elapsed milliseconds, last frame, media time, speed and error category. Text cases go
 * through one helper that holds the exit status fixed, so a table row differs in its bytes alone;
 * exit codes and durations are checked with direct calls. The last tests take smaller pieces: how
 * a value is cut out after its key, and how present and absent values look in JSON. The tests
 * share no state.
 */
#include "core/json_writer.h"
#include "pet_assets/keying/ffmpeg_diagnostic.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::pet_assets::video_key {
namespace {

using namespace std::chrono_literals;
using std::nullopt;

// Fixes the reason, exit code 1 and zero elapsed time, so results depend on the bytes alone; the
// JSON test relies on these values too.
FfmpegFailureDiagnostic from_stderr(std::string_view bytes) {
  return FfmpegFailureDiagnostic::capture(FfmpegExitReason::nonzero_exit,
                                          core::ExitStatus{core::ExitStatus::Kind::exited, 1}, 0ns,
                                          bytes);
}

TEST(FfmpegDiagnostic, ReadsCategoryAndLastProgressFromStandardError) {
  const std::string progress = "frame=  240 fps= 30 q=-1.0 size=    512kB time=00:00:08.00 "
                               "bitrate= 524.3kbits/s speed=1.02x";
  // The phrase and its newline take 18 bytes and 100,000 more follow, so it lies far outside the
  // examined tail and must not yield permission_denied.
  std::string long_stderr = "Permission denied\n" + std::string(100'000, 'z');
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::uint64_t> frame;
    std::optional<std::uint64_t> time_ms;
    std::optional<double> speed;
    std::optional<std::string> category;
  };
  // Blank text gives no category, while text that matches no rule gives "other". In "rule order"
  // the disk message comes first yet permission_denied wins, so rule order decides, and letter
  // case does not matter. Times become milliseconds: 01:02:03.5 is 3600 + 120 + 3.5 seconds, hence
  // 3,723,500, and 1.2346 seconds rounds to 1235. A malformed field is dropped alone: the frame
  // survives beside a bad time or speed. The largest frame is 2^53 - 1.
  const std::vector<Case> cases = {
      {"empty", "", nullopt, nullopt, nullopt, nullopt},
      {"blank lines", "\n \r\n\t\n", nullopt, nullopt, nullopt, nullopt},
      {"progress", progress + "\n", 240, 8000, 1.02, "other"},
      {"rule order", "No space left on device\nPERMISSION DENIED\n", nullopt, nullopt, nullopt,
       "permission_denied"},
      {"disk full", "av_interleaved_write_frame(): No space left on device", nullopt, nullopt,
       nullopt, "disk_full"},
      {"memory", "Cannot allocate memory", nullopt, nullopt, nullopt, "out_of_memory"},
      {"memory 2", "x: out of memory", nullopt, nullopt, nullopt, "out_of_memory"},
      {"input", "in.mp4: Invalid data found when processing input\n", nullopt, nullopt, nullopt,
       "invalid_input"},
      {"encoder", "Unknown encoder 'prores_ks'", nullopt, nullopt, nullopt, "codec_unavailable"},
      {"decoder", "Decoder not found", nullopt, nullopt, nullopt, "codec_unavailable"},
      // Only the last 32768 bytes are examined.
      {"head cut off", long_stderr, nullopt, nullopt, nullopt, "other"},
      // Progress rewritten with carriage returns, then an error line: the last progress counts.
      {"last of several",
       "frame=   10 time=00:00:00.40 speed=0.5x\rframe=   20 time=00:00:00.80 speed=0.75x\r"
       "Error while filtering: Cannot allocate memory\n",
       20, 800, 0.75, "out_of_memory"},
      {"hours and halves", "frame=+7 time=01:02:03.5 speed=  3x", 7, 3'723'500, 3.0, "other"},
      {"rounding", "frame=1 time=00:00:01.2346 speed=0x", 1, 1235, 0.0, "other"},
      {"unknowns", "frame=N/A time=N/A speed=N/A", nullopt, nullopt, nullopt, "other"},
      {"negative time", "frame=1 time=-00:00:00.04 speed=2", 1, nullopt, nullopt, "other"},
      {"minutes above 59", "frame=1 time=00:60:00.00", 1, nullopt, nullopt, "other"},
      {"seconds at 60", "frame=1 time=00:00:60", 1, nullopt, nullopt, "other"},
      {"four parts", "frame=1 time=1:2:3:4", 1, nullopt, nullopt, "other"},
      {"negative speed", "frame=1 speed=-1x", 1, nullopt, nullopt, "other"},
      {"largest frame", "frame=9007199254740991", 9'007'199'254'740'991ULL, nullopt, nullopt,
       "other"},
      {"frame above the limit", "frame=9007199254740992", nullopt, nullopt, nullopt, "other"},
      {"frame overflows", "frame=99999999999999999999", nullopt, nullopt, nullopt, "other"},
      {"time above the limit", "frame=1 time=2502000000000:00:00", 1, nullopt, nullopt, "other"},
      // The line must start with "frame=" once trimmed.
      {"not a progress line", "  x frame=5 time=00:00:01.00\n", nullopt, nullopt, nullopt, "other"},
      {"trimmed",
       "  \xC2\xA0"
       "frame=5 time=00:00:01.00  \n",
       5, 1000, nullopt, "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FfmpegFailureDiagnostic d = from_stderr(c.bytes);
    EXPECT_EQ(d.last_frame, c.frame);
    EXPECT_EQ(d.last_media_time_ms, c.time_ms);
    EXPECT_EQ(d.last_speed, c.speed);
    EXPECT_EQ(d.stderr_category, c.category);
  }
}

TEST(FfmpegDiagnostic, ExitCodeOnlyForANormalExitAndElapsedInWholeMilliseconds) {
  using Kind = core::ExitStatus::Kind;
  // 1,999,999 microseconds are 1999.999 ms; the fraction is cut off, not rounded.
  const auto exited = FfmpegFailureDiagnostic::capture(
      FfmpegExitReason::nonzero_exit, core::ExitStatus{Kind::exited, 255}, 1999999us, "");
  EXPECT_EQ(exited.exit_code, 255);
  EXPECT_EQ(exited.elapsed_ms, 1999u);

  // A signal number is no exit code, so the 9 must not show up as one.
  const auto killed = FfmpegFailureDiagnostic::capture(
      FfmpegExitReason::timed_out, core::ExitStatus{Kind::signaled, 9}, 120s, "frame=1\n");
  EXPECT_EQ(killed.exit_code, nullopt);
  EXPECT_EQ(killed.elapsed_ms, 120000u);

  // The largest count, 9,223,372,036,854,775,807 ns, divided by 1,000,000 gives the expected
  // value.
  const auto none = FfmpegFailureDiagnostic::capture(FfmpegExitReason::spawn_failed, nullopt,
                                                     std::chrono::nanoseconds::max(), "");
  EXPECT_EQ(none.exit_code, nullopt);
  EXPECT_EQ(none.elapsed_ms, 9'223'372'036'854u); // well below the cap, kept as it is
}

TEST(FfmpegDiagnostic, CutThroughACharacterGivesOneReplacementAtTheStart) {
  // "é" is two bytes and the tail starts at its second one: the line then begins with U+FFFD,
  // so it is no progress line; dropping the stray byte instead would make it one.
  const std::string bytes = "\xC3\xA9"
                            "frame=3\n" +
                            std::string(kExaminedStderrBytes - 9, '\n');
  // Two bytes of "é", eight of the frame line and the limit minus nine newlines come to one byte
  // over the limit, so exactly the first byte is cut.
  ASSERT_EQ(bytes.size(), kExaminedStderrBytes + 1);
  EXPECT_EQ(from_stderr(bytes).last_frame, nullopt);
  // Exactly the limit: nothing is cut, yet the stray byte still spoils the line. Without it, the
  // next check finds frame 3.
  EXPECT_EQ(from_stderr(bytes.substr(1)).last_frame, nullopt);
  EXPECT_EQ(from_stderr(bytes.substr(2)).last_frame, 3u);
}

TEST(FfmpegDiagnostic, StatTakesTheRunAfterTheFirstKey) {
  EXPECT_EQ(stat("frame=  120 fps=30", "frame="), "120");
  EXPECT_EQ(stat("frame=1 frame=2", "frame="), "1");
  EXPECT_EQ(stat("fps=30", "frame="), nullopt);
  EXPECT_EQ(stat("frame=   ", "frame="), nullopt);
  // U+2003 surrounds the value, so Unicode blanks count both as padding and as its end. The
  // literal is split because the hex escape would otherwise take the 2 as another digit.
  EXPECT_EQ(stat("speed=\xE2\x80\x83"
                 "2x\xE2\x80\x83"
                 "more",
                 "speed="),
            "2x");
}

TEST(FfmpegDiagnostic, JsonHasTheSevenSnakeCaseKeysInOrder) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  write_json(writer, from_stderr("frame=  240 time=00:00:08.00 speed=1.02x\n"));
  EXPECT_EQ(out, R"({"exit_reason":"nonzero_exit","exit_code":1,"elapsed_ms":0,"last_frame":240,)"
                 R"("last_media_time_ms":8000,"last_speed":1.02,"stderr_category":"other"})");

  // Emptied so that the second object is compared alone.
  out.clear();
  core::json::Writer second(out, core::json::Style::Compact);
  write_json(second,
             FfmpegFailureDiagnostic::capture(FfmpegExitReason::not_found, nullopt, 0ns, ""));
  EXPECT_EQ(out, R"({"exit_reason":"not_found","exit_code":null,"elapsed_ms":0,"last_frame":null,)"
                 R"("last_media_time_ms":null,"last_speed":null,"stderr_category":null})");
}

} // namespace
} // namespace zorlan::pet_assets::video_key
