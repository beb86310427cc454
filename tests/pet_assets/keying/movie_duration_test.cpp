/*
 * Checks the duration reader first against MP4 bytes assembled by hand, then against one real
 * clip. Each synthetic case joins boxes into a string, writes it to a temporary file and compares
 * the optional that comes back. A readable movie header gives its duration divided by its time
 * scale, so 1500 units at 600 per second are 2.5 seconds. Headers that are missing, broken or
 * marked as unknown must give nullopt, which stays distinct from a stated duration of zero.
 */
#include "iso_boxes.h"
#include "media_fixtures.h"
#include "pet_assets/keying/movie_duration.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::pet_assets::video_key {
namespace {

namespace fs = std::filesystem;
using test::big_endian;
using test::ftyp_box;
using test::iso_box;
using test::mvhd_box;

TEST(MovieDuration, ReadsTheMovieHeaderWhereverTheMovieBoxSits) {
  const std::string media = iso_box("mdat", std::string(1000, 'x'));
  const std::string header = mvhd_box(0, 600, 1500);
  // One case puts this track ahead of the movie header, so the reader has to step over a sibling
  // by its size instead of expecting the header as the first child.
  const std::string track = iso_box("trak", iso_box("tkhd", std::string(84, '\0')));
  // "mdat" with a 64-bit size, as encoders write large media.
  const std::string large_media =
      big_endian(1, 4) + "mdat" + big_endian(16 + 1000, 8) + std::string(1000, 'x');
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<double> seconds;
  };
  // A size field of 1 says that the real size follows the type in 8 bytes. That makes the large
  // media box 4 + 4 + 8 header bytes plus 1000 of media, the 1016 written above.
  const std::vector<Case> cases = {
      {"header first", ftyp_box() + iso_box("moov", header) + media, 2.5},
      {"header after the media", ftyp_box() + media + iso_box("moov", header), 2.5},
      {"64-bit media size", ftyp_box() + large_media + iso_box("moov", header), 2.5},
      {"version 1", ftyp_box() + iso_box("moov", mvhd_box(1, 90000, 900000)), 10.0},
      {"movie header after a track", ftyp_box() + iso_box("moov", track + header), 2.5},
      // A size of zero runs to the end of the file.
      {"movie box to the end", ftyp_box() + big_endian(0, 4) + "moov" + header, 2.5},
      // Old QuickTime movies open without a file-type box.
      {"no file type", iso_box("wide", "") + iso_box("moov", header), 2.5},
      {"zero length", ftyp_box() + iso_box("moov", mvhd_box(0, 600, 0)), 0.0},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path movie = dir / "movie.mp4";
    test::write_text(movie, c.bytes);
    EXPECT_EQ(movie_duration_seconds(movie), c.seconds);
  }
}

TEST(MovieDuration, StatesNothingForMissingOrBrokenHeaders) {
  const std::string header = mvhd_box(0, 600, 1500);
  // Dropping 8 bytes removes the size and type, which iso_box writes anew. The 12 bytes kept are
  // version and flags and two 4-byte times.
  std::string truncated_header = iso_box("mvhd", header.substr(8, 12)); // stops before the scale
  std::string version_2 = header;
  // The version byte comes straight after the 4-byte size and the 4-byte type.
  version_2[8] = 2;
  std::string runs_past_file = ftyp_box() + iso_box("moov", header);
  runs_past_file[ftyp_box().size() + 3] += 1; // the movie box claims one byte more
  const std::string many_boxes = [] {
    std::string bytes;
    for (int i = 0; i < 200; ++i) {
      bytes += iso_box("free", "");
    }
    return bytes;
  }();
  struct Case {
    std::string name;
    std::string bytes;
  };
  // In the case of a header past its parent, the movie box holds only the first 20 bytes of the
  // header box and the rest follows it in the file. The bytes are all there, so a check against
  // the end of the file alone would miss it.
  const std::vector<Case> cases = {
      {"empty file", ""},
      {"not a movie", "just some text, long enough to hold a box header"},
      {"no movie box", ftyp_box() + iso_box("mdat", "frames")},
      {"header outside the movie box", ftyp_box() + header},
      {"movie box without a header", ftyp_box() + iso_box("moov", iso_box("trak", ""))},
      {"unknown 32-bit duration", ftyp_box() + iso_box("moov", mvhd_box(0, 600, 0xFFFFFFFF))},
      {"unknown 64-bit duration",
       ftyp_box() + iso_box("moov", mvhd_box(1, 600, 0xFFFFFFFFFFFFFFFF))},
      {"zero time scale", ftyp_box() + iso_box("moov", mvhd_box(0, 0, 1500))},
      {"truncated header", ftyp_box() + iso_box("moov", truncated_header)},
      {"unknown header version", ftyp_box() + iso_box("moov", version_2)},
      {"box past the end of the file", runs_past_file},
      {"box smaller than its header", big_endian(4, 4) + "moov" + header},
      {"64-bit size smaller than its header",
       big_endian(1, 4) + "moov" + big_endian(8, 8) + header},
      {"header past its parent", iso_box("moov", header.substr(0, 20)) + header.substr(20)},
      {"too many boxes before the movie", many_boxes + iso_box("moov", header)},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path movie = dir / "movie.mp4";
    test::write_text(movie, c.bytes);
    EXPECT_EQ(movie_duration_seconds(movie), std::nullopt);
  }
  EXPECT_EQ(movie_duration_seconds(dir / "missing.mp4"), std::nullopt);
}

TEST(MovieDuration, ReadsWhatFfmpegWrites) {
  const std::optional<test::MediaTools> tools = test::find_media_tools();
  if (!tools) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  test::TempDir dir;
  const fs::path clip = dir / "green.mp4";
  test::make_green_clip(*tools, clip);
  const std::optional<double> seconds = movie_duration_seconds(clip);
  ASSERT_TRUE(seconds.has_value());
  // At 10 fps a frame lasts 0.1 seconds, so the tolerance is half a frame and a clip one frame too
  // long or short fails.
  EXPECT_NEAR(*seconds, 1.0, 0.05);
}

} // namespace
} // namespace zorlan::pet_assets::video_key
