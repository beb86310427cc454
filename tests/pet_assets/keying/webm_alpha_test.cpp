/*
 * Tests the reading of a WebM header down to the first video track's codec and alpha mode, and the
 * check for VP9 with alpha built on it. The first tests need no tools: small helpers nest EBML
 * elements into byte strings, which go straight to the parser along with a file size. The fixture
 * tests then run the file-based functions on movies that ffmpeg encodes, and are skipped without
 * it. Error texts are compared whole, byte offsets included, so a change to the layout the helpers
 * produce shifts the expected numbers.
 */
#include "media_fixtures.h"
#include "pet_assets/keying/webm_alpha.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::pet_assets::video_key {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Element IDs as written.
const std::string kEbml = "\x1A\x45\xDF\xA3";
const std::string kDocType = "\x42\x82";
const std::string kEbmlVersion = "\x42\x86";
const std::string kSegment = "\x18\x53\x80\x67";
const std::string kSeekHead = "\x11\x4D\x9B\x74";
const std::string kInfo = "\x15\x49\xA9\x66";
const std::string kVoid = "\xEC";
const std::string kTracks = "\x16\x54\xAE\x6B";
const std::string kCluster = "\x1F\x43\xB6\x75";
const std::string kTrackEntry = "\xAE";
const std::string kTrackType = "\x83";
const std::string kCodecId = "\x86";
const std::string kVideo = "\xE0";
const std::string kPixelWidth = "\xB0";
const std::string kAlphaMode = "\x53\xC0";

// The size as the shortest variable-length integer that is not the unknown size.
std::string size_bytes(std::size_t size) {
  // Each byte of width adds 7 value bits, and the value with all of them set is reserved for the
  // unknown size, hence the minus one. A size of 126 fits in one byte as FE; 127 would become FF,
  // so it takes two bytes, 40 7F.
  int width = 1;
  while (size >= (std::size_t{1} << (7 * width)) - 1) {
    ++width;
  }
  std::string bytes(static_cast<std::size_t>(width), '\0');
  for (int i = width - 1; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(size & 0xFF);
    size >>= 8;
  }
  // The position of the highest set bit in the first byte tells a reader the width. The loop above
  // left that bit clear, because the size is below the limit for this width.
  bytes[0] = static_cast<char>(static_cast<unsigned char>(bytes[0]) | (0x80u >> (width - 1)));
  return bytes;
}

std::string element(const std::string& id, const std::string& payload) {
  return id + size_bytes(payload.size()) + payload;
}

std::string byte(unsigned value) {
  return std::string(1, static_cast<char>(value));
}

std::string ebml_header(const std::string& doc_type = "webm") {
  return element(kEbml, element(kEbmlVersion, byte(1)) + element(kDocType, doc_type));
}

// Type 1 is video and 2 is audio. With no video argument the Video element is left out altogether,
// which is how the V_VP8 track below comes to have no alpha mode.
std::string track(unsigned type, const std::string& codec, const std::string& video = "") {
  return element(kTrackEntry, element(kTrackType, byte(type)) + element(kCodecId, codec) +
                                  (video.empty() ? "" : element(kVideo, video)));
}

std::string alpha_video() {
  return element(kPixelWidth, byte(64)) + element(kAlphaMode, byte(1));
}

std::string webm(const std::string& segment) {
  return ebml_header() + element(kSegment, segment);
}

core::Result<WebmVideoTrack> parse(const std::string& bytes) {
  return first_video_track(bytes, bytes.size());
}

