/*
 * Tells media formats by a file's leading bytes and checks that an extension is accepted only for
 * content of a matching format. The first test feeds hand-written heads to media_format_of. The
 * second crosses a list of extensions with samples of the same list and compares the answers with
 * a small model written in the test itself, then tries content and names that must be refused.
 */
#include "core/file_signatures.h"
#include "support/media_sample.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::core {
namespace {

using namespace std::string_literals;
using F = MediaFormat;

TEST(MediaFormatOf, KnowsEachFormatByItsLeadingBytes) {
  // Some heads are split into two adjacent literals because a hex escape takes every hex digit
  // that follows: "\x18ftyp" would read the f as part of the number.
  const struct {
    const char* name;
    // The s suffix takes the length from the literal, so NUL bytes survive. Passed as a const
    // char*, the MP4 head, which starts with three NULs, would arrive empty.
    std::string head;
    std::optional<MediaFormat> format;
  } cases[] = {
      {"JPEG (JFIF)", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01"s, F::Jpeg},
      {"JPEG (Exif)", "\xFF\xD8\xFF\xE1"s, F::Jpeg},
      {"PNG", "\x89PNG\r\n\x1A\n\0\0\0\x0D"s, F::Png},
      {"WebP", "RIFF\x24\0\0\0WEBPVP8 "s, F::Webp},
      {"HEIC",
       "\0\0\0\x18"
       "ftypheic\0\0\0\0"s,
       F::Heif},
      {"HEIF structural brand",
       "\0\0\0\x1C"
       "ftypmif1"s,
       F::Heif},
      {"HEIF sequence",
       "\0\0\0\x1C"
       "ftypmsf1"s,
       F::Heif},
      {"HEVC image sequence",
       "\0\0\0\x1C"
       "ftyphevc"s,
       F::Heif},
      {"MP4",
       "\0\0\0\x20"
       "ftypisom\0\0\x02\0"s,
       F::Mp4},
      {"MP4 version 2",
       "\0\0\0\x18"
       "ftypmp42"s,
       F::Mp4},
      {"QuickTime with a file type",
       "\0\0\0\x14"
       "ftypqt  "s,
       F::QuickTime},
      {"QuickTime opening with its movie",
       "\0\0\x01\0"
       "moov\0\0\0\0"s,
       F::QuickTime},
      {"QuickTime opening with its data",
       "\0\0\0\x08"
       "mdat\0\0\0\0"s,
       F::QuickTime},
      {"QuickTime opening with padding",
       "\0\0\0\x08"
       "wide\0\0\0\0"s,
       F::QuickTime},
      {"QuickTime opening with free space",
       "\0\0\0\x08"
       "free\0\0\0\0"s,
       F::QuickTime},
      {"WebM", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81"s, F::WebM},
      // Neither images the imports take nor media at all.
      {"AVIF",
       "\0\0\0\x1C"
       "ftypavif"s,
       std::nullopt},
      {"GIF", "GIF89a\x01\0\x01\0\0\0"s, std::nullopt},
      {"RIFF that is not WebP", "RIFF\x24\0\0\0WAVEfmt "s, std::nullopt},
      {"HTML", "<!doctype html><html>"s, std::nullopt},
      {"text", "root:x:0:0:root:/root:/bin/bash"s, std::nullopt},
      {"a playlist", "#EXTM3U\n#EXT-X-VERSION:3\n"s, std::nullopt},
      {"a file-type box cut short",
       "\0\0\0\x20"
       "ftyp"s,
       std::nullopt},
      {"a PNG signature cut short", "\x89PNG\r\n"s, std::nullopt},
      {"nothing", ""s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(media_format_of(c.head), c.format);
  }
}

TEST(ContentMatchesExtension, TakesOnlyContentOfTheNamedFormat) {
  const std::vector<std::string> extensions = {"jpg",  "jpeg", "png", "webp", "heic",
                                               "heif", "mp4",  "mov", "webm"};
  // What each extension takes, by the sample of which extension.
  const auto takes = [](const std::string& named, const std::string& content) {
    // Maps interchangeable extensions to one name: mov under mp4 content gives "mp4" on both sides
    // and is taken, while webm against mp4 stays different and is refused.
    const auto family = [](const std::string& e) -> std::string {
      if (e == "jpeg") {
        return "jpg";
      }
      if (e == "heif") {
        return "heic";
      }
      return e == "mov" ? "mp4" : e;
    };
    return family(named) == family(content);
  };
  for (const std::string& named : extensions) {
    for (const std::string& content : extensions) {
      SCOPED_TRACE(named + " named, " + content + " inside");
      // All 81 ordered pairs run, so a mismatch is tried in both directions.
      EXPECT_EQ(content_matches_extension(named, test::media_sample(content, "rest of the file")),
                takes(named, content));
    }
    SCOPED_TRACE(named);
    EXPECT_FALSE(content_matches_extension(named, "<html><body>Not found</body></html>"));
    EXPECT_FALSE(content_matches_extension(named, ""));
  }
  // The bytes are a genuine GIF head, so matching content does not help an extension that is not
  // supported.
  EXPECT_FALSE(content_matches_extension("gif", "GIF89a\x01\0\x01\0\0\0"s)) << "not a named format";
  // The same name in lower case is accepted in the loop above, so only the capitals can cause this
  // refusal.
  EXPECT_FALSE(content_matches_extension("PNG", test::media_sample("png")))
      << "extensions arrive lower-cased";
}

} // namespace
} // namespace zorlan::core
