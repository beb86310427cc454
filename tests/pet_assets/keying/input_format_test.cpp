/*
 * Checks that a file's first bytes, not its name, choose the ffmpeg demuxer, first on byte strings
 * and then on files, where a refusal or a read error must name the path.
 */
#include "pet_assets/keying/input_format.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pet_assets::video_key {
namespace {

using namespace std::string_literals;

TEST(InputFormat, TheDemuxerFollowsTheFileSignature) {
  struct Case {
    std::string head;
    std::optional<std::string_view> demuxer;
  };
  // The brand after ftyp separates the two: "qt  " gives mov, isom and mp42 give mp4. Files that
  // open with a wide or moov box and no ftyp count as mov. The last row ends before its brand, so
  // nothing is chosen.
  const std::vector<Case> cases = {
      {"\0\0\0\x20"
       "ftypisom\0\0\x02\0"s,
       "mp4"},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0"s,
       "mp4"},
      {"\0\0\0\x14"
       "ftypqt  \0\0\0\0"s,
       "mov"},
      {"\0\0\0\x08"
       "wide\0\0\0\0"s,
       "mov"},
      {"\0\0\x01\0"
       "moov\0\0\0\0"s,
       "mov"},
      // A playlist, a concatenation script, a WebM file, a truncated file.
      {"#EXTM3U\n#EXT-X-VERSION:3\n"s, std::nullopt},
      {"ffconcat version 1.0\n"s, std::nullopt},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81"s, std::nullopt},
      {"\0\0\0\x20"
       "ftyp"s,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(demuxer_for_signature(c.head), c.demuxer);
  }
}

TEST(InputFormat, FilesAreReadOrRefusedWithTheirPath) {
  test::TempDir dir;
  test::write_text(dir / "clip.greenscreen.mp4", "\0\0\0\x18"
                                                 "ftypisom\0\0\0\0 and more"s);
  // The .mp4 name does not help: the content is a playlist, so it is refused.
  test::write_text(dir / "playlist.mp4", "#EXTM3U\nfile:///etc/passwd\n");

  const auto mp4 = input_demuxer(dir / "clip.greenscreen.mp4");
  ASSERT_TRUE(mp4.ok()) << mp4.error();
  EXPECT_EQ(*mp4, "mp4");
  const auto refused = input_demuxer(dir / "playlist.mp4");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "input is not an MP4 or QuickTime movie: " + (dir / "playlist.mp4").string());
  const auto missing = input_demuxer(dir / "missing.mp4");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "failed to read input " + (dir / "missing.mp4").string() +
                                 ": No such file or directory (os error 2)");
}

} // namespace
} // namespace zorlan::pet_assets::video_key