TEST(WebmAlpha, FindsTheFirstVideoTracksCodecAndAlphaMode) {
  struct Case {
    std::string name;
    std::string bytes;
    WebmVideoTrack expected;
  };
  const std::string tracks = element(kTracks, track(1, "V_VP9", alpha_video()));
  // Where two video tracks are present, the first lacks alpha and the second has it, so a parser
  // that searched on for alpha would fail. The zero bytes in the last case lie inside the Segment
  // and would be refused as an element ID if they were read, as the next test shows.
  const std::vector<Case> cases = {
      {"after a seek head, padding and info",
       webm(element(kSeekHead, "\x4D\xBB\x80"s) + element(kVoid, std::string(40, '\0')) +
            element(kInfo, "") + tracks),
       {"V_VP9", 1}},
      {"an audio track first",
       webm(element(kTracks, track(2, "A_OPUS") + track(1, "V_VP9", alpha_video()))),
       {"V_VP9", 1}},
      {"two video tracks",
       webm(element(kTracks, track(1, "V_VP8") + track(1, "V_VP9", alpha_video()))),
       {"V_VP8", 0}},
      {"no alpha mode",
       webm(element(kTracks, track(1, "V_VP9", element(kPixelWidth, byte(64))))),
       {"V_VP9", 0}},
      {"alpha mode 0",
       webm(element(kTracks, track(1, "V_VP9", element(kAlphaMode, byte(0))))),
       {"V_VP9", 0}},
      {"codec padded with zero bytes",
       webm(element(kTracks, track(1, "V_VP9\0\0"s, alpha_video()))),
       {"V_VP9", 1}},
      // Reading stops at the Tracks: what follows them is never parsed.
      {"bytes that are no element after the tracks",
       webm(tracks + "\x00\x00\x00\x00"s),
       {"V_VP9", 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::Result<WebmVideoTrack> found = parse(c.bytes);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, c.expected);
  }
}

TEST(WebmAlpha, RefusesWhatIsNotAWellFormedWebmHeader) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  const std::string header = ebml_header();
  // The default header takes 16 bytes: 4 of ID, 1 of size, 4 for the version element and 7 for the
  // document type. The Segment therefore starts at byte 16 and its first child at 21.
  const std::string at_segment = std::to_string(header.size());
  // The first child of a Segment whose size takes 1 byte starts 5 bytes after it.
  const std::string in_segment = std::to_string(header.size() + 5);
  const std::string tracks = element(kTracks, track(1, "V_VP9", alpha_video()));
  // Losing its last 3 bytes leaves a Segment that still states its full size, so the error names
  // the Segment and not the track inside it.
  const std::string cut = webm(tracks);
  // Offsets in the errors add up the elements on the way. For the 9-byte alpha mode they are the
  // EBML header's 16, Segment 5, Tracks 5, TrackEntry 2, TrackType 3, CodecID 7 and Video 2, which
  // makes byte 40. The entry past the end of the Tracks claims 40 bytes inside a parent of 3; the
  // zeros after it keep the claim within the file, so only a check against the parent can catch
  // it.
  const std::vector<Case> cases = {
      {"empty", "", "not a WebM file: no EBML header"},
      {"an MP4",
       "\0\0\0\x18"
       "ftypisom\0\0\0\0"s,
       "not a WebM file: no EBML header"},
      {"Matroska, not WebM", ebml_header("matroska") + element(kSegment, tracks),
       "the document type is \"matroska\", not webm"},
      {"no document type",
       element(kEbml, element(kEbmlVersion, byte(1))) + element(kSegment, tracks),
       "the EBML header names no document type"},
      {"EBML header past the end", kEbml + "\x88\x42\x86"s,
       "element 1A45DFA3 at byte 0 runs past the end of the file"},
      {"Segment past the end", cut.substr(0, cut.size() - 3),
       "element 18538067 at byte " + at_segment + " runs past the end of the file"},
      {"file ends inside the Segment's ID", header + kSegment.substr(0, 2),
       "the file ends inside an element header at byte " + at_segment},
      {"unknown-size Segment", header + kSegment + "\xFF"s + tracks,
       "element 18538067 at byte " + at_segment + " has an unknown size"},
      {"unknown-size Segment, 8 bytes",
       header + kSegment + "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s + tracks,
       "element 18538067 at byte " + at_segment + " has an unknown size"},
      {"ID longer than 4 bytes", webm("\x08\x11\x22\x33\x44\x80"s + tracks),
       "element ID longer than 4 bytes at byte " + in_segment},
      {"ID of zero bytes", webm("\x00\x80"s + tracks),
       "element ID longer than 4 bytes at byte " + in_segment},
      {"size longer than 8 bytes", webm(kVoid + "\x00\x80"s + tracks),
       "element size longer than 8 bytes at byte " + std::to_string(header.size() + 6)},
      {"entry past the end of the Tracks",
       webm(kTracks + size_bytes(3) + kTrackEntry + size_bytes(40) + "\x83\x81\x01"s +
            std::string(40, '\0')),
       "element AE at byte " + std::to_string(header.size() + 5 + 5) +
           " runs past the end of its parent"},
      {"a Cluster before the Tracks", webm(element(kCluster, "") + tracks),
       "a Cluster comes before the Tracks"},
      {"no Tracks", webm(element(kInfo, "")), "the Segment has no Tracks"},
      {"audio only", webm(element(kTracks, track(2, "A_OPUS"))), "the Tracks hold no video track"},
      {"alpha mode of 9 bytes",
       webm(element(kTracks, track(1, "V_VP9", element(kAlphaMode, std::string(9, '\0'))))),
       "integer element 53C0 at byte " + std::to_string(header.size() + 5 + 5 + 2 + 3 + 7 + 2) +
           " is longer than 8 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::Result<WebmVideoTrack> found = parse(c.bytes);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), c.error);
  }
}

TEST(WebmAlpha, TracksBeyondTheReadLimitAreNotSearchedFor) {
  const std::string bytes = webm(element(kVoid, std::string(kWebmHeaderReadLimit, '\0')) +
                                 element(kTracks, track(1, "V_VP9", alpha_video())));
  const std::string_view head = std::string_view(bytes).substr(0, kWebmHeaderReadLimit);
  // The head is cut short but the full file size goes with it. That lets the parser tell a header
  // beyond the bytes it was given from a file that really ends there, which has a different error.
  const core::Result<WebmVideoTrack> found = first_video_track(head, bytes.size());
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(),
            fmt::format("the header runs past the first {} bytes read", kWebmHeaderReadLimit));
  // The whole file has them.
  EXPECT_TRUE(first_video_track(bytes, bytes.size()).ok());
}

