/*
 * Loads a companion portrait, checks that it is a PNG of bounded size and works out how to frame
 * its figure. Bytes from read_certificate_portrait_file can go to decode_certificate_portrait,
 * which tests length, signature and header before decoding and then hands the pixels to
 * place_certificate_portrait. Placement counts solid pixels per row and column, reduces the counts
 * to a bounding box, finds the head in its upper part and derives scale and shift. An error means
 * the input could not be used, while an empty optional means a readable picture with no sensible
 * placement.
 */
#include "pet_assets/certificate_portrait.h"

#include "core/bounded_read.h"
#include "core/files.h"
#include "core/json_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorlan::pet_assets {
namespace {

// Eight bytes of signature, four each of chunk length and type, then four each of width and
// height: the least that lets the header be read at offsets 16 and 20.
constexpr std::size_t kSmallestPng = 24;
// The PNG signature, then the first chunk: length 13, type IHDR.
constexpr unsigned char kPngStart[16] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                         0x00, 0x00, 0x00, 0x0D, 'I',  'H',  'D',  'R'};

constexpr std::uint8_t kSolidAlpha = 25;
constexpr double kLineShare = 0.004;
constexpr double kMaxCover = 0.92;
constexpr double kHeadBand = 0.42;
constexpr double kHeadLineShare = 0.03;
constexpr double kWidthWeight = 1.35;
constexpr double kHeightWeight = 0.62;
constexpr double kVerticalAnchor = 0.27;
constexpr double kMinScale = 1.55;
constexpr double kMaxScale = 2.8;

// The caller must make sure that four bytes exist from `at`. The cast to unsigned char keeps bytes
// of 0x80 and above from being sign-extended into the higher bits. Bytes 00 00 02 00 give 512.
std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8U) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// A line counts when at least `share` of the other side's length is solid, and never fewer
// than two pixels, so a stray speck does not widen the figure.
double line_minimum(double other_side, double share) {
  // With a share of 0.004, a side of 1000 gives 4, while a side of 300 gives floor(1.2) = 1, which
  // is raised to 2.
  return std::max(std::floor(other_side * share), 2.0);
}

struct Span {
  std::size_t first = 0;
  std::size_t last = 0;
};

// The first and last index in [begin, end) whose count reaches `minimum`.
std::optional<Span> counted_span(const std::vector<std::uint32_t>& counts, std::size_t begin,
                                 std::size_t end, double minimum) {
  std::optional<Span> span;
  for (std::size_t i = begin; i < end; ++i) {
    if (static_cast<double>(counts[i]) >= minimum) {
      // Gaps do not split the span: counts {0, 5, 0, 5} with a minimum of 2 give first 1 and last
      // 3.
      if (!span) {
        span = Span{i, i};
      }
      span->last = i;
    }
  }
  return span;
}

} // namespace

std::string to_json(const CertificatePortraitPlacement& placement) {
  std::string out;
  core::json::Writer writer(out, core::json::Style::Compact);
  writer.begin_object();
  writer.key("scale");
  writer.floating(placement.scale);
  writer.key("translateXPercent");
  writer.floating(placement.translate_x_percent);
  writer.key("translateYPercent");
  writer.floating(placement.translate_y_percent);
  writer.end_object();
  return out;
}

std::string certificate_portrait_size_error() {
  return fmt::format("Companion portrait exceeds {} byte limit", kMaxCertificatePortraitBytes);
}

