#include "pet_assets/certificate_portrait.h"
#include "support/png_image.h"
#include "support/temp_dir.h"

#include <functional>
#include <gtest/gtest.h>

namespace zorlan::pet_assets {
namespace {
namespace fs = std::filesystem;

using Placement = std::optional<CertificatePortraitPlacement>;

// A plain figure: columns 300 to 699 and rows 200 to 899 of 1000 × 1000.
test::Rgba rectangle_figure() {
  test::Rgba image(1000, 1000);
  image.fill(300, 699, 200, 899);
  return image;
}

// Signature, IHDR length and type, then width and height: all the checks before decoding read.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<char>((value >> shift) & 0xFFU));
    }
  }
  return bytes;
}

// A valid PNG padded after its end chunk to exactly `size` bytes.
std::string padded_png(const test::Rgba& image, std::size_t size) {
  std::string bytes = test::encode_png(image);
  EXPECT_LE(bytes.size(), size);
  bytes.resize(size, '\0');
  return bytes;
}

TEST(CertificatePortrait, ARectangleFigureIsPlacedExactly) {
  auto placed = decode_certificate_portrait(test::encode_png(rectangle_figure()));
  ASSERT_TRUE(placed.ok()) << placed.error();
  ASSERT_TRUE(placed->has_value());
  EXPECT_EQ((*placed)->scale, 1.8518518518518516);
  EXPECT_EQ((*placed)->translate_x_percent, -42.59259259259258);
  EXPECT_EQ((*placed)->translate_y_percent, -22.03703703703703);
  EXPECT_EQ(to_json(**placed), R"({"scale":1.8518518518518516,"translateXPercent":)"
                               R"(-42.59259259259258,"translateYPercent":-22.03703703703703})");
}

TEST(CertificatePortrait, SpecksAndFaintPixelsDoNotMoveTheFigure) {
  const Placement expected =
      place_certificate_portrait(RgbaImage{1000, 1000, test::Rgba(rectangle_figure()).pixels});
  ASSERT_TRUE(expected.has_value());

  test::Rgba specks = rectangle_figure();
  specks.fill(10, 10, 10, 10).fill(990, 992, 950, 950); // too few pixels for any line
  specks.fill(0, 999, 0, 0, 24);                        // alpha 24 is not solid
  EXPECT_EQ(place_certificate_portrait({1000, 1000, specks.pixels}), expected);

  test::Rgba faint(1000, 1000);
  faint.fill(300, 699, 200, 899, 25); // alpha 25 is
  EXPECT_EQ(place_certificate_portrait({1000, 1000, faint.pixels}), expected);
}

TEST(CertificatePortrait, TheHeadBandCentresAndTheZoomStaysInItsRange) {
  // A wide body below a narrow head at the right: the head's middle, not the box's, is
  // centred; the wide figure would zoom below 1.55.
  test::Rgba head_right(1000, 1000);
  head_right.fill(200, 799, 500, 899).fill(600, 699, 200, 499);
  const Placement wide = place_certificate_portrait({1000, 1000, head_right.pixels});
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->scale, 1.55);
  EXPECT_DOUBLE_EQ(wide->translate_x_percent, (0.5 - 1.55 * 0.65) * 100);
  EXPECT_DOUBLE_EQ(wide->translate_y_percent, (0.5 - 1.55 * 0.389) * 100);

  // A small figure would zoom beyond 2.8.
  test::Rgba small(1000, 1000);
  small.fill(450, 549, 100, 199);
  const Placement tiny = place_certificate_portrait({1000, 1000, small.pixels});
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->scale, 2.8);
  EXPECT_DOUBLE_EQ(tiny->translate_x_percent, (0.5 - 2.8 * 0.5) * 100);
  EXPECT_DOUBLE_EQ(tiny->translate_y_percent, (0.5 - 2.8 * 0.127) * 100);
}

TEST(CertificatePortrait, FiguresThatCannotBeMeasuredAnswerNothing) {
  struct Case {
    const char* name;
    std::function<std::string()> png;
  };
  const Case cases[] = {
      {"fully transparent", [] { return test::encode_png(test::Rgba(300, 200)); }},
      {"opaque, no alpha channel", [] { return test::encode_opaque_png(300, 200); }},
      // A line of the figure, with just enough beside it for the other direction to count.
      {"one pixel wide",
       [] {
         return test::encode_png(
             test::Rgba(1000, 1000).fill(100, 100, 100, 900).fill(101, 103, 200, 202));
       }},
      {"one pixel high",
       [] {
         return test::encode_png(
             test::Rgba(1000, 1000).fill(100, 900, 100, 100).fill(200, 202, 101, 103));
       }},
      {"covers 92 %", [] { return test::encode_png(test::Rgba(1000, 1000).fill(0, 959, 0, 958)); }},
  };
  for (const Case& c : cases) {
    auto placed = decode_certificate_portrait(c.png());
    ASSERT_TRUE(placed.ok()) << c.name << ": " << placed.error();
    EXPECT_FALSE(placed->has_value()) << c.name;
  }
  // Just under the cover limit is measured.
  auto under =
      decode_certificate_portrait(test::encode_png(test::Rgba(1000, 1000).fill(0, 958, 0, 958)));
  ASSERT_TRUE(under.ok());
  EXPECT_TRUE(under->has_value());
}