// Bytes this process has read through read(2) and its kind, from /proc/self/io.
std::optional<std::uint64_t> bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  // The file holds lines of a name with a colon and a number, so pairs can be read until the
  // wanted name turns up. If it cannot be opened, the first read fails and the result is nullopt.
  while (io >> key >> value) {
    if (key == "rchar:") {
      return value;
    }
  }
  return std::nullopt;
}

class WebmAlphaFiles : public ::testing::Test {
protected:
  // A skip in SetUp keeps the test body from running, so the bodies may dereference tools_ without
  // a check.
  void SetUp() override {
    tools_ = test::find_media_tools();
    if (!tools_) {
      GTEST_SKIP() << "ffmpeg is not installed";
    }
  }

  std::optional<test::MediaTools> tools_;
  test::TempDir dir_;
};

TEST_F(WebmAlphaFiles, ReadsWhatFfmpegWrote) {
  struct Case {
    std::string encoder;
    std::string pix_fmt;
    WebmVideoTrack track;
    std::string check_error; // empty: VP9 with alpha
  };
  // The VP8 movie does have alpha, so its refusal rests on the codec alone. The second movie has
  // the right codec and fails for want of alpha.
  const std::vector<Case> cases = {
      {"libvpx-vp9", "yuva420p", {"V_VP9", 1}, ""},
      {"libvpx-vp9", "yuv420p", {"V_VP9", 0}, "keyed movie does not contain an alpha channel"},
      {"libvpx", "yuva420p", {"V_VP8", 1}, "keyed movie is not VP9 but V_VP8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoder + " " + c.pix_fmt);
    const fs::path movie = dir_ / "movie.webm";
    test::make_webm(*tools_, movie, c.encoder, c.pix_fmt);
    const core::Result<WebmVideoTrack> track = read_first_video_track(movie);
    ASSERT_TRUE(track.ok()) << track.error();
    EXPECT_EQ(*track, c.track);
    const core::Status checked = check_vp9_with_alpha(movie);
    // Success is turned into an empty string so that one comparison covers both outcomes.
    EXPECT_EQ(checked.ok() ? std::string() : checked.error(), c.check_error);
  }
}

TEST_F(WebmAlphaFiles, RefusesOtherFilesTruncatedOnesAndMissingOnes) {
  const fs::path movie = dir_ / "movie.webm";
  test::make_webm(*tools_, movie, "libvpx-vp9", "yuva420p");
  // Byte 4 holds the EBML header's size with the width marker in its top bit. Masking that bit and
  // adding 5 for the ID and the size byte gives the Segment's offset: a byte of 9F would mean 31 +
  // 5 = 36.
  const std::string bytes = test::read_text(movie);
  // The Segment follows the EBML header, whose size ffmpeg writes in one byte.
  const std::string at_segment =
      std::to_string(5 + (static_cast<unsigned char>(bytes.at(4)) & 0x7F));
  const fs::path clip = dir_ / "clip.mp4";
  test::make_green_clip(*tools_, clip);

  struct Case {
    std::string name;
    fs::path file;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"an MP4", clip, "keyed movie is not a readable WebM: not a WebM file: no EBML header"},
      {"cut inside the tracks", dir_ / "cut.webm",
       "keyed movie is not a readable WebM: element 18538067 at byte " + at_segment +
           " runs past the end of the file"},
      {"missing", dir_ / "missing.webm",
       "keyed movie is not a readable WebM: failed to read " + (dir_ / "missing.webm").string() +
           ": No such file or directory (os error 2)"},
  };
  // The table above holds only the path, so the file has to be written before the loop reads it.
  test::write_text(dir_ / "cut.webm", bytes.substr(0, 300));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::Status checked = check_vp9_with_alpha(c.file);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), c.error);
  }
}

TEST_F(WebmAlphaFiles, AHugeFileIsReadOnlyAsFarAsTheLimit) {
  const fs::path movie = dir_ / "huge.webm";
  test::make_webm(*tools_, movie, "libvpx-vp9", "yuva420p");
  // Sparse: a gigabyte that costs no disk.
  fs::resize_file(movie, std::uint64_t{1} << 30);

  const std::optional<std::uint64_t> before = bytes_read_so_far();
  const core::Result<WebmVideoTrack> track = read_first_video_track(movie);
  const std::optional<std::uint64_t> after = bytes_read_so_far();
  ASSERT_TRUE(track.ok()) << track.error();
  EXPECT_EQ(*track, (WebmVideoTrack{"V_VP9", 1}));
  if (!before || !after) {
    GTEST_SKIP() << "this system does not count the bytes a process reads";
  }
  // Reading the counter file is itself counted, and the first reading falls between the two
  // values. The extra 4096 bytes leave room for it, while reading the whole gigabyte would far
  // exceed the bound.
  EXPECT_LE(*after - *before, kWebmHeaderReadLimit + 4096);
}

} // namespace
} // namespace zorlan::pet_assets::video_key