std::optional<CertificatePortraitPlacement> place_certificate_portrait(const RgbaImage& image) {
  const std::size_t width = image.width;
  const std::size_t height = image.height;
  // Ensures that the alpha reads below stay inside the buffer, at four bytes per pixel.
  if (width == 0 || height == 0 || image.pixels.size() < width * height * 4) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> col_count(width, 0);
  std::vector<std::uint32_t> row_count(height, 0);
  // Starts at the first pixel's alpha and runs on across row ends without a reset, so rows must be
  // packed without padding.
  const std::uint8_t* alpha = image.pixels.data() + 3;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint32_t in_row = 0;
    for (std::size_t x = 0; x < width; ++x, alpha += 4) {
      const std::uint32_t solid = *alpha >= kSolidAlpha ? 1U : 0U;
      col_count[x] += solid;
      in_row += solid;
    }
    row_count[y] = in_row;
  }

  const double w = static_cast<double>(width);
  const double h = static_cast<double>(height);
  // A column is measured against the height and a row against the width, since that is how many
  // pixels each can hold.
  const auto columns = counted_span(col_count, 0, width, line_minimum(h, kLineShare));
  const auto rows = counted_span(row_count, 0, height, line_minimum(w, kLineShare));
  if (!columns || !rows || columns->first == columns->last || rows->first == rows->last) {
    return std::nullopt;
  }
  const std::size_t left = columns->first;
  const std::size_t right = columns->last;
  const std::size_t top = rows->first;
  // Both ends are inclusive, hence the + 1: columns 100 to 299 are 200 wide.
  const double bw = static_cast<double>(right - left + 1);
  const double bh = static_cast<double>(rows->last - top + 1);
  // Compares the bounding box, not the number of solid pixels, so a thin figure reaching all four
  // edges is left unplaced too.
  if ((bw * bh) / (w * h) >= kMaxCover) {
    return std::nullopt; // the figure fills the picture: nothing to frame
  }

  const double top_d = static_cast<double>(top);
  // The head is sought in the top 42 % of the figure. A figure 200 rows high starting at row 50
  // gives 50 + 84 = 134, so rows 50 to 133 are scanned. As top is a valid row, top + 1 is at most
  // h, which keeps the clamp's bounds in order.
  const double head_end_d = std::clamp(std::ceil(top_d + bh * kHeadBand), top_d + 1, h);
  const auto head_end = static_cast<std::size_t>(head_end_d);
  std::vector<std::uint32_t> head_count(width, 0);
  for (std::size_t y = top; y < head_end; ++y) {
    const std::uint8_t* row = image.pixels.data() + (y * width) * 4 + 3;
    for (std::size_t x = left; x <= right; ++x) {
      head_count[x] += row[x * 4] >= kSolidAlpha ? 1U : 0U;
    }
  }
  const auto head =
      counted_span(head_count, left, right + 1, line_minimum(head_end_d - top_d, kHeadLineShare));
  // If no column of the band is solid enough, the whole figure's width stands in and its middle is
  // used.
  const Span head_span = head.value_or(Span{left, right});

  // The side that fills more of the picture decides. A box of 400 by 800 in a 1000 by 1000 picture
  // gives max(0.54, 0.496) = 0.54, so a scale of about 1.85.
  const double fill = std::max((bw / w) * kWidthWeight, (bh / h) * kHeightWeight);
  if (fill == 0 || !std::isfinite(fill)) {
    return std::nullopt;
  }
  // A fill of 0.2 would ask for 5 and gets 2.8; a fill of 0.8 would ask for 1.25 and gets 1.55.
  const double scale = std::min(kMaxScale, std::max(kMinScale, 1 / fill));
  const double cx =
      (static_cast<double>(head_span.first) + static_cast<double>(head_span.last) + 1) * 0.5;
  const double cy = bh * kVerticalAnchor + top_d;
  // The shift takes the scaled point (cx, cy) to the middle of the frame, with scaling counted
  // from the top left corner. A scale of 2 with cx at 0.4 of the width gives (0.5 - 0.8) * 100 =
  // -30.
  return CertificatePortraitPlacement{
      .scale = scale,
      .translate_x_percent = (0.5 - scale * (cx / w)) * 100,
      .translate_y_percent = (0.5 - scale * (cy / h)) * 100,
  };
}

core::Result<std::optional<CertificatePortraitPlacement>>
decode_certificate_portrait(std::string_view bytes) {
  if (bytes.size() > kMaxCertificatePortraitBytes) {
    return core::err(certificate_portrait_size_error());
  }
  if (bytes.size() < kSmallestPng ||
      !std::equal(std::begin(kPngStart), std::end(kPngStart), bytes.begin(),
                  [](unsigned char expected, char got) {
                    return expected == static_cast<unsigned char>(got);
                  })) {
    return core::err("Companion portrait must be a valid PNG");
  }
  // The header alone bounds the pixel buffer before anything is allocated.
  const std::uint32_t width = big_endian_u32(bytes, 16);
  const std::uint32_t height = big_endian_u32(bytes, 20);
  // The pixel limit is needed besides the side limit: 2048 by 2048 passes the sides but has
  // 4194304 pixels. The product is taken in 64 bits so that it cannot wrap.
  if (width < 1 || width > kMaxCertificatePortraitSide || height < 1 ||
      height > kMaxCertificatePortraitSide ||
      std::uint64_t{width} * height > kMaxCertificatePortraitPixels) {
    return core::err(
        fmt::format("Companion portrait dimensions {}x{} exceed limits", width, height));
  }
  auto image = decode_png_rgba(bytes);
  if (!image) {
    return core::err(fmt::format("Failed to decode companion portrait: {}", image.error()));
  }
  // The limits were applied to the header's numbers, so they hold for the decoded image only if
  // its size agrees.
  if (image->width != width || image->height != height) {
    return core::err("Companion portrait dimensions changed during decode");
  }
  return place_certificate_portrait(*image);
}

core::Result<std::string> read_certificate_portrait_file(const std::filesystem::path& path) {
  const std::string shown = core::path_to_string(path);
  struct stat metadata {};
  if (::stat(path.c_str(), &metadata) != 0) {
    return core::err(fmt::format("Failed to inspect companion portrait {}: {}", shown,
                                 core::os_error_text(errno)));
  }
  const auto size = static_cast<std::uint64_t>(metadata.st_size);
  if (size > kMaxCertificatePortraitBytes) {
    return core::err(certificate_portrait_size_error());
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return core::err(
        fmt::format("Failed to open companion portrait {}: {}", shown, core::os_error_text(errno)));
  }
  // Room for one byte past the file's size, so the end shows without growing; reading stops
  // one byte past the limit, which tells a file that grew since it was inspected.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size) + 1);
  // The error number comes back as a value, so the close that follows cannot overwrite it.
  const int read_errno = core::read_up_to(fd, kMaxCertificatePortraitBytes + 1, bytes);
  ::close(fd);
  if (read_errno != 0) {
    return core::err(fmt::format("Failed to read companion portrait {}: {}", shown,
                                 core::os_error_text(read_errno)));
  }
  // Exactly 8388608 bytes pass; the extra byte allowed in the read is what reveals a longer file.
  if (bytes.size() > kMaxCertificatePortraitBytes) {
    return core::err(certificate_portrait_size_error());
  }
  return bytes;
}

} // namespace zorlan::pet_assets
