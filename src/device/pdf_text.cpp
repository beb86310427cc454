/*
 * Reads a PDF's text in up to two stages: first the embedded text layer and, only if that is too
 * thin, each page drawn as a grey bitmap and given to the caller's recogniser. Both stages cover
 * the same leading pages and separate them with line feeds. A layer answer has confidence 1, a
 * recognised one the mean over its lines. The deadline is checked before each page of the second
 * stage only; passing it, or a recogniser error, ends the call and drops the pages already read.
 */
#include "device/pdf_text.h"

#include "core/text.h"
#include "core/utf8_text.h"
#include "device/cjk_radicals.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <leptonica/allheaders.h>
#include <memory>
#include <mutex>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

namespace zorlan::device {
namespace {

// The x ^ 3 byte swap in render is right only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);

constexpr std::size_t kMostLayerBytes = std::size_t{4} << 20;

// Damaged files make the library print to standard error; the answer says so instead.
void quiet_poppler() {
  static std::once_flag once;
  std::call_once(
      once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Counts characters, not bytes, stepping by the length each lead byte announces, so the text
// should already be valid UTF-8; read_pdf decodes the layer first.
std::size_t non_blank_chars(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = core::utf8::sequence_length(static_cast<unsigned char>(text[i]));
    const std::string_view c = text.substr(i, length);
    if (!core::trim_white_space(c).empty()) {
      ++count;
    }
    i += length;
  }
  return count;
}

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};

// The page at min(2, 2000 / width) × 72 dpi, in grey, made smaller where a page claims a size
// that would exceed kMostPagePixels or kMostPageSide; null when it gives no image.
std::unique_ptr<Pix, PixDeleter> render(const poppler::page& page, int& dpi) {
  const poppler::rectf box = page.page_rect(poppler::media_box);
  // The absolute value and the floor of 1 keep a zero or negative size out of the divisions below.
  const double width = std::max(1.0, std::abs(box.width()));
  const double height = std::max(1.0, std::abs(box.height()));
  // A 612 × 792 page gets scale 2, so 144 dpi and 1224 × 1584 pixels; one of 14400 × 14400 gets
  // 2000 / 14400, about 0.139, so 10 dpi.
  double scale = std::min(2.0, 2000.0 / width);
  // These bounds matter for long, narrow pages: 100 × 14400 would keep scale 2, but the side limit
  // lowers it to 16384 / 14400, about 1.14.
  scale = std::min({scale, std::sqrt(kMostPagePixels / (width * height)), kMostPageSide / height});
  const double resolution = 72.0 * scale;
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing |
                            poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_gray8);
  const poppler::image image = renderer.render_page(&page, resolution, resolution);
  if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) {
    return nullptr;
  }
  std::unique_ptr<Pix, PixDeleter> pix(pixCreate(image.width(), image.height(), 8));
  if (!pix) {
    return nullptr;
  }
  l_uint32* data = pixGetData(pix.get());
  const int words_per_line = pixGetWpl(pix.get());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) +
                      static_cast<std::ptrdiff_t>(y) * image.bytes_per_row();
    // Leptonica keeps the bytes of each 32-bit word in big-endian order.
    auto* line = reinterpret_cast<l_uint8*>(data + static_cast<std::ptrdiff_t>(y) * words_per_line);
    for (int x = 0; x < image.width(); ++x) {
      // Pixels 0, 1, 2 and 3 go to bytes 3, 2, 1 and 0 of their word.
      line[x ^ 3] = row[x];
    }
  }
  dpi = static_cast<int>(resolution + 0.5);
  return pix;
}

} // namespace

FsResult<OcrText> read_pdf(std::string_view bytes, unsigned page_limit, const PageReader& recognise,
                           const OcrDeadline& deadline) {
  quiet_poppler();
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
      bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX))));
  if (!document || document->is_locked()) {
    return core::err_with(ocr_failed("cannot open PDF (encrypted or damaged?)"));
  }
  const int page_count = std::max(0, document->pages());
  const int limit = std::min(page_count, static_cast<int>(page_limit));
  OcrText out;
  out.truncated = page_count > limit;

  std::string layer;
  for (int i = 0; i < limit; ++i) {
    if (i > 0) {
      // Added before the page is created, so a page that cannot be created still leaves an empty
      // line.
      layer += '\n';
    }
    std::unique_ptr<poppler::page> page(document->create_page(i));
    // Far more than an answer carries: the rest of the layer is not kept.
    if (page && layer.size() < kMostLayerBytes) {
      const poppler::byte_array utf8 = page->text().to_utf8();
      std::string_view text(utf8.data(), utf8.size());
      // The library ends every page with line breaks and a form feed.
      while (!text.empty() && (text.back() == '\f' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
      }
      layer += text;
    }
  }
  layer = fix_cjk_radicals(core::utf8_lossy(layer));
  // Three pages need 30 non-blank characters. A document without pages needs 10, has none, and
  // ends below with empty text and confidence 0.
  if (non_blank_chars(layer) >= 10 * static_cast<std::size_t>(std::max(1, limit))) {
    out.text = std::move(layer);
    out.confidence = 1;
    return out;
  }

  std::size_t line_count = 0;
  double confidence_sum = 0;
  bool first = true;
  for (int i = 0; i < limit; ++i) {
    if (deadline.passed()) {
      return core::err_with(ocr_timeout());
    }
    std::unique_ptr<poppler::page> page(document->create_page(i));
    int dpi = 0;
    auto pix = page ? render(*page, dpi) : nullptr;
    if (!pix) {
      // A page without an image is left out whole: no line feed for it and no effect on the
      // confidence.
      continue;
    }
    auto lines = recognise(pix.get(), dpi);
    if (!lines) {
      return core::err_with(lines.error());
    }
    if (!first) {
      out.text += '\n';
    }
    // A page whose recognition finds no lines still ends the "first" state, so the next one adds
    // its line feed.
    first = false;
    for (std::size_t l = 0; l < lines->lines.size(); ++l) {
      out.text += l > 0 ? "\n" : "";
      out.text += lines->lines[l];
    }
    line_count += lines->lines.size();
    confidence_sum += lines->confidence_sum;
  }
  // Weighted by lines, not pages: a sum of 2.4 over 3 lines and 0.4 over 1 line give 2.8 / 4 =
  // 0.7.
  out.confidence = line_count == 0 ? 0 : confidence_sum / static_cast<double>(line_count);
  return out;
}

} // namespace zorlan::device