TEST(CertificatePortrait, SizeAndHeaderAreCheckedBeforeDecoding) {
  const std::string valid = test::encode_png(rectangle_figure());
  std::string corrupt = valid;
  corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x5A);
  struct Case {
    const char* name;
    std::string bytes;
    std::string error; // empty: decoded and placed
  };
  const Case cases[] = {
      {"exactly the byte limit", padded_png(rectangle_figure(), kMaxCertificatePortraitBytes), ""},
      {"one byte over", padded_png(rectangle_figure(), kMaxCertificatePortraitBytes + 1),
       "Companion portrait exceeds 8388608 byte limit"},
      {"empty", "", "Companion portrait must be a valid PNG"},
      {"shorter than a header", valid.substr(0, 23), "Companion portrait must be a valid PNG"},
      {"not a PNG", "GIF89a" + std::string(40, '\0'), "Companion portrait must be a valid PNG"},
      {"first chunk not IHDR", png_header(10, 10).replace(12, 4, "IDAT"),
       "Companion portrait must be a valid PNG"},
      {"zero width", png_header(0, 10), "Companion portrait dimensions 0x10 exceed limits"},
      {"too wide", png_header(2049, 1), "Companion portrait dimensions 2049x1 exceed limits"},
      {"too tall", png_header(1, 2049), "Companion portrait dimensions 1x2049 exceed limits"},
      {"too many pixels", png_header(2048, 1954),
       "Companion portrait dimensions 2048x1954 exceed limits"},
      {"huge header", png_header(0xFFFFFFFF, 0xFFFFFFFF),
       "Companion portrait dimensions 4294967295x4294967295 exceed limits"},
      {"truncated", valid.substr(0, 60), "Failed to decode companion portrait: "},
      {"corrupt data", corrupt, "Failed to decode companion portrait: "},
  };
  for (const Case& c : cases) {
    auto placed = decode_certificate_portrait(c.bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(placed.ok()) << c.name << ": " << placed.error();
      EXPECT_TRUE(placed->has_value()) << c.name;
    } else if (c.error.ends_with(": ")) {
      ASSERT_FALSE(placed.ok()) << c.name;
      EXPECT_TRUE(placed.error().starts_with(c.error)) << c.name << ": " << placed.error();
      EXPECT_GT(placed.error().size(), c.error.size()) << c.name << ": the decoder's reason";
    } else {
      ASSERT_FALSE(placed.ok()) << c.name;
      EXPECT_EQ(placed.error(), c.error) << c.name;
    }
  }
}

TEST(CertificatePortrait, TheLargestPictureIsDecoded) {
  // 2048 × 1953 = 3,999,744 pixels, the most a picture of full width may have.
  test::Rgba largest(2048, 1953);
  largest.fill(600, 1399, 300, 1799);
  auto placed = decode_certificate_portrait(test::encode_png(largest));
  ASSERT_TRUE(placed.ok()) << placed.error();
  EXPECT_TRUE(placed->has_value());
}

TEST(CertificatePortrait, PackagedFilesAreBoundedBeforeAndWhileReading) {
  test::TempDir temp;
  const std::string exact(kMaxCertificatePortraitBytes, 'x');
  test::write_text(temp / "exact.png", exact);
  test::write_text(temp / "over.png", exact + "x");
  test::write_text(temp / "small.png", "abc");
  fs::create_directory(temp / "folder.png");

  auto read = read_certificate_portrait_file(temp / "exact.png");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, exact);
  read = read_certificate_portrait_file(temp / "small.png");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "abc");

  const std::string dir = temp.path().string();
  const std::pair<const char*, std::string> failures[] = {
      {"over.png", "Companion portrait exceeds 8388608 byte limit"},
      {"missing.png", "Failed to inspect companion portrait " + dir +
                          "/missing.png: No such file or directory (os error 2)"},
      {"folder.png",
       "Failed to read companion portrait " + dir + "/folder.png: Is a directory (os error 21)"},
  };
  for (const auto& [name, error] : failures) {
    auto failed = read_certificate_portrait_file(temp / name);
    ASSERT_FALSE(failed.ok()) << name;
    EXPECT_EQ(failed.error(), error);
  }
}

} // namespace
} // namespace zorlan::pet_assets
